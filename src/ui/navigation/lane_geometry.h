#pragma once

#include "nav/lane_choice.h"

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>
#include <QString>

#include <vector>

// The perspective drawing of the lanes before a maneuver, as plain shapes: each lane's outline and
// fill, the lane lines as short strokes (dashed between lanes that bend alike, solid elsewhere) and
// each lane's arrow. Painting only draws these; the dashes move with the along-distance.
namespace corvane::ui::navlanes {

// The icon font's name of the arrow drawn for a lane indication ("left", "slight_right"...).
QString laneIcon(const QString &indication);

// The view's width for `lanes` lanes: 60 each, 170 to 400.
int laneViewWidth(int lanes);

struct LaneFill {
    QPolygonF outline;
    QColor top;    // at the canvas's top edge
    QColor bottom; // at its bottom edge
};

struct LaneStroke {
    QPointF from;
    QPointF to;
    double width = 0;
};

// One lane line (the left edge of lane i; the last one the right edge of the last lane).
struct LaneLine {
    bool dashed = false;
    // One curve when dashed (the drawn dashes only) or for an outer edge; two between lanes that
    // bend differently, the left lane's first.
    std::vector<std::vector<LaneStroke>> curves;
};

struct LaneArrow {
    QString icon;
    QPointF centre;
    double size = 0;
    QColor color;
};

struct LaneGeometry {
    std::vector<LaneFill> fills;   // one per lane, leftmost first
    std::vector<LaneLine> lines;   // lanes + 1
    std::vector<LaneArrow> arrows; // one per lane
};

// The lanes of `choice` drawn on a canvas of `size` with the vehicle at `along` route metres.
LaneGeometry laneGeometry(const nav::LaneChoice &choice, double along, QSizeF size);

// Where a dash step whose middle lies at height fraction `m` (0 bottom, 1 top) sits in the dash
// period: drawn below 0.55. One period passes every 9 m driven.
double dashPhase(double m, double along);

} // namespace corvane::ui::navlanes
