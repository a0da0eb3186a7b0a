#include "map/geo.h"

#include "core/vector_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

std::vector<std::vector<QPointF>> projectRunsIn(const Path &path, const QRectF &window)
{
    std::vector<std::vector<QPointF>> runs;
    if (path.empty())
        return runs;
    clearVectorUpperState(); // a logarithm, a tangent and a cosine a point

    // The window in degrees: the projection keeps the order of longitudes and of latitudes. Beyond
    // the latitude limit the window reaches every latitude that the projection clamps to it.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double west = window.left() * 360 - 180, east = window.right() * 360 - 180;
    const double north = window.top() <= 0 ? inf : unproject(QPointF(0, window.top())).lat;
    const double south = window.bottom() >= 1 ? -inf : unproject(QPointF(0, window.bottom())).lat;
    // Longitudes go on past ±180 so that each step goes the short way, as in projectPath.
    double carry = 0;
    double last = path.front().lng;
    bool open = false;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const LatLng &a = path[i - 1], &b = path[i];
        const double step = b.lng + carry - last;
        if (std::abs(step) >= 180)
            carry -= 360 * std::round(step / 360);
        const double lng = b.lng + carry;
        const bool inside = std::max(last, lng) >= west && std::min(last, lng) <= east
                         && std::max(a.lat, b.lat) >= south && std::min(a.lat, b.lat) <= north;
        if (!inside) {
            open = false;
        } else {
            if (!open) {
                runs.emplace_back();
                runs.back().push_back(project({a.lat, last}));
                open = true;
            }
            runs.back().push_back(project({b.lat, lng}));
        }
        last = lng;
    }
    return runs;
}

} // namespace mercator
} // namespace corvane::map
