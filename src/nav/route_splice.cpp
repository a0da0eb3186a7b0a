// Splicing a fresh route onto the current one, and comparing a candidate with it.
#include "nav/route_model.h"

#include <algorithm>
#include <cmath>

namespace corvane::nav {

namespace {

// Rounds to the nearest metre after adding, so a fractional splice point doesn't truncate: 5000
// with a shift of -2800.4 gives 2200.
int shifted(int atM, double shift) { return int(std::lround(atM + shift)); }

// Appends the stretches of `from` that end beyond x, cut to start at x and moved by the shift;
// `adjust` changes the rest of each.
template<class Stretch, class Adjust>
void appendBeyond(std::vector<Stretch> &to, const std::vector<Stretch> &from, double x, double shift, Adjust &&adjust)
{
    // Each stretch is copied, because `from` belongs to an immutable route.
    for (Stretch s : from) {
        if (s.endM <= x)
            continue;
        // The cut comes before the shift, as x is in the old route's metres: with x 4000 and shift
        // -2800, a stretch 3500..5000 becomes 1200..2200.
        s.startM = std::max(s.startM, x) + shift;
        s.endM += shift;
        adjust(s);
        to.push_back(std::move(s));
    }
}

} // namespace

RoutePtr RouteData::rejoin(const RouteData &fresh, double x) const
{
    x = std::clamp(x, 0.0, double(distanceM));
    // Everything kept moves by this much, so old metre x lands on fresh.distanceM: a fresh route
    // of 1200 m joined at 4000 shifts by -2800.
    const double shift = fresh.distanceM - x;
    const double c = timeAt(x);
    const double timeShift = fresh.durationS - c;
    // The limit in force at the joint: the last entry at or before x wins, which relies on route
    // order.
    std::optional<int> kmh;
    for (const SpeedLimit &l : speedLimits)
        if (l.atM <= x)
            kmh = l.kmh;

    RouteDraft d;
    d.distanceM = int(std::lround(fresh.distanceM + distanceM - x));
    d.durationS = int(std::lround(fresh.durationS + durationS - c));
    d.trafficDelayS = trafficDelayS;

    d.polyline = fresh.polyline;
    const auto rest = slice(x, distanceM);
    // The first point of `rest` is the joint, where `fresh` already ends, so it is skipped. An
    // empty slice has no first point to skip.
    if (!rest.empty())
        d.polyline.insert(d.polyline.end(), rest.begin() + 1, rest.end());

    // The fresh route's arrival is only the joint, not a destination.
    for (const Maneuver &m : fresh.actions)
        if (m.type != QLatin1String("arrive"))
            d.actions.push_back(m);
    for (const Maneuver &m : actions) {
        if (m.atM > x) {
            d.actions.push_back(m);
            d.actions.back().atM = shifted(m.atM, shift);
        }
    }

    d.speedLimits = fresh.speedLimits;
    // Restates the old limit at the joint; otherwise the fresh route's last limit would run on
    // over the old road.
    d.speedLimits.push_back({fresh.distanceM, kmh});
    for (const SpeedLimit &l : speedLimits)
        if (l.atM > x)
            d.speedLimits.push_back({shifted(l.atM, shift), l.kmh});

    for (const QString &n : fresh.notices + notices)
        if (!d.notices.contains(n))
            d.notices.append(n);

    d.traffic = fresh.traffic;
    appendBeyond(d.traffic, traffic, x, shift, [&](TrafficStretch &t) {
        // A stretch cut at x also starts no earlier than the planned time at x.
        t.startS = std::max(t.startS, c) + timeShift;
        t.endS += timeShift;
    });
    d.roadWorks = fresh.roadWorks;
    appendBeyond(d.roadWorks, roadWorks, x, shift, [](RoadWorks &) {});

    for (int end : legEnds)
        if (end > x)
            d.legEnds.push_back(shifted(end, shift));

    return build(std::move(d));
}

bool RouteData::keepsTo(const RouteData &other, double a, double b) const
{
    const double span = b - a;
    // The length may differ by 500 m or 3 %, whichever is more: 500 m for a span of 10 km, 900 m
    // for 30 km.
    if (std::abs(distanceM - span) > std::max(500.0, 0.03 * span))
        return false;
    if (polyline.empty())
        return false;
    const auto reference = other.slice(std::max(a - 1000, 0.0), b + 300);
    constexpr double kNearM = 40;
    // Samples the line instead of testing each vertex: 3000 vertices give a step of 100, and fewer
    // than 60 give a step of 1.
    const std::size_t step = std::max<std::size_t>(1, polyline.size() / 30);
    for (std::size_t i = 0; i < polyline.size(); i += step)
        if (toLineM(polyline[i], reference) > kNearM)
            return false;
    // The stepping can jump over the last vertex, so the end is tested on its own.
    return toLineM(polyline.back(), reference) <= kNearM;
}

} // namespace corvane::nav
