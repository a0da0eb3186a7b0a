#pragma once

#include <QColor>
#include <QConicalGradient>
#include <QGradientStops>
#include <QPointF>
#include <QSizeF>

class QPainter;

// The dashboard's circular gauges, drawn by hand. Angles are radians on the screen: 0 points right
// and they grow clockwise, so the top of a circle is -π/2.
namespace corvane::ui::dashboard {

// Qt's arcs and conical gradients turn counter-clockwise; these two are the one place that converts.
// An angle or a sweep as drawArc takes it (1/16 degree, counter-clockwise).
int qtArcAngle(double radians);
// A sweep gradient around `centre` that runs clockwise from `start` over `span`; `stops` are
// positions 0..1 along that sweep, and the last colour holds beyond it.
QConicalGradient clockwiseSweep(QPointF centre, double start, double span, const QGradientStops &stops);

// A progress ring with an optional ring of tick marks outside it: the track all round, the filled
// arc from the top clockwise, brightening from half opacity at its start to full at its head. The
// ticks lie 2 to 8 px beyond the painted square, so the caller leaves room for them.
struct RingPainter {
    double progress = 0; // 0..1, clamped by the caller
    double strokeWidth = 10;
    QColor color;
    QColor track;
    int ticks = 0;

    // The filled arc's gradient stops along its sweep: half-opaque at 0, full at the progress (at
    // least 0.01, so a tiny arc still has a gradient to show).
    QGradientStops arcStops() const;
    void paint(QPainter &painter, QSizeF size) const;
    bool needsRepaint(const RingPainter &old) const;
};

// A comet-like arc of 162° that runs round a circle: transparent at its tail, full colour at its
// head, which leads the turn. One turn per unit of `phase`.
struct SweepPainter {
    static constexpr double kSweep = 0.9 * 3.14159265358979323846;

    double phase = 0; // 0..1
    QColor color;
    QColor track;

    void paint(QPainter &painter, QSizeF size) const;
    bool needsRepaint(const SweepPainter &old) const;
};

} // namespace corvane::ui::dashboard
