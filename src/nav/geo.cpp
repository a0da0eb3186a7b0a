/*
 * Does the small geometry of the map: flat distances in metres, great-circle bearings and
 * positions between two points. toLineM builds one FlatFrame at the point's latitude, projects
 * both the point and the line through it and keeps the smallest distance that toSegment finds.
 * Both must go through the same frame, since its x scale depends on the cosine of the latitude it
 * was built for.
 */
#include "nav/geo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace corvane::nav {

FlatFrame::FlatFrame(double latDeg) : m_kx(kMetresPerDegLngAtEquator * std::cos(latDeg * kRadPerDeg)) {}

SegmentHit toSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = 0;
    // Clamped to the ends: with a = (0, 0), b = (10, 0) and p = (13, 4) the projection 1.3 becomes
    // 1 and the distance is 5. The guard avoids dividing by zero.
    if (len2 > 0)
        t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
    const double ex = ax + dx * t - px;
    const double ey = ay + dy * t - py;
    return {std::sqrt(ex * ex + ey * ey), t};
}

double toLineM(const Point &p, const std::vector<Point> &line)
{
    double best = std::numeric_limits<double>::infinity();
    if (line.size() < 2)
        return best;
    const FlatFrame f(p.lat);
    const double px = f.x(p.lng), py = FlatFrame::y(p.lat);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto hit = toSegment(px, py, f.x(line[i].lng), FlatFrame::y(line[i].lat), f.x(line[i + 1].lng),
                                   FlatFrame::y(line[i + 1].lat));
        best = std::min(best, hit.distanceM);
    }
    return best;
}

double bearingDeg(const Point &a, const Point &b)
{
    const double p1 = a.lat * kRadPerDeg, p2 = b.lat * kRadPerDeg;
    const double dl = (b.lng - a.lng) * kRadPerDeg;
    const double deg = std::atan2(std::sin(dl) * std::cos(p2),
                                  std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl)) /
                       kRadPerDeg;
    // atan2 gives -180 to 180: due west arrives as -90 and leaves as 270.
    const double wrapped = std::fmod(deg + 360.0, 360.0);
    return wrapped >= 360.0 ? 0.0 : wrapped;
}

Point lerp(const Point &a, const Point &b, double t)
{
    // Exact at both ends: t = 0 gives a and t = 1 gives b.
    return {a.lat * (1 - t) + b.lat * t, a.lng * (1 - t) + b.lng * t};
}

} // namespace corvane::nav
