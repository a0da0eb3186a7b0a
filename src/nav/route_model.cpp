#include "nav/route_model.h"

#include "location/distance.h"
#include "nav/log.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
    const std::optional<Stretch> s = stretch(a, b);
    if (!s)
        return out;
    out.reserve(s->last - s->first + 2);
    out.push_back(s->head);
    out.insert(out.end(), polyline.begin() + std::ptrdiff_t(s->first), polyline.begin() + std::ptrdiff_t(s->last));
    out.push_back(s->tail);
    return out;
}

std::optional<RouteData::Stretch> RouteData::stretch(double a, double b) const
{
    if (polyline.size() < 2)
        return std::nullopt;
    const double ga = toGeom(a);
    const double gb = toGeom(b);
    Stretch s;
    s.head = pointAtGeom(ga);
    s.tail = pointAtGeom(gb);
    if (ga < gb) {
        const auto from = std::upper_bound(m_cum.begin(), m_cum.end(), ga);
        const auto to = std::lower_bound(from, m_cum.end(), gb);
        s.first = std::size_t(from - m_cum.begin());
        s.last = std::size_t(to - m_cum.begin());
    }
    return s;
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

// A tolerance compared with squared distances; 0, negative and NaN tolerances stay as they are.
double squared(double tolerance) { return tolerance > 0 ? tolerance * tolerance : tolerance; }

// Whether a vertex kept below `keptBelow` stays at a squared tolerance; the ends always do.
bool isKept(double keptBelow, double tolerance2)
{
    return keptBelow > tolerance2 || keptBelow == std::numeric_limits<double>::infinity();
}

// Douglas–Peucker over `v` with an explicit stack. Gives, per vertex, the squared tolerance it is
// kept above: the ends are always kept, a vertex chosen to split a chord is kept while both its own
// distance and that of every split above it exceed the tolerance, the others never (-inf). A larger
// tolerance only prunes this tree, as the farthest vertex of a chord does not depend on it, so one
// pass serves every doubling. Distances are compared squared, which orders them the same and spares
// a square root per vertex.
std::vector<double> simplify(const std::vector<FlatVertex> &v, double tolerance2)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> keptBelow(v.size(), -inf);
    keptBelow.front() = keptBelow.back() = inf;
    struct Chord {
        std::size_t from, to;
        double keptBelow; // of the split that made this chord
    };
    std::vector<Chord> stack{{0, v.size() - 1, inf}};
    while (!stack.empty()) {
        const Chord c = stack.back();
        stack.pop_back();
        const FlatVertex a = v[c.from];
        const double dx = v[c.to].x - a.x, dy = v[c.to].y - a.y;
        const double len2 = dx * dx + dy * dy;
        const double inv = len2 > 0 ? 1.0 / len2 : 0.0; // a chord of no length is its start point
        double worst = -1;
        std::size_t worstAt = c.from;
        for (std::size_t i = c.from + 1; i < c.to; ++i) {
            const double px = v[i].x - a.x, py = v[i].y - a.y;
            const double t = std::clamp((px * dx + py * dy) * inv, 0.0, 1.0);
            const double ex = px - dx * t, ey = py - dy * t;
            const double d2 = ex * ex + ey * ey;
            if (d2 > worst) {
                worst = d2;
                worstAt = i;
            }
        }
        if (worstAt != c.from && worst > tolerance2) {
            const double below = std::min(worst, c.keptBelow);
            keptBelow[worstAt] = below;
            stack.push_back({c.from, worstAt, below});
            stack.push_back({worstAt, c.to, below});
        }
    }
    return keptBelow;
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
    double tolerance = options.toleranceM;
    const auto keptBelow = simplify(flat, squared(tolerance));
    const auto keptAt = [&](double t) {
        const double t2 = squared(t);
        return std::size_t(std::count_if(keptBelow.begin(), keptBelow.end(), [&](double k) { return isKept(k, t2); }));
    };
    while (keptAt(tolerance) > budget) {
        // A tolerance of 0 (or less) would double for ever: start from 1 m.
        tolerance = tolerance > 0 ? tolerance * 2 : 1.0;
        ++out.doublings;
    }
    if (out.doublings > 0)
        qCDebug(lcNav) << "window" << a << ".." << b << "simplified at" << tolerance << "m after" << out.doublings
                       << "doublings";
    out.toleranceM = tolerance;
    const double tolerance2 = squared(tolerance);
    for (std::size_t k = 0; k < count; ++k) {
        if (!isKept(keptBelow[k], tolerance2))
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
