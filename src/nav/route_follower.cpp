/*
 * Matches position fixes to a segment of one route and turns along-distances into progress, points
 * and bearings. Both updates go through match, which searches a window of segments around the last
 * match, stores the winner as the start of the next search and hands the result to progressAt.
 * Fixes with motion also leave their match, time and speed behind for the next such fix to be
 * weighed against. The search works in geometric metres along the polyline and callers in route
 * metres; the route's scale converts between them.
 */
#include "nav/route_follower.h"

#include "location/distance.h"
#include "nav/geo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace corvane::nav {

namespace {

double secondsBetween(TimePoint from, TimePoint to) { return std::chrono::duration<double>(to - from).count(); }
} // namespace

QDateTime Progress::eta(const Clock &clock) const { return clock.nowLocal().addSecs(remainingS); }

RouteFollower::RouteFollower(RoutePtr route) : m_route(std::move(route)) {}

int RouteFollower::segmentAt(double g) const
{
    // The largest segment start at or before g.
    const auto &cum = m_route->cum();
    // Leaving the last vertex out of the range keeps the result a segment with an end: for starts
    // 0, 100, 250 a g of 250 gives segment 1, not 2, and a negative g gives 0.
    const auto it = std::upper_bound(cum.begin(), cum.end() - 1, g);
    return std::max(int(it - cum.begin()) - 1, 0);
}

void RouteFollower::seek(double along)
{
    const RouteData &r = *m_route;
    const auto &cum = r.cum();
    const int n = int(cum.size());
    // Dropping the last fix means the next one with motion pays no jump cost, however far `along`
    // lies from the previous match.
    m_last.reset();
    m_againstSince.reset();
    m_wrongWay = false;
    if (n < 2) {
        m_seg = 0;
        return;
    }
    m_seg = segmentAt(std::clamp(r.toGeom(along), 0.0, r.geomLength()));
}

Progress RouteFollower::update(double lat, double lng)
{
    // Without a time or speed this fix cannot anchor the next, so the motion state is cleared
    // rather than left to describe an older position.
    m_last.reset();
    m_againstSince.reset();
    m_wrongWay = false;
    return match(lat, lng, nullptr);
}

Progress RouteFollower::update(double lat, double lng, const Motion &motion) { return match(lat, lng, &motion); }

Progress RouteFollower::match(double lat, double lng, const Motion *motion)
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
    const double scale = r.scale();

    // What the fix's motion adds: the heading to compare segments with, and how far along the
    // line the vehicle can have come since the last fix (geometric metres).
    const double speed = motion ? motion->speedMps.value_or(0) : 0;
    const bool heading = motion && motion->headingDeg && speed >= kHeadingFromMps;
    const double hx = heading ? std::sin(*motion->headingDeg * kRadPerDeg) : 0;
    const double hy = heading ? std::cos(*motion->headingDeg * kRadPerDeg) : 0;
    const double freeCos = std::cos(kFreeTurnDeg * kRadPerDeg);
    const bool continuing = motion && m_last;
    double drivenG = 0, reach = 0;
    if (continuing) {
        const double dt = std::clamp(secondsBetween(m_last->at, motion->at), 0.0, kLongestGapS);
        drivenG = std::max(motion->drivenM.value_or(m_last->speedMps * dt), 0.0) / scale;
        // Standing, a fix may move the match only a little: its jitter must not carry it round a corner.
        const bool still = motion->speedMps && speed < kHeadingFromMps;
        // The current speed counts too, as the last one understates the distance when speeding up.
        // From 10 to 20 m/s in 1 s at scale 1, without an odometer, the reach is 20 + 1.5 * 20 =
        // 50 m.
        reach = (still ? kStillReachM : kReachM) + kReachFactor * std::max(drivenG, speed * dt / scale);
    }

    int best = m_seg;
    double bestT = 0;
    double bestD = std::numeric_limits<double>::infinity();
    double bestCost = bestD;
    double bestCos = 1;
    bool bestJudged = false;
    bool searched = false;
    const auto search = [&](int lo, int hi) {
        if (lo >= hi)
            return;
        searched = true;
        double ax = frame.x(line[lo].lng), ay = FlatFrame::y(line[lo].lat);
        for (int i = lo; i < hi; ++i) {
            const double bx = frame.x(line[i + 1].lng), by = FlatFrame::y(line[i + 1].lat);
            const SegmentHit hit = toSegment(px, py, ax, ay, bx, by);
            if (hit.distanceM < bestCost) { // what follows only adds to the cost
                double cost = hit.distanceM;
                double c = 1;
                bool judged = false;
                if (heading) {
                    const double dx = bx - ax, dy = by - ay;
                    const double len = std::sqrt(dx * dx + dy * dy);
                    if (len > 0) {
                        c = (dx * hx + dy * hy) / len;
                        judged = true;
                        // Grows from 0 at 30 degrees off to the full 30 m when driven straight
                        // against; at 90 degrees it is 30 * 0.866 / 1.866, about 14 m. A segment
                        // of no length has no direction and is not judged.
                        cost += kAgainstM * std::clamp((freeCos - c) / (freeCos + 1), 0.0, 1.0);
                    }
                }
                double t = hit.t, d = hit.distanceM;
                if (continuing) {
                    const double c0 = cum[std::size_t(i)], c1 = cum[std::size_t(i) + 1];
                    const double g = c0 + (c1 - c0) * t;
                    const double lo = m_last->geomM - reach, hi = m_last->geomM + reach;
                    if (g < lo || g > hi) {
                        const double jump = g > hi ? kJumpAheadM : kJumpBackM;
                        // The part of the segment within reach may still be the cheaper choice.
                        if (c1 > c0 && c1 >= lo && c0 <= hi) {
                            // Settles for the nearest point within reach when that costs less than
                            // the jump. With the last match at 100, a reach of 50 and a jump of
                            // 25, a fix 3 m beside a straight line at 160 is matched at 150, as
                            // sqrt(3 * 3 + 10 * 10) = 10.4 is below 28.
                            const double tIn = std::clamp(t, (std::max(lo, c0) - c0) / (c1 - c0),
                                                          (std::min(hi, c1) - c0) / (c1 - c0));
                            const double ex = ax + (bx - ax) * tIn - px, ey = ay + (by - ay) * tIn - py;
                            const double dIn = std::sqrt(ex * ex + ey * ey);
                            if (dIn < d + jump) {
                                cost += dIn - d;
                                t = tIn;
                                d = dIn;
                            } else {
                                cost += jump;
                            }
                        } else {
                            cost += jump;
                        }
                    }
                }
                if (cost < bestCost) {
                    bestCost = cost;
                    bestD = d;
                    best = i;
                    bestT = t;
                    bestCos = c;
                    bestJudged = judged;
                }
            }
            ax = bx;
            ay = by;
        }
    };

    const int from = std::max(m_seg - kBehind, 0);
    const int to = std::min(n - 1, m_seg + kAhead);
    search(from, to);
    // After a gap the window may end short of the vehicle: search around where the distance
    // driven puts it as well.
    if (continuing && drivenG > 0 && to < n - 1) {
        const double seedG = m_last->geomM + drivenG;
        const double spread = std::max(kSeedSpreadM, kSeedSpreadFactor * drivenG);
        if (seedG + spread > cum[std::size_t(to)]) {
            // Starting no earlier than `to` spares costing a segment twice, and the best of the
            // first window still competes. After 8000 m driven the spread is 2000 m, so the
            // stretch runs from 6000 to 10000 m past the last match.
            search(std::max(segmentAt(seedG - spread), to), std::min(segmentAt(seedG + spread) + 1, n - 1));
        }
    }

    m_seg = best;
    // An empty window (only a segment index past the line could make one) keeps the index and
    // reads no vertex past the line.
    const int i = std::clamp(best, 0, n - 2);
    const double g = searched ? cum[std::size_t(i)] + (cum[std::size_t(i) + 1] - cum[std::size_t(i)]) * bestT
                              : cum[std::size_t(std::min(best, n - 1))];
    if (motion) {
        if (searched && bestJudged) {
            // The cosine falls as the angle grows, so a value of at least cos(120 degrees) = -0.5
            // is close enough and clears the timer. A slower fix against the segment neither
            // starts nor clears it, and the first time is kept: against since 10 s, the flag is
            // set from 14 s.
            if (bestCos >= std::cos(kWrongWayDeg * kRadPerDeg))
                m_againstSince.reset();
            else if (speed >= kWrongWayMps && !m_againstSince)
                m_againstSince = motion->at;
        }
        m_wrongWay = m_againstSince && secondsBetween(*m_againstSince, motion->at) >= kWrongWayForS;
        m_last = Last{motion->at, g, speed};
    }
    Progress p = progressAt(g * scale, bestD);
    p.wrongWay = m_wrongWay;
    return p;
}

Progress RouteFollower::progressAt(double along, double offRouteM) const
{
    const RouteData &r = *m_route;
    Progress p;
    p.along = along;
    p.offRouteM = offRouteM;
    p.remainingM = std::max(r.distanceM - along, 0.0);
    // Spreads the duration evenly over the distance: 25 km left of 100 km and 3600 s gives 900 s.
    // A route under 1 m gives 0 instead of a division by 0.
    p.remainingS = r.distanceM < 1 ? 0 : int(std::lround(r.durationS * p.remainingM / r.distanceM));

    // The first maneuver more than 5 m ahead.
    const double ahead = along + 5;
    const auto &acts = r.actions;
    // The binary search needs ascending positions; an unsorted list is scanned for its first match
    // in list order.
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
    // Small moves step on from the cursor; a farther one would walk many vertices, so it takes the
    // binary search first.
    if (std::abs(cum[i] - g) > kFreshSearchM) {
        i = segmentAt(g);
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
    // The walk moves this copy, so a later pointAt goes on from where it was.
    int cursor = m_cursor;
    return pointFrom(along, cursor);
}

} // namespace corvane::nav
