#pragma once

#include <QPainter>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QString>

#include <optional>

// The road signs drawn over the navigation map. Each paint function draws one sign in the square
// `sign` (its side is the sign's size) with a light shadow below it; the camera's badge hangs
// outside the square. The items give each sign a margin round it for the shadow and the badge:
// place an item centred on the sign's place.
namespace corvane::ui {

// A white disc with a red ring and the limit in black figures.
void paintLimitSign(QPainter &painter, const QRectF &sign, const QString &text);
// A blue rounded square with a white border and a white photo camera or traffic light; with a
// limit, a white badge with a red border and the km/h over the lower right corner.
void paintCameraSign(QPainter &painter, const QRectF &sign, bool redLight, std::optional<int> limit);
// The round no-overtaking sign: a red truck (or car) beside a black car in a red ring.
void paintNoOvertakingSign(QPainter &painter, const QRectF &sign, bool hgv);

// The room an item leaves round its sign of side `size`.
double signMargin(double size);

// The base of the sign items: a sign of `size` in the middle of an item `size` + 2 margins wide.
class RoadSignItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
public:
    explicit RoadSignItem(QQuickItem *parent = nullptr);

    double size() const { return m_size; }
    void setSize(double size);
    // The sign's square in the item.
    QRectF signRect() const;

signals:
    void sizeChanged();

private:
    double m_size = 62;
};

class LimitSign : public RoadSignItem {
    Q_OBJECT
    QML_ELEMENT
    // The limit as shown, in the driver's unit.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    explicit LimitSign(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void paint(QPainter *painter) override;

signals:
    void textChanged();

private:
    QString m_text;
};

class CameraSign : public RoadSignItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool redLight READ redLight WRITE setRedLight NOTIFY changed)
    // The badge's km/h, never converted; below 0: no badge.
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY changed)
public:
    explicit CameraSign(QQuickItem *parent = nullptr);

    bool redLight() const { return m_redLight; }
    void setRedLight(bool redLight);
    int limit() const { return m_limit; }
    void setLimit(int limit);
    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    bool m_redLight = false;
    int m_limit = -1;
};

// Repaints only when `hgv` or the size changes.
class NoOvertakingSign : public RoadSignItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hgv READ hgv WRITE setHgv NOTIFY hgvChanged)
public:
    explicit NoOvertakingSign(QQuickItem *parent = nullptr);

    bool hgv() const { return m_hgv; }
    void setHgv(bool hgv);
    void paint(QPainter *painter) override;

signals:
    void hgvChanged();

private:
    bool m_hgv = false;
};

} // namespace corvane::ui
