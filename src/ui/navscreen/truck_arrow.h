#pragma once

#include <QColor>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickPaintedItem>

namespace corvane::ui {

// Paints the vehicle arrow into a box of `size`: a soft shadow, the fill in `color`, then a white
// outline of 3 px with round joins.
void paintTruckArrow(QPainter &painter, QSizeF size, const QColor &color);

// The vehicle arrow of the navigation map; repaints only when its colour changes.
class TruckArrow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit TruckArrow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void paint(QPainter *painter) override;

signals:
    void colorChanged();

private:
    QColor m_color = QColor::fromRgba(0xFF1565C0);
};

} // namespace corvane::ui
