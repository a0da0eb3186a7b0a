#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace corvane::map {

// A geographic position in degrees (WGS 84).
struct LatLng {
    double lat = 0;
    double lng = 0;
    friend bool operator==(const LatLng &, const LatLng &) = default;
};

using Path = std::vector<LatLng>;

// A box of latitudes and longitudes. When `west` > `east` the box crosses the antimeridian.
struct LatLngBounds {
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;

    bool crossesAntimeridian() const { return west > east; }
    // The smallest box around the points (never across the antimeridian); nullopt-like empty
    // input gives a zero box at 0/0.
    static LatLngBounds around(const Path &points);
};

// Longitude brought into [-180, 180).
double wrapLng(double lng);

// Web Mercator (EPSG:3857) in "unit" coordinates: x in [0, 1) from 180 W eastwards, y in [0, 1]
// from the northern latitude limit southwards. Multiply by worldSize(zoom) for pixels.
namespace mercator {

constexpr double kMaxLat = 85.051128779806592;
constexpr double kTileSize = 256;

double clampLat(double lat);
// The unit point of a position; the longitude is not wrapped, so 190 E gives x > 1.
QPointF project(LatLng p);
// The position of a unit point: latitude clamped to the limit, longitude wrapped.
LatLng unproject(QPointF unit);
// Pixels across the whole world at `zoom` (256 at zoom 0).
double worldSize(double zoom);
// The unit points of a path whose steps go the short way across the antimeridian (x may leave
// 0..1). The first point is moved by whole worlds to lie nearest `nearX` when one is given.
std::vector<QPointF> projectPath(const Path &path, std::optional<double> nearX = std::nullopt);
// The runs of projectPath(path) whose steps reach into `window` (unit coordinates), each with the
// points on both sides of the window. Only the points of the runs are projected; the others are
// passed over by their latitudes and longitudes, so a long route costs little where it is not seen.
std::vector<std::vector<QPointF>> projectRunsIn(const Path &path, const QRectF &window);

} // namespace mercator
} // namespace corvane::map
