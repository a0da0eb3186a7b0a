#include "map/geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::map {

double wrapLng(double lng)
{
    if (lng >= -180 && lng < 180)
        return lng;
    const double r = std::fmod(lng + 180, 360);
    return (r < 0 ? r + 360 : r) - 180;
}

LatLngBounds LatLngBounds::around(const Path &points)
{
    if (points.empty())
        return {};
    LatLngBounds b{points.front().lat, points.front().lng, points.front().lat, points.front().lng};
    for (const LatLng &p : points) {
        b.south = std::min(b.south, p.lat);
        b.north = std::max(b.north, p.lat);
        b.west = std::min(b.west, p.lng);
        b.east = std::max(b.east, p.lng);
    }
    return b;
}

namespace mercator {

double clampLat(double lat) { return std::clamp(lat, -kMaxLat, kMaxLat); }

QPointF project(LatLng p)
{
    const double phi = clampLat(p.lat) * std::numbers::pi / 180;
    const double x = (p.lng + 180) / 360;
    const double y = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2;
    return {x, y};
}

LatLng unproject(QPointF unit)
{
    const double n = std::numbers::pi * (1 - 2 * unit.y());
    const double lat = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
    return {clampLat(lat), wrapLng(unit.x() * 360 - 180)};
}

double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }

std::vector<QPointF> projectPath(const Path &path, std::optional<double> nearX)
{
    std::vector<QPointF> out;
    out.reserve(path.size());
    double carry = 0;
    for (const LatLng &p : path) {
        const QPointF u = project(p);
        if (out.empty())
            carry = nearX ? -std::round(u.x() - *nearX) : 0;
        else
            carry -= std::round(u.x() + carry - out.back().x());
        out.emplace_back(u.x() + carry, u.y());
    }
    return out;
}

} // namespace mercator
} // namespace corvane::map
