/*
 * Draws the vehicle arrow from fractions of its box, so one outline scales with the item and
 * serves the shadow, the fill and the border alike.
 */
#include "ui/navscreen/truck_arrow.h"

#include <QPainterPath>

namespace corvane::ui {

namespace {
// In a 100 by 100 box the tip is at (50, 8), the rear corners at (86, 88) and (14, 88), and the
// notch between them at (50, 68).
QPainterPath outline(QSizeF size, QPointF offset = {})
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    path.moveTo(QPointF(w / 2, 0.08 * h) + offset);
    path.lineTo(QPointF(0.86 * w, 0.88 * h) + offset);
    path.lineTo(QPointF(w / 2, 0.68 * h) + offset);
    path.lineTo(QPointF(0.14 * w, 0.88 * h) + offset);
    path.closeSubpath();
    return path;
}
} // namespace

void paintTruckArrow(QPainter &painter, QSizeF size, const QColor &color)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // A shadow of elevation 4: a few widening translucent strokes below the shape.
    for (int i = 3; i >= 1; --i) {
        painter.setPen(QPen(QColor(0, 0, 0, 28), 2.0 * i, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(QColor(0, 0, 0, 28));
        painter.drawPath(outline(size, {0, 2}));
    }
    const QPainterPath shape = outline(size);
    painter.fillPath(shape, color);
    // drawPath() also fills with the current brush, so the shadow's brush must go or it would tint
    // the fill.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(shape);
}

TruckArrow::TruckArrow(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void TruckArrow::setColor(const QColor &color)
{
    // An equal colour returns early, sparing a signal and a repaint.
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void TruckArrow::paint(QPainter *painter) { paintTruckArrow(*painter, size(), m_color); }

} // namespace corvane::ui
