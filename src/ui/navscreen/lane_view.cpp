/*
 * Draws the lane picture and wraps it in a Quick item. The lane geometry is computed anew for each
 * paint from the choice, the vehicle's position and the size, then painted in layers: fills, lines
 * over them, arrows on top. The setters store their value and go through touched(), which tells
 * bindings and asks for a repaint.
 */
#include "ui/navscreen/lane_view.h"

#include "ui/icons.h"
#include "ui/navigation/lane_geometry.h"
#include "ui/theme.h"

#include <QLinearGradient>

#include <cmath>

namespace corvane::ui {

namespace {
constexpr double kSameWidth = 0.25;

QList<bool> toFlags(const QVariantList &list)
{
    QList<bool> out;
    for (const QVariant &v : list)
        out << v.toBool();
    return out;
}

QVariantList variants(const QList<bool> &flags)
{
    QVariantList out;
    for (bool f : flags)
        out << f;
    return out;
}
} // namespace

void paintLaneView(QPainter &painter, const nav::LaneChoice &choice, double along, QSizeF size)
{
    const navlanes::LaneGeometry g = navlanes::laneGeometry(choice, along, size);
    // Paired with the restore at the end, so the caller's pen, brush, font and hints come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const navlanes::LaneFill &fill : g.fills) {
        // The gradient spans the full height of the box, not of the single fill, so lanes have the
        // same shading progress at the same height.
        QLinearGradient gradient(0, 0, 0, size.height());
        gradient.setColorAt(0, fill.top);
        gradient.setColorAt(1, fill.bottom);
        painter.setBrush(gradient);
        painter.drawPolygon(fill.outline);
    }
    painter.setBrush(Qt::NoBrush);
    QPen pen(Qt::white);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Joined steps whose widths differ by less than a quarter pixel go as one polyline: the same
    // picture at a fraction of the cost of a line per step.
    QPolygonF run;
    double runWidth = 0;
    // A run of fewer than two points has no line to draw and is left as it is, which is why the
    // callers clear the run themselves.
    const auto flush = [&] {
        if (run.size() < 2)
            return;
        pen.setWidthF(runWidth);
        painter.setPen(pen);
        painter.drawPolyline(run);
        run.clear();
    };
    for (const navlanes::LaneLine &line : g.lines)
        for (const auto &curve : line.curves) {
            for (const navlanes::LaneStroke &stroke : curve) {
                // The width is compared with that of the run's first stroke, not the previous one,
                // so small steps cannot add up. With widths 2.0, 2.2 and 2.4, the second joins
                // (0.2 apart) and the third starts a new run (0.4 apart). A gap between strokes,
                // too, starts a new run.
                const bool joins = !run.isEmpty() && run.last() == stroke.from
                    && std::abs(stroke.width - runWidth) < kSameWidth;
                if (!joins) {
                    flush();
                    run.clear();
                    run << stroke.from;
                    runWidth = stroke.width;
                }
                run << stroke.to;
            }
            // Draws the curve's last run, which no following stroke would flush, and keeps the
            // next curve from joining it.
            flush();
            run.clear();
        }
    QFont font(Theme::instance().iconFontFamily());
    for (const navlanes::LaneArrow &arrow : g.arrows) {
        // The size is cut to a whole number below, and a font's pixel size must be above zero.
        if (arrow.size < 1)
            continue;
        font.setPixelSize(int(arrow.size));
        painter.setFont(font);
        painter.setPen(arrow.color);
        // A square around the centre: size 20 at (50, 40) gives the box from (40, 30) to (60, 50).
        const QRectF box(arrow.centre.x() - arrow.size / 2, arrow.centre.y() - arrow.size / 2, arrow.size, arrow.size);
        painter.drawText(box, Qt::AlignCenter, iconGlyph(arrow.icon));
    }
    painter.restore();
}

LaneView::LaneView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The width for no lanes, until arrows are set; the arrows alone give the lane count for the
    // width.
    setImplicitWidth(navlanes::laneViewWidth(0));
}

void LaneView::setArrows(const QStringList &arrows)
{
    if (arrows == m_choice.arrows)
        return;
    m_choice.arrows = arrows;
    setImplicitWidth(navlanes::laneViewWidth(int(arrows.size())));
    touched();
}

QVariantList LaneView::allowed() const { return variants(m_choice.allowed); }

void LaneView::setAllowed(const QVariantList &allowed)
{
    m_choice.allowed = toFlags(allowed);
    touched();
}

QVariantList LaneView::preferred() const { return variants(m_choice.preferred); }

void LaneView::setPreferred(const QVariantList &preferred)
{
    m_choice.preferred = toFlags(preferred);
    touched();
}

void LaneView::setAlong(double along)
{
    m_along = along;
    touched();
}

void LaneView::touched()
{
    emit changed();
    // Only schedules a repaint, so several setters called in a row can share one paint.
    update();
}

void LaneView::paint(QPainter *painter) { paintLaneView(*painter, m_choice, m_along, size()); }

} // namespace corvane::ui
