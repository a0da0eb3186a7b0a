/*
 * Maps an activity kind to its colour and icon by exact text, with a fallback for other texts, and
 * paints the fill. The colour passed to fillActivity() serves as plain fill, pale ground and
 * stripes alike.
 */
#include "ui/card_activity_screen/activity_look.h"

#include <QPainter>
#include <QPen>

namespace corvane::ui::activity {

QColor activityColor(const QString &kind, const ColorScheme &scheme)
{
    if (kind == u"driving")
        return QColor::fromRgba(0xFF1E6FD9);
    if (kind == u"work")
        return QColor::fromRgba(0xFFF08C00);
    if (kind == u"availability")
        return QColor::fromRgba(0xFFF2C200);
    if (kind == u"rest")
        return QColor::fromRgba(0xFF2E9E4F);
    if (kind == u"unknown")
        return QColor::fromRgba(0xFF9AA0A6);
    // A scheme may leave the container colour unset; the plain surface stands in then.
    return scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
}

QString activityIcon(const QString &kind)
{
    if (kind == u"driving")
        return QStringLiteral("local_shipping");
    if (kind == u"work")
        return QStringLiteral("construction");
    if (kind == u"availability")
        return QStringLiteral("hourglass_empty");
    if (kind == u"rest")
        return QStringLiteral("hotel");
    if (kind == u"unknown")
        return QStringLiteral("credit_card_off");
    return QStringLiteral("remove");
}

void fillActivity(QPainter &painter, const QRectF &rect, const QColor &color, bool hatched)
{
    if (!hatched) {
        painter.fillRect(rect, color);
        return;
    }
    QColor ground = color;
    ground.setAlphaF(0.35f);
    painter.fillRect(rect, ground);
    painter.save();
    // The stripes run past the rectangle at both sides. Intersecting keeps a clip the caller has
    // set, such as rounded corners.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(QPen(color, 2.5));
    const double h = rect.height();
    // Starts one height to the left so that the top left corner is covered too: a 14 by 14 square
    // at 0 gets stripes from x = -14, -7, 0 and 7.
    for (double x = rect.left() - h; x < rect.right(); x += 7)
        painter.drawLine(QPointF(x, rect.bottom()), QPointF(x + h, rect.top()));
    painter.restore();
}

} // namespace corvane::ui::activity
