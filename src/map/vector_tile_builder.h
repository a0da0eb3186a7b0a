#pragma once

#include "map/mvt.h"
#include "map/vector_style.h"
#include "map/vector_tessellate.h"

#include <QPainterPath>
#include <QPointF>

#include <vector>

namespace corvane::map {

// The triangles one style layer draws in one tile. Colours stay in the theme, so a theme of the
// same layers in other colours (day, night, muted) draws the same geometry.
struct VectorBucket {
    size_t styleLayer = 0;
    TriangleMesh mesh;
    // The same as outlines (fills) or centre lines (lines, `width` wide) for painting with QPainter.
    QPainterPath path;
    double width = 0;
    // A fill of which one polygon covers the whole tile (0..tilePx both ways): in an opaque colour
    // it hides the tile's background and every layer under it.
    bool coversTile = false;
};

// A point label waiting for placement: tile pixels, text and size.
struct VectorLabel {
    size_t styleLayer = 0;
    QPointF at;
    std::string text;
    double size = 12;
    bool alongLine = false;
    std::vector<QPointF> line; // for labels along a line
};

// A vector tile made ready to draw: geometry in tile pixels (0..tilePx across the tile) for the
// style zoom it was built at.
struct BuiltVectorTile {
    double styleZoom = 0;
    double tilePx = 256;
    std::vector<VectorBucket> buckets; // in style order
    std::vector<VectorLabel> labels;
    size_t bytes = 0;
    size_t vertices = 0; // points of all buckets' meshes
};

// Zoom rule of the vector layer: the style sees the camera zoom in quarter steps (filters,
// minimum zooms, widths and text sizes); the tile level loaded is the nearest whole level of the
// camera zoom, at most the source's native maximum, over-zoomed above it.
double vectorStyleZoom(double cameraZoom);

// Filters, tessellates and collects labels of a decoded tile of level `z` for `styleZoom`.
BuiltVectorTile buildVectorTile(const VectorTile &tile, const Theme &theme, int z, double styleZoom);

} // namespace corvane::map
