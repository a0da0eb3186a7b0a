#pragma once

#include "map/vector_style.h"

#include <QPointF>
#include <QRectF>

#include <span>
#include <vector>

namespace corvane::map {

// Triangles for the fills and lines of vector tiles.

// Triangles as corner points and three indexes into them a triangle: a corner shared by several
// triangles is one point, so the renderer transforms it once.
struct TriangleMesh {
    std::vector<QPointF> points;
    std::vector<quint32> indices;

    bool empty() const { return indices.empty(); }
    void clear()
    {
        points.clear();
        indices.clear();
    }
    // The triangles three points each, in order.
    void appendTrianglesTo(std::vector<QPointF> &out) const;
};

// The inside of one polygon by ear clipping: `rings[0]` the outline, the rest its holes, in either
// turning direction. Degenerate input gives fewer triangles, never a hang.
void earClip(std::span<const std::span<const QPointF>> rings, TriangleMesh &out);
void earClip(std::span<const std::span<const QPointF>> rings, std::vector<QPointF> &out);
void earClip(const std::vector<std::vector<QPointF>> &rings, std::vector<QPointF> &out);

// The part of a convex polygon inside `box`, its corners in the same turn; empty when none is.
std::vector<QPointF> clipConvexToBox(std::vector<QPointF> polygon, const QRectF &box);
// The area of the triangles `from`.. of `mesh` (a triangle's first index) that lies inside `box`.
double meshAreaWithin(const TriangleMesh &mesh, size_t from, const QRectF &box);

// A line of `width` with the given caps and joins; a miter longer than twice the half width falls
// back to a bevel.
void strokeLine(const std::vector<QPointF> &points, double width, LineCap cap, LineJoin join, TriangleMesh &out);
void strokeLine(const std::vector<QPointF> &points, double width, LineCap cap, LineJoin join, std::vector<QPointF> &out);

// The dashes of a line: `pattern` gives on and off lengths in line widths, starting with "on".
std::vector<std::vector<QPointF>> dashLine(const std::vector<QPointF> &points, const std::vector<double> &pattern,
                                           double width);

} // namespace corvane::map
