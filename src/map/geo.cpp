/*
 * Converts between degrees and Web Mercator unit points, and finds the stretches of a long line
 * that reach a window. SharedPath builds a box per run of steps once; LinePoints refers to it by
 * an index range, with optional end points of its own. projectRunsIn walks such a line, passes
 * over runs by their boxes and projects the steps that are left, keeping longitudes unwrapped
 * along the way.
 */
#include "map/geo.h"

#include "core/vector_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace corvane::map {

// fmod keeps the sign of its argument, so a negative remainder is lifted by 360: 190 gives 370,
// 10, then -170; -190 gives -10, 350, then 170. 180 itself becomes -180.
double wrapLng(double lng)
{
    if (lng >= -180 && lng < 180)
        return lng;
    const double r = std::fmod(lng + 180, 360);
    return (r < 0 ? r + 360 : r) - 180;
}

SharedPath::SharedPath(Path points) : m_points(std::move(points))
{
    for (std::size_t i = 1; i < m_points.size(); ++i)
        if (std::abs(m_points[i].lng - m_points[i - 1].lng) >= 180)
            m_crosses = true;
    if (m_crosses)
        return;
    // Neighbouring runs share their border point, since a step needs both its ends: 130 points
    // give runs 0 to 64, 64 to 128 and 128 to 129. Fewer than two points give no box.
    for (std::size_t start = 0; start + 1 < m_points.size(); start += kRun) {
        const std::size_t end = std::min(start + kRun, m_points.size() - 1);
        Box b{m_points[start].lat, m_points[start].lat, m_points[start].lng, m_points[start].lng};
        for (std::size_t i = start + 1; i <= end; ++i) {
            b.south = std::min(b.south, m_points[i].lat);
            b.north = std::max(b.north, m_points[i].lat);
            b.west = std::min(b.west, m_points[i].lng);
            b.east = std::max(b.east, m_points[i].lng);
        }
        m_boxes.push_back(b);
    }
}

LinePoints::LinePoints(Path path)
    : m_shared(std::make_shared<const SharedPath>(std::move(path))), m_first(0), m_last(m_shared->points().size())
{
}

LinePoints::LinePoints(std::shared_ptr<const SharedPath> shared, std::size_t first, std::size_t last,
                       std::optional<LatLng> head, std::optional<LatLng> tail)
    : m_shared(std::move(shared)), m_head(head), m_tail(tail)
{
    const std::size_t n = m_shared ? m_shared->points().size() : 0;
    // The end is clamped before the start, so m_first <= m_last holds and size() cannot wrap below
    // zero: [15, 20) over 10 points becomes the empty [10, 10).
    m_last = std::min(last, n);
    m_first = std::min(first, m_last);
}

LatLng LinePoints::operator[](std::size_t i) const
{
    if (m_head) {
        if (i == 0)
            return *m_head;
        --i;
    }
    if (i < m_last - m_first)
        return m_shared->points()[m_first + i];
    return *m_tail;
}

Path LinePoints::toPath() const
{
    Path out;
    out.reserve(size());
    forEach([&out](LatLng p) { out.push_back(p); });
    return out;
}

bool operator==(const LinePoints &a, const LinePoints &b)
{
    if (a.size() != b.size())
        return false;
    // Two stretches of one polyline over the same points differ at most in their own ends.
    if (a.m_shared == b.m_shared && a.m_first == b.m_first && a.m_last == b.m_last
        && a.m_head.has_value() == b.m_head.has_value() && a.m_tail.has_value() == b.m_tail.has_value())
        return a.m_head == b.m_head && a.m_tail == b.m_tail;
    for (std::size_t i = 0, n = a.size(); i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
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
    // The logarithm is 0 at the equator, giving y = 0.5, and grows without bound towards the north
    // pole, hence the clamped latitude.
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
    // Whole worlds added to x. From 179 to -179 x goes from 0.997 to 0.003; the difference rounds
    // to -1, so carry becomes 1 and the second point lies at 1.003.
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

std::vector<std::vector<QPointF>> projectRunsIn(const LinePoints &path, const QRectF &window)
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
    double last = path.front().lng, lastLat = path.front().lat;
    bool open = false;
    // Takes the step from the last point to b: its end joins the open run, or a new run opens with
    // the last point. From 179 to -179 the difference is -358, so carry rises by 360 and b lies at
    // 181.
    const auto step = [&](LatLng b) {
        const double step = b.lng + carry - last;
        if (std::abs(step) >= 180)
            carry -= 360 * std::round(step / 360);
        const double lng = b.lng + carry;
        // Compares the step's bounding rectangle, so a slanting step that passes just outside a
        // corner of the window may be kept too.
        const bool inside = std::max(last, lng) >= west && std::min(last, lng) <= east
                         && std::max(lastLat, b.lat) >= south && std::min(lastLat, b.lat) <= north;
        if (!inside) {
            open = false;
        } else {
            if (!open) {
                runs.emplace_back();
                runs.back().push_back(project({lastLat, last}));
                open = true;
            }
            runs.back().push_back(project({b.lat, lng}));
        }
        last = lng;
        lastLat = b.lat;
    };
    // The front point starts the line; every later one ends a step.
    static const SharedPath none{Path()};
    const SharedPath &shared = path.shared() ? *path.shared() : none;
    const Path &points = shared.points();
    const auto &boxes = shared.boxes();
    constexpr std::size_t kRun = SharedPath::kRun;
    // With a head, the first shared point ends the step from it; without one, that point is the
    // front, already held in last.
    for (std::size_t i = path.head() ? path.first() : path.first() + 1; i < path.last(); ++i) {
        // A whole run of the shared path's steps away from the window is passed over by its box,
        // while no step so far has gone across the antimeridian.
        const std::size_t from = i - 1;
        // The boxes hold raw longitudes, comparable with the window while carry is 0. The step
        // must start at a run's first shared point, not at the head, and the whole run must lie
        // within the stretch. At i = 0 from wraps round, but i > path.first() rejects it.
        if (carry == 0 && i > path.first() && from % kRun == 0 && from + kRun < path.last() && from / kRun < boxes.size()) {
            const SharedPath::Box &b = boxes[from / kRun];
            if (b.east < west || b.west > east || b.north < south || b.south > north) {
                open = false;
                last = points[from + kRun].lng;
                lastLat = points[from + kRun].lat;
                // The ++i of the loop then takes the step starting at the point just stored: from
                // = 64 stores point 128 and goes on at 129, where the next box can be tried.
                i = from + kRun;
                continue;
            }
        }
        step(points[i]);
    }
    if (path.tail())
        step(*path.tail());
    return runs;
}

} // namespace mercator
} // namespace corvane::map
