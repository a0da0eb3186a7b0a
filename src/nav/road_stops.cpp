/*
 * Loads the stops along a route chunk by chunk and keeps them sorted by distance along it.
 * loadAll() and update() both go through fetchNext(), which sends a thinned piece of the route
 * line and gives the answer to place(). That projects each stop onto the line, drops those that do
 * not belong to the road driven, and merges near duplicates. m_busy keeps requests one at a time,
 * and m_loadedTo, negative until something is loaded, moves on only after a usable answer.
 */
#include "nav/road_stops.h"

#include "i18n/tr.h"
#include "nav/log.h"

#include <algorithm>
#include <cmath>

namespace corvane::nav {

using i18n::tr;

namespace {

// Measured along the polyline, before the route's scale is applied.
constexpr double kNearChunkM = 500;   // segments this far outside the chunk are still tried
constexpr double kMaxLateralM = 400;
constexpr double kFarSideM = 15;      // left of a fast road by more than this: the other carriageway
constexpr int kFastKmh = 90;
constexpr double kSameStopM = 400;
constexpr double kAheadSkipM = 150;

StopKind kindOf(const Json &j)
{
    const auto kind = json::optString(j, "kind");
    if (kind == QLatin1String("truck_stop"))
        return StopKind::truckStop;
    if (kind == QLatin1String("rest_area"))
        return StopKind::restArea;
    if (kind == QLatin1String("truck_parking"))
        return StopKind::truckParking;
    if (kind == QLatin1String("fuel_station"))
        return StopKind::fuelStation;
    // A missing or unknown kind ends up here, so a new kind in the answer does not lose the stop.
    return StopKind::restParking;
}

Point pointOf(const Json &j, const char *what)
{
    if (!j.is_object())
        throw json::JsonError(std::string(what) + ": not an object");
    return {json::requireNumber(j, "lat"), json::requireNumber(j, "lng")};
}

} // namespace

RoadStop RoadStop::fromJson(const Json &j)
{
    RoadStop s;
    s.position = pointOf(j, "road stop");
    // The id may be an integer or a string. Both are stored as text, so 42 and "42" count as the
    // same stop in place().
    const Json *id = json::member(j, "id");
    if (id && id->is_number_integer())
        s.id = QString::number(id->get<std::int64_t>());
    else
        s.id = json::requireString(j, "id");
    s.name = json::stringOr(j, "name");
    s.kind = kindOf(j);
    s.fuel = json::optBool(j, "fuel") == true;
    s.food = json::optBool(j, "food") == true;
    s.address = json::optString(j, "address");
    return s;
}

QString RoadStop::kindLabel() const
{
    switch (kind) {
    case StopKind::truckStop: return tr(QStringLiteral("Аутохоф"));
    case StopKind::restArea: return tr(QStringLiteral("Почивка + гориво"));
    case StopKind::truckParking:
        return fuel ? tr(QStringLiteral("Паркинг + гориво")) : tr(QStringLiteral("Паркинг за камиони"));
    case StopKind::restParking: return tr(QStringLiteral("Място за почивка"));
    case StopKind::fuelStation: return tr(QStringLiteral("Бензиностанция"));
    }
    return {};
}

RoadStopsAhead::RoadStopsAhead(Fetch fetch, RoutePtr route) : m_fetch(std::move(fetch)), m_route(std::move(route)) {}

QCoro::Task<void> RoadStopsAhead::loadAll(std::function<void()> onChunk, double along)
{
    const std::weak_ptr<int> alive = m_alive;
    for (int i = 0; i < kMaxChunks; ++i) {
        if (m_loadedTo >= m_route->distanceM)
            co_return;
        const double before = m_loadedTo;
        const bool loaded = co_await fetchNext(along);
        // `alive` must be tested first, since m_loadedTo belongs to a store that may be gone. The
        // last test ends the loop when a chunk brought no progress, which would otherwise repeat
        // the same request.
        if (alive.expired() || !loaded || m_loadedTo <= before)
            co_return;
        if (onChunk)
            onChunk();
    }
}

QCoro::Task<bool> RoadStopsAhead::update(double along)
{
    // The first chunk is always due; later ones are due once the vehicle is within kDueM of the
    // loaded end, until the whole route is covered.
    if (m_loadedTo >= 0 && (m_loadedTo >= m_route->distanceM || along < m_loadedTo - kDueM))
        co_return false;
    co_return co_await fetchNext(along);
}

QCoro::Task<bool> RoadStopsAhead::fetchNext(double along)
{
    if (m_busy || m_route->polyline.size() < 2)
        co_return false;
    // Set before the await, so a second call made meanwhile returns false. Each way out below must
    // clear it, except where the store is gone.
    m_busy = true;
    // Steps back by kOverlapM so that stops near a chunk border are asked for twice, but does not
    // start behind the vehicle.
    const double start = std::max(along, m_loadedTo >= 0 ? m_loadedTo - kOverlapM : 0.0);
    const double end = std::min(start + kChunkM, double(m_route->distanceM));
    Json points = slice(start, end);
    if (points.size() < 2) {
        m_busy = false;
        co_return false;
    }
    // The call keeps its own copy: the store may be dropped while the answer is on its way.
    const Fetch fetch = m_fetch;
    const std::weak_ptr<int> alive = m_alive;
    Json entries;
    try {
        entries = co_await fetch(std::move(points));
    } catch (const std::exception &e) {
        // A failure can also arrive after the store was dropped, so this path needs the same check
        // before it touches m_busy.
        if (alive.expired())
            co_return false;
        qCWarning(lcNav) << "road stops" << start << ".." << end << "failed:" << e.what();
        m_busy = false;
        co_return false;
    }
    if (alive.expired())
        co_return false;
    m_busy = false;
    // Null counts as a chunk without stops and still moves m_loadedTo on. Another wrong type
    // leaves it alone, so the next call asks for the stretch again.
    if (!entries.is_null() && !entries.is_array()) {
        qCWarning(lcNav) << "road stops" << start << ".." << end << "failed: the answer is not a list";
        co_return false;
    }
    m_loadedTo = end;
    if (entries.is_array())
        place(entries, start, end);
    co_return true;
}

Json RoadStopsAhead::slice(double start, double end) const
{
    const auto &cum = m_route->cum();
    const double scale = m_route->scale();
    // cum() holds lengths along the polyline, and route distances are those times the scale, so
    // the bounds are divided by it. upper_bound keeps a point lying exactly at the end.
    const auto first = std::lower_bound(cum.begin(), cum.end(), start / scale);
    const auto last = std::upper_bound(first, cum.end(), end / scale);
    const std::size_t from = std::size_t(first - cum.begin()), count = std::size_t(last - first);
    Json points = Json::array();
    const auto add = [&](std::size_t i) {
        points.push_back(Json::array({m_route->polyline[i].lat, m_route->polyline[i].lng}));
    };
    if (count <= std::size_t(kMaxPoints)) {
        for (std::size_t i = from; i < from + count; ++i)
            add(i);
        return points;
    }
    // Rounded up so the stepped points stay within the limit. If kMaxPoints were 100, 251 points
    // would give a step of 3 and indices 0 to 249.
    const std::size_t step = (count + kMaxPoints - 1) / kMaxPoints;
    for (std::size_t i = 0; i < count; i += step)
        add(from + i);
    // The step can jump over the last point, 250 in that case, and the line sent would then stop
    // short of the chunk's end.
    add(from + count - 1);
    return points;
}

std::optional<Projection> RoadStopsAhead::project(const Point &point, double start, double end) const
{
    const auto &cum = m_route->cum();
    const auto &line = m_route->polyline;
    if (cum.size() < 2)
        return std::nullopt;
    const double scale = m_route->scale();
    const double from = start / scale - kNearChunkM, to = end / scale + kNearChunkM;
    // Metres per degree on a flat plane around the point. A degree of longitude shrinks with the
    // cosine of the latitude: at 60 degrees it is 55,660 m.
    const double kx = std::cos(point.lat * M_PI / 180) * 111320, ky = 110540;
    const double px = point.lng * kx, py = point.lat * ky;

    // The first segment whose end reaches the stretch.
    std::size_t i = std::size_t(std::lower_bound(cum.begin() + 1, cum.end(), from) - cum.begin()) - 1;
    // Squared distances while searching; the nearest segment is measured once at the end.
    std::optional<std::size_t> best;
    double bestSquared = 0, bestT = 0;
    for (; i + 1 < cum.size() && cum[i] <= to; ++i) {
        const double ax = line[i].lng * kx, ay = line[i].lat * ky;
        const double dx = line[i + 1].lng * kx - ax, dy = line[i + 1].lat * ky - ay;
        const double len2 = dx * dx + dy * dy;
        // Where the nearest point lies on the segment, 0 at its start and 1 at its end. Repeated
        // route points give a zero length, which must not be divided by.
        const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
        const double ex = ax + t * dx - px, ey = ay + t * dy - py;
        const double squared = ex * ex + ey * ey;
        // On a tie the earlier segment stays.
        if (best && squared >= bestSquared)
            continue;
        best = i;
        bestSquared = squared;
        bestT = t;
    }
    if (!best)
        return std::nullopt;
    const std::size_t b = *best;
    const double ax = line[b].lng * kx, ay = line[b].lat * ky;
    const double dx = line[b + 1].lng * kx - ax, dy = line[b + 1].lat * ky - ay;
    const double cross = dx * (py - ay) - dy * (px - ax); // positive: to the left
    const double distance = std::sqrt(bestSquared);
    // Right of the route is positive, left negative. Heading north with dy = 100 and the point 20
    // m to the west, cross is 2,000 and the result -20.
    return Projection{(cum[b] + std::sqrt(dx * dx + dy * dy) * bestT) * scale, cross < 0 ? distance : -distance};
}

void RoadStopsAhead::place(const Json &entries, double start, double end)
{
    const auto &limits = m_route->speedLimits;
    // The last limit in the list that starts at or before `along` wins. Only a sorted list allows
    // the early break. Ahead of the first limit the result is 0, which does not count as fast.
    const auto limitAt = [&](double along) {
        int kmh = 0;
        for (const SpeedLimit &l : limits) {
            if (l.atM > along) {
                if (m_route->limitsSorted())
                    break;
                continue;
            }
            kmh = l.kmh.value_or(0);
        }
        return kmh;
    };
    for (const Json &entry : entries) {
        RoadStop stop;
        Point access;
        // One malformed entry is logged and skipped; the rest of the chunk is still placed.
        try {
            stop = RoadStop::fromJson(entry);
            const Json *a = json::member(entry, "access");
            access = a ? pointOf(*a, "road stop access") : stop.position;
        } catch (const json::JsonError &e) {
            qCWarning(lcNav) << "road stop skipped:" << e.what();
            continue;
        }
        const auto at = project(access, start, end);
        if (!at || std::abs(at->lateralM) > kMaxLateralM)
            continue;
        // A stop 20 m to the left is dropped where the limit is 100 but kept where it is 50, since
        // a slower road is not assumed to have separate carriageways.
        if (at->lateralM < -kFarSideM && limitAt(at->alongM) >= kFastKmh)
            continue;
        stop.alongM = at->alongM;
        // Stops repeated by the chunk overlap are caught here too, as they land at about the same
        // distance.
        const auto near = std::find_if(m_stops.begin(), m_stops.end(),
                                       [&](const RoadStop &s) { return std::abs(s.alongM - stop.alongM) < kSameStopM; });
        if (near != m_stops.end()) {
            // The kind declared earlier in StopKind wins and brings its name, so reordering that
            // enum changes the result. Id, position, address and distance stay those of the stop
            // placed first.
            if (stop.kind < near->kind) {
                near->kind = stop.kind;
                near->name = stop.name;
            }
            near->fuel = near->fuel || stop.fuel;
            near->food = near->food || stop.food;
            continue;
        }
        // The same id can project to a place farther off than kSameStopM; the first placing is
        // kept.
        if (std::none_of(m_stops.begin(), m_stops.end(), [&](const RoadStop &s) { return s.id == stop.id; }))
            m_stops.push_back(std::move(stop));
    }
    // ahead() relies on this order to return the nearest stops when it is given a count.
    std::stable_sort(m_stops.begin(), m_stops.end(),
                     [](const RoadStop &a, const RoadStop &b) { return a.alongM < b.alongM; });
}

std::vector<RoadStop> RoadStopsAhead::ahead(double along, std::optional<std::size_t> count) const
{
    std::vector<RoadStop> out;
    for (const RoadStop &s : m_stops) {
        if (count && out.size() >= *count)
            break;
        // From 10,000, a stop at 10,150 is left out and one at 10,151 is returned.
        if (s.alongM > along + kAheadSkipM)
            out.push_back(s);
    }
    return out;
}

std::unique_ptr<RoadStopsAhead> RoadStopsAhead::rejoined(RoutePtr route, double along, double shift) const
{
    auto next = std::make_unique<RoadStopsAhead>(m_fetch, std::move(route));
    for (const RoadStop &s : m_stops) {
        if (s.alongM <= along)
            continue;
        RoadStop moved = s;
        moved.alongM += shift;
        next->m_stops.push_back(std::move(moved));
    }
    // The loaded end moves with the stops, so the new store carries on from there: 60,000 with a
    // shift of -2,000 becomes 58,000. A store with nothing loaded stays at -1.
    next->m_loadedTo = m_loadedTo >= 0 ? m_loadedTo + shift : -1;
    return next;
}

} // namespace corvane::nav
