#pragma once

#include "map/vector_tessellate.h"

#include <QPointF>

#include <vector>

namespace corvane::map {

// Triangles for lines and shapes in a flat plane: as meshes of shared corners, or as lists of
// three points per triangle.

// A line of `width` with round caps and round joins; `closed` joins the last point to the first.
void strokePolyline(const std::vector<QPointF> &points, double width, bool closed, TriangleMesh &out);
void strokePolyline(const std::vector<QPointF> &points, double width, bool closed, std::vector<QPointF> &out);

// The points of a line that matter when drawn at `tolerance` (a point nearer than that to the
// line through its neighbours that stay is left out; both ends stay).
std::vector<QPointF> simplifyPolyline(const std::vector<QPointF> &points, double tolerance);

// Round dots of diameter `width` along the line, `spacing` x width apart centre to centre, the
// spacing stretched so that the dots end exactly on both ends of the line.
void dotPolyline(const std::vector<QPointF> &points, double width, double spacing, TriangleMesh &out);
void dotPolyline(const std::vector<QPointF> &points, double width, double spacing, std::vector<QPointF> &out);

// The inside of rings under the even-odd rule: the first ring the outline, rings inside it holes.
void fillRings(const std::vector<std::vector<QPointF>> &rings, std::vector<QPointF> &out);

// Whether a point lies inside rings under the even-odd rule.
bool ringsContain(const std::vector<std::vector<QPointF>> &rings, QPointF p);

} // namespace corvane::map
