/*
 * Draws the progress ring and the turning arc, each as a track with a gradient-stroked arc over
 * it. Angles stay clockwise radians until qtArcAngle turns them into the arc's geometry and
 * clockwiseSweep into its colours; both need matching angles, or the shade slips off the arc.
 */
#include "ui/dashboard/gauge_painters.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::ui::dashboard {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kTop = -kPi / 2;

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}
} // namespace

// The minus sign reverses the turn: the top, -π/2, becomes 1440 (90° times 16) and a full
// clockwise turn, 2π, becomes -5760.
int qtArcAngle(double radians) { return int(std::lround(-radians * 180.0 / kPi * 16.0)); }

QConicalGradient clockwiseSweep(QPointF centre, double start, double span, const QGradientStops &stops)
{
    // Qt places position u at the start angle plus u turns counter-clockwise, so a point `f` turns
    // clockwise from the start sits at u = 1 - f.
    QConicalGradient g(centre, -start * 180.0 / kPi);
    QGradientStops out;
    const double share = std::clamp(span / (2 * kPi), 0.0, 1.0);
    // Positions from 0 to 1 - share lie beyond the sweep. With a span of π, stops 0 and 1 land at
    // 1 and 0.5, and this extra stop holds the last colour from 0 to 0.5.
    if (!stops.isEmpty() && share < 1.0)
        out.append({0.0, stops.last().second});
    // Walked backwards because later stops get smaller positions, and the list has to ascend.
    for (auto it = stops.crbegin(); it != stops.crend(); ++it)
        out.append({std::clamp(1.0 - it->first * share, 0.0, 1.0), it->second});
    g.setStops(out);
    return g;
}

QGradientStops RingPainter::arcStops() const
{
    return {{0.0, withAlpha(color, 0.5)}, {std::clamp(progress, 0.01, 1.0), color}};
}

void RingPainter::paint(QPainter &painter, QSizeF size) const
{
    const double inset = strokeWidth / 2 + 2;
    const QRectF ring(inset, inset, size.width() - 2 * inset, size.height() - 2 * inset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, qtArcAngle(kTop), qtArcAngle(2 * kPi));

    if (progress > 0) {
        // The span is the whole turn because arcStops already puts the head at `progress`.
        const QConicalGradient shade = clockwiseSweep(ring.center(), kTop, 2 * kPi, arcStops());
        painter.setPen(QPen(QBrush(shade), strokeWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, qtArcAngle(kTop), qtArcAngle(progress * 2 * kPi));
    }

    if (ticks > 0) {
        // At 200 px and a stroke of 10 the ring's radius is 93, so this is 99 and the ticks run
        // from 102 to 108.
        const double radius = ring.width() / 2 + strokeWidth / 2 + 1;
        const QPointF c = ring.center();
        painter.setPen(QPen(track, 2, Qt::SolidLine, Qt::FlatCap));
        for (int i = 0; i < ticks; ++i) {
            const double a = i * 2 * kPi / ticks + kTop;
            const QPointF dir(std::cos(a), std::sin(a));
            painter.drawLine(c + dir * (radius + 3), c + dir * (radius + 9));
        }
    }
    painter.restore();
}

bool RingPainter::needsRepaint(const RingPainter &old) const
{
    // Compares every field: a new one left out here would be stored by RingGauge without a redraw
    // or a changed signal.
    return progress != old.progress || color != old.color || track != old.track
        || strokeWidth != old.strokeWidth || ticks != old.ticks;
}

void SweepPainter::paint(QPainter &painter, QSizeF size) const
{
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2 - 8;
    const QRectF square(c.x() - r, c.y() - r, 2 * r, 2 * r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, 10));
    painter.drawEllipse(square);

    // The gradient starts a little behind the tail, so the tail's round cap stays transparent too.
    constexpr double kLead = 0.3;
    const double start = phase * 2 * kPi + kTop;
    const double span = kSweep + kLead;
    QColor clear = color;
    clear.setAlpha(0);
    // The clear stretch ends at kLead / span, about 0.096, just where the drawn arc begins.
    const QConicalGradient shade =
        clockwiseSweep(c, start - kLead, span, {{0.0, clear}, {kLead / span, clear}, {1.0, color}});
    painter.setPen(QPen(QBrush(shade), 10, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(square, qtArcAngle(start), qtArcAngle(kSweep));
    painter.restore();
}

bool SweepPainter::needsRepaint(const SweepPainter &old) const
{
    return phase != old.phase || color != old.color || track != old.track;
}

} // namespace corvane::ui::dashboard
