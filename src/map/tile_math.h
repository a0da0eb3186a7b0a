#pragma once

#include "map/camera.h"

#include <QPointF>
#include <QString>
#include <QUrl>

#include <compare>
#include <optional>
#include <span>
#include <vector>

namespace corvane::map {

// A tile of the Web Mercator tile scheme. `x` may lie outside 0..2^z-1 for copies of the world
// east or west of the main one; wrappedX() is the tile to fetch.
struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;

    int wrappedX() const;
    TileId wrapped() const { return {z, wrappedX(), y}; }
    // The tile one level up that holds this one.
    TileId parent() const;
    friend auto operator<=>(const TileId &, const TileId &) = default;
};

// The tile level drawn for a camera zoom: the nearest whole level, kept within the layer's levels.
int tileZoomFor(double zoom, int minNativeZoom, int maxNativeZoom);

// The tiles of level `z` that the view shows (rotation and tilt included), widened by `buffer`
// tiles on every side, nearest the view centre first. Rows outside the world are left out; at most
// `limit` tiles.
std::vector<TileId> visibleTiles(const ViewProjection &view, int z, int buffer = 0, int limit = 1024);

// As visibleTiles, for the part of the view's screen within the convex polygon `part` (view
// coordinates, corners in order) only.
std::vector<TileId> tilesSeenIn(const ViewProjection &view, std::span<const QPointF> part, int z, int buffer = 0,
                                int limit = 1024);

// The tiles for a view, a level for each distance: the level of the camera zoom (tileZoomFor)
// where the ground appears at its own size or larger, and under a tilt, where the ground appears
// smaller in the distance, coarser levels (at most `maxCoarser` levels up, never below
// `minNativeZoom`). The levels from near to far, each nearest the centre first. One level when
// that takes no more tiles.
std::vector<TileId> visibleTilesByDistance(const ViewProjection &view, int minNativeZoom, int maxNativeZoom,
                                           int buffer = 0, int maxCoarser = 3, int limit = 1024);

// The URL of a tile from a template with {z}, {x} and {y}. Nullopt unless the result is an
// absolute http or https URL.
std::optional<QUrl> tileUrl(const QString &urlTemplate, const TileId &tile);

} // namespace corvane::map
