#include "nav/route_follower.h"

#include "location/distance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane::nav {

QDateTime Progress::eta(const Clock &clock) const { return clock.nowLocal().addSecs(remainingS); }

RouteFollower::RouteFollower(RoutePtr route) : m_route(std::move(route)) {}

Progress RouteFollower::update(double lat, double lng)
{
    const RouteData &r = *m_route;
    const auto &line = r.polyline;
    const auto &cum = r.cum();
    const int n = int(line.size());
    if (n < 2) {
        Progress p;
        p.remainingM = line.empty() ? 0.0 : corvane::distanceM(lat, lng, line.back().lat, line.back().lng);
        p.remainingS = r.durationS;
        return p;
    }

    const FlatFrame frame(lat);
    const double px = frame.x(lng), py = FlatFrame::y(lat);
    const int from = std::max(m_seg - kBehind, 0);
    const int to = std::min(n - 1, m_seg + kAhead);
    int best = m_seg;
    double bestT = 0;
    double bestD = std::numeric_limits<double>::infinity();
    if (from < to) {
        double ax = frame.x(line[from].lng), ay = FlatFrame::y(line[from].lat);
        for (int i = from; i < to; ++i) {
            const double bx = frame.x(line[i + 1].lng), by = FlatFrame::y(line[i + 1].lat);
            const SegmentHit hit = toSegment(px, py, ax, ay, bx, by);
            if (hit.distanceM < bestD) {
                bestD = hit.distanceM;
                best = i;
                bestT = hit.t;
            }
            ax = bx;
            ay = by;
        }
    }
    m_seg = best;
    // An empty window (only a segment index past the line could make one) keeps the index and
    // reads no vertex past the line.
    const int i = std::clamp(best, 0, n - 2);
    const double g = from < to ? cum[i] + (cum[i + 1] - cum[i]) * bestT : cum[std::min(best, n - 1)];
    return progressAt(g * r.scale(), bestD);
}

Progress RouteFollower::progressAt(double along, double offRouteM) const
{
    const RouteData &r = *m_route;
    Progress p;
    p.along = along;
    p.offRouteM = offRouteM;
    p.remainingM = std::max(r.distanceM - along, 0.0);
    p.remainingS = r.distanceM < 1 ? 0 : int(std::lround(r.durationS * p.remainingM / r.distanceM));

    // The first maneuver more than 5 m ahead.
    const double ahead = along + 5;
    const auto &acts = r.actions;
    auto next = r.actionsSorted()
                    ? std::upper_bound(acts.begin(), acts.end(), ahead, [](double x, const Maneuver &m) { return x < m.atM; })
                    : std::find_if(acts.begin(), acts.end(), [&](const Maneuver &m) { return m.atM > ahead; });
    if (next != acts.end()) {
        p.next = *next;
        p.nextInM = next->atM - along;
    }

    // The last limit of the leading run that has begun by `along`.
    const auto &limits = r.speedLimits;
    auto end = r.limitsSorted()
                   ? std::upper_bound(limits.begin(), limits.end(), along,
                                      [](double x, const SpeedLimit &l) { return x < l.atM; })
                   : std::find_if(limits.begin(), limits.end(), [&](const SpeedLimit &l) { return l.atM > along; });
    if (end != limits.begin())
        p.limitKmh = std::prev(end)->kmh;
    return p;
}

RoutePoint RouteFollower::pointFrom(double along, int &cursor) const
{
    const RouteData &r = *m_route;
    const auto &line = r.polyline;
    const auto &cum = r.cum();
    const int n = int(line.size());
    if (n < 2)
        return {line.empty() ? Point{} : line.front(), 0};

    const double g = std::clamp(r.toGeom(along), 0.0, r.geomLength());
    int i = std::clamp(cursor, 0, n - 2);
    if (std::abs(cum[i] - g) > kFreshSearchM) {
        // The largest segment start at or before g.
        const auto it = std::upper_bound(cum.begin(), cum.begin() + (n - 1), g);
        i = std::max(int(it - cum.begin()) - 1, 0);
    }
    while (i < n - 2 && g > cum[i + 1])
        ++i;
    while (i > 0 && g < cum[i])
        --i;
    cursor = i;

    const double len = cum[i + 1] - cum[i];
    const double t = len > 0 ? std::clamp((g - cum[i]) / len, 0.0, 1.0) : 0.0;
    return {lerp(line[i], line[i + 1], t), bearingDeg(line[i], line[i + 1])};
}

RoutePoint RouteFollower::pointAt(double along) { return pointFrom(along, m_cursor); }

RoutePoint RouteFollower::peek(double along) const
{
    int cursor = m_cursor;
    return pointFrom(along, cursor);
}

} // namespace corvane::nav
