#pragma once

#include <QColor>
#include <QFont>
#include <QQmlEngine>
#include <QQuickPaintedItem>

namespace corvane::ui::bans {

// A short text centred in its box over a black shadow blurred by `blur` pixels (the country codes
// on the ban maps). Painted in C++, so it looks the same on every scene-graph back end.
class ShadowLabel : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text MEMBER m_text WRITE setText NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
    Q_PROPERTY(double pixelSize MEMBER m_pixelSize NOTIFY changed)
    Q_PROPERTY(int weight MEMBER m_weight NOTIFY changed)
    Q_PROPERTY(double blur MEMBER m_blur NOTIFY changed)
public:
    explicit ShadowLabel(QQuickItem *parent = nullptr);
    void setText(const QString &text);
    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    QString m_text;
    QColor m_color = Qt::white;
    double m_pixelSize = 10.5;
    int m_weight = QFont::ExtraBold;
    double m_blur = 3;
};

} // namespace corvane::ui::bans
