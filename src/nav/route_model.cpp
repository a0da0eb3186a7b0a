#include "nav/route_model.h"

#include "location/distance.h"
#include "nav/log.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane::nav {

RouteData::RouteData(RouteDraft draft) : RouteDraft(std::move(draft))
{
    m_cum.reserve(polyline.size());
    double sum = 0;
    for (std::size_t i = 0; i < polyline.size(); ++i) {
        if (i > 0)
            sum += corvane::distanceM(polyline[i - 1].lat, polyline[i - 1].lng, polyline[i].lat, polyline[i].lng);
        m_cum.push_back(sum);
    }
    const auto byAt = [](const auto &a, const auto &b) { return a.atM < b.atM; };
    m_actionsSorted = std::is_sorted(actions.begin(), actions.end(), byAt);
    m_limitsSorted = std::is_sorted(speedLimits.begin(), speedLimits.end(), byAt);
}

RoutePtr RouteData::build(RouteDraft draft) { return RoutePtr(new RouteData(std::move(draft))); }

double RouteData::scale() const
{
    const double g = geomLength();
    return g > 0 ? distanceM / g : 1.0;
}

double RouteData::toGeom(double x) const
{
    const double s = scale();
    if (s > 0)
        // The route's end is exactly the line's end, whatever the division rounds to.
        return x == distanceM ? geomLength() : x / s;
    // A line with length but a route of 0 m: no division by 0.
    return x <= 0 ? 0.0 : geomLength();
}

Point RouteData::pointAtGeom(double g) const
{
    if (polyline.empty())
        return {};
    if (polyline.size() == 1)
        return polyline.front();
    // The first segment whose end reaches g, or the last segment.
    const auto last = m_cum.end() - 1;
    const auto end = std::lower_bound(m_cum.begin() + 1, last, g);
    const std::size_t i = std::size_t(end - m_cum.begin()) - 1;
    const double len = m_cum[i + 1] - m_cum[i];
    const double t = len > 0 ? std::clamp((g - m_cum[i]) / len, 0.0, 1.0) : 0.0;
    return lerp(polyline[i], polyline[i + 1], t);
}

std::vector<Point> RouteData::slice(double a, double b) const
{
    std::vector<Point> out;
    if (polyline.size() < 2)
        return out;
    const double ga = toGeom(a);
    const double gb = toGeom(b);
    out.push_back(pointAtGeom(ga));
    if (ga < gb) {
        const auto from = std::upper_bound(m_cum.begin(), m_cum.end(), ga);
        const auto to = std::lower_bound(from, m_cum.end(), gb);
        for (auto it = from; it != to; ++it)
            out.push_back(polyline[std::size_t(it - m_cum.begin())]);
    }
    out.push_back(pointAtGeom(gb));
    return out;
}

double RouteData::timeAt(double x) const
{
    double prevM = 0, prevS = 0;
    const auto knot = [&](double m, double s) -> std::optional<double> {
        if (x <= m)
            return m > prevM ? prevS + (s - prevS) * (x - prevM) / (m - prevM) : prevS;
        prevM = m;
        prevS = s;
        return std::nullopt;
    };
    for (const TrafficStretch &t : traffic) {
        if (auto s = knot(t.startM, t.startS))
            return *s;
        if (auto s = knot(t.endM, t.endS))
            return *s;
    }
    if (x >= distanceM)
        return durationS;
    if (distanceM > prevM)
        return prevS + (durationS - prevS) * (x - prevM) / (distanceM - prevM);
    return durationS;
}

namespace {

struct FlatVertex {
    double x, y;
};

// Douglas–Peucker over `v` with an explicit stack; marks the kept vertices.
void simplify(const std::vector<FlatVertex> &v, double tolerance, std::vector<char> &kept,
              std::vector<std::pair<std::size_t, std::size_t>> &stack)
{
    std::fill(kept.begin(), kept.end(), 0);
    kept.front() = kept.back() = 1;
    stack.clear();
    stack.emplace_back(0, v.size() - 1);
    while (!stack.empty()) {
        const auto [from, to] = stack.back();
        stack.pop_back();
        double worst = -1;
        std::size_t worstAt = from;
        for (std::size_t i = from + 1; i < to; ++i) {
            const double d = toSegment(v[i].x, v[i].y, v[from].x, v[from].y, v[to].x, v[to].y).distanceM;
            if (d > worst) {
                worst = d;
                worstAt = i;
            }
        }
        if (worstAt != from && worst > tolerance) {
            kept[worstAt] = 1;
            stack.emplace_back(from, worstAt);
            stack.emplace_back(worstAt, to);
        }
    }
}

} // namespace

AlongWindow RouteData::alongWindow(double a, double b, AlongOptions options) const
{
    AlongWindow out;
    out.toleranceM = options.toleranceM;
    if (polyline.size() < 2)
        return out;
    // Along-distances grow with the index, so the window's vertices are one run.
    const double s = scale();
    const auto first = std::partition_point(m_cum.begin(), m_cum.end(), [&](double c) { return c * s < a - 1; });
    const auto last = std::partition_point(first, m_cum.end(), [&](double c) { return c * s <= b + 1; });
    const std::size_t i0 = std::size_t(first - m_cum.begin());
    const std::size_t count = std::size_t(last - first);
    if (count < 2)
        return out;

    const FlatFrame frame(polyline[i0].lat);
    std::vector<FlatVertex> flat(count);
    for (std::size_t k = 0; k < count; ++k)
        flat[k] = {frame.x(polyline[i0 + k].lng), FlatFrame::y(polyline[i0 + k].lat)};

    // The first and last vertex are always kept, so fewer than 2 points can never be reached.
    const std::size_t budget = std::size_t(std::max(options.maxPoints, 2));
    std::vector<char> kept(count);
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    double tolerance = options.toleranceM;
    for (;;) {
        simplify(flat, tolerance, kept, stack);
        if (std::size_t(std::count(kept.begin(), kept.end(), 1)) <= budget)
            break;
        // A tolerance of 0 (or less) would double for ever: start from 1 m.
        tolerance = tolerance > 0 ? tolerance * 2 : 1.0;
        ++out.doublings;
    }
    if (out.doublings > 0)
        qCDebug(lcNav) << "window" << a << ".." << b << "simplified at" << tolerance << "m after" << out.doublings
                       << "doublings";
    out.toleranceM = tolerance;
    for (std::size_t k = 0; k < count; ++k) {
        if (!kept[k])
            continue;
        const Point &p = polyline[i0 + k];
        out.points.push_back({p.lat, p.lng, std::round(m_cum[i0 + k] * s)});
    }
    return out;
}

std::vector<AlongPoint> RouteData::alongPoints(double a, double b, AlongOptions options) const
{
    return alongWindow(a, b, options).points;
}

} // namespace corvane::nav
