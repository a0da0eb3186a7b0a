#pragma once

#include <QColor>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QStringList>

namespace corvane::ui::tacho {

// The drawn front of the tachograph in the pairing guide: model caption, card slot, the LCD with
// `lines`, and the four keys back, ▲, ▼, OK. The `highlight` key ("back", "up", "down", "ok" or
// empty) is painted between two greens by `pulse` (0..1) with a glow; the QML side animates the
// pulse. A tap on a key emits keyTapped with its name.
class TachographFace : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList lines READ lines WRITE setLines NOTIFY changed)
    Q_PROPERTY(QString highlight READ highlight WRITE setHighlight NOTIFY changed)
    Q_PROPERTY(double pulse READ pulse WRITE setPulse NOTIFY changed)
public:
    static constexpr int keyWidth = 54;
    static constexpr int keyHeight = 40;
    static constexpr int displayHeight = 74;
    static constexpr QRgb plainKey = 0xFF3A3F45;
    static constexpr QRgb pulseFrom = 0xFF2E7D32;
    static constexpr QRgb pulseTo = 0xFF66BB6A;

    explicit TachographFace(QQuickItem *parent = nullptr);

    const QStringList &lines() const { return m_lines; }
    void setLines(const QStringList &lines);
    const QString &highlight() const { return m_highlight; }
    void setHighlight(const QString &key);
    double pulse() const { return m_pulse; }
    void setPulse(double pulse);

    void paint(QPainter *painter) override;

    // Geometry (item coordinates), for painting and hit tests.
    QRectF displayRect() const;
    QRectF keyRect(int index) const; // 0 back, 1 up, 2 down, 3 ok
    static QStringList keyNames();
    // The highlighted key's colour at `pulse`.
    static QColor pulseColor(double pulse);

signals:
    void changed();
    void keyTapped(const QString &key);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_lines;
    QString m_highlight;
    double m_pulse = 0;
    int m_pressed = -1;
};

} // namespace corvane::ui::tacho
