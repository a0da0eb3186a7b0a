/*
 * Answers truck-route requests from a small directed road graph held in memory. Each requested
 * point is snapped to its nearest vertex, a least-time search joins consecutive points, and the
 * vertex path is then walked once to write the polyline, turns, limits, jam and road works, all in
 * metres from the route's start. Scripted replies and delays are taken from their queues before
 * anything is computed. The roadside answers work the other way round: fixed places are projected
 * onto the rows the client sends and reported on the client's own along scale.
 */
#include "fake_router.h"

#include "demo_roads.h"
#include "location/distance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <queue>

namespace corvane::fakes {

namespace {
constexpr double kRad = std::numbers::pi / 180.0;
constexpr double kStepM = mapgen::DemoRoads::kStepM;
// The values index m_roads, so their order must match the list filled in the constructor. kAway
// serves both carriageways of the road leading away, so no turn is announced where one passes into
// the other.
enum RoadId { kMotorway, kSlip, kAway };

double metresBetween(nav::Point a, nav::Point b) { return distanceM(a.lat, a.lng, b.lat, b.lng); }

int index(double alongM) { return mapgen::DemoRoads::index(alongM); }

// The motorway's limits from Ayton: out of the town, faster, slower before the slip road and
// again towards Beeford.
constexpr std::pair<double, int> kMotorwayLimits[] = {{0, 80}, {1000, 100}, {4000, 90}, {7000, 100}, {13'000, 80}};

Json pointJson(nav::Point p) { return Json::array({p.lat, p.lng}); }
} // namespace

FakeRouter::FakeRouter(FakeServer &server) : FakeRouter()
{
    // The handler keeps a pointer to this router, which therefore has to outlive the server's use
    // of it and stay at the same address.
    server.on("POST", "/v1/maps/route", [this](const RecordedRequest &request) { return reply(request); });
}

FakeRouter::FakeRouter()
{
    // Driving speed and posted limit are separate: 25 m/s is 90 km/h on a road posted at 80. The
    // motorway's 80 is only a start value, which kMotorwayLimits overrides in routeJson.
    m_roads = {{25.0, 80}, {15.0, 60}, {15.0, 50}};
    const mapgen::DemoRoads &roads = mapgen::demoRoads();
    m_motorwayLine = roads.motorway;
    // These must be the first vertices made: routeJson takes a motorway vertex's id times kStepM
    // as its metres from Ayton.
    for (const auto &p : m_motorwayLine)
        m_motorway.push_back(addVertex(p));
    addRoad(m_motorway, kMotorway, true);
    // The other roads start and end on vertices already made.
    const auto add = [this](const std::vector<nav::Point> &line, std::vector<int> &ids, int first, int last) {
        // The ends of a line reuse existing ids and only its inner points become new vertices.
        // With vertices of their own at the ends, the roads would not be connected and no search
        // could pass from one to another.
        ids.push_back(first);
        for (std::size_t i = 1; i + 1 < line.size(); ++i)
            ids.push_back(addVertex(line[i]));
        // A negative `last` makes a new vertex for the far end; the return carriageway then takes
        // that one as its start.
        ids.push_back(last < 0 ? addVertex(line.back()) : last);
    };
    add(roads.slip, m_slip, m_motorway[std::size_t(index(kSlipFromM))], m_motorway[std::size_t(index(kSlipToM))]);
    addRoad(m_slip, kSlip, false);
    const int junction = m_motorway[std::size_t(index(kAwayAtM))];
    add(roads.awayOut, m_awayOut, junction, -1);
    addRoad(m_awayOut, kAway, false);
    // The loop comes back to the junction it left, so a least-time route between two motorway
    // points never includes it; that takes a via point on the loop.
    add(roads.awayBack, m_awayBack, m_awayOut.back(), junction);
    addRoad(m_awayBack, kAway, false);
}

// A scripted reply is returned as it is and leaves the delay queue alone: after failNext and
// delayNext, the first request fails and the second is the delayed one. A delay is used up even
// when the request then gets a 422, which goes out at once.
Reply FakeRouter::reply(const RecordedRequest &request)
{
    if (!m_scripted.empty()) {
        Reply r = std::move(m_scripted.front());
        m_scripted.pop_front();
        return r;
    }
    Millis delay{0};
    if (!m_delays.empty()) {
        delay = m_delays.front();
        m_delays.pop_front();
    }
    const auto body = request.json();
    if (!body || !body->is_object())
        return Reply::json(Json{{"message", "Невалидна заявка"}}, 422);
    Json route = answer(*body);
    // Null means fewer than two points, or a leg with no path between its ends.
    if (route.is_null())
        return Reply::json(Json{{"message", "Няма път до точката"}}, 422);
    return Reply::json(route).after(delay);
}

// Grows m_edges together with m_vertices so that one id indexes both. Vertices are not removed, so
// an id stays valid.
int FakeRouter::addVertex(nav::Point p)
{
    m_vertices.push_back(p);
    m_edges.emplace_back();
    return int(m_vertices.size()) - 1;
}

// Adds one edge per pair of neighbours, weighted by driving time: 20 m takes 0.8 s at 25 m/s and
// 1.33 s at 15 m/s. m_roads must be filled first. A one-way road gets edges only in the order of
// `vertices`.
void FakeRouter::addRoad(const std::vector<int> &vertices, int road, bool twoWay)
{
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const int a = vertices[i - 1], b = vertices[i];
        const double m = metresBetween(m_vertices[std::size_t(a)], m_vertices[std::size_t(b)]);
        const double s = m / m_roads[std::size_t(road)].speedMps;
        m_edges[std::size_t(a)].push_back({b, m, s, road});
        if (twoWay)
            m_edges[std::size_t(b)].push_back({a, m, s, road});
    }
}

nav::Point FakeRouter::ayton() const { return m_motorwayLine.front(); }
nav::Point FakeRouter::beeford() const { return m_motorwayLine.back(); }
const std::vector<nav::Point> &FakeRouter::motorway() const { return m_motorwayLine; }

// Joins the stretches by hand instead of searching, since the search would not choose the road
// leading away. Neighbouring stretches share their junction point, and append drops a point equal
// to the one before it, so the line has no step of zero length.
std::vector<nav::Point> FakeRouter::drive(Way way) const
{
    auto line = [this](const std::vector<int> &ids, std::size_t from = 0) {
        std::vector<nav::Point> out;
        for (std::size_t i = from; i < ids.size(); ++i)
            out.push_back(m_vertices[std::size_t(ids[i])]);
        return out;
    };
    // Both indexes are inclusive, hence the extra 1 on the end iterator.
    auto motorwayPart = [this](int from, int to) {
        return std::vector<nav::Point>(m_motorwayLine.begin() + from, m_motorwayLine.begin() + to + 1);
    };
    const int last = int(m_motorwayLine.size()) - 1;
    std::vector<nav::Point> out;
    auto append = [&out](const std::vector<nav::Point> &part) {
        for (const auto &p : part)
            if (out.empty() || !(out.back() == p))
                out.push_back(p);
    };
    switch (way) {
    case Way::motorway:
        return m_motorwayLine;
    case Way::slipRoad:
        append(motorwayPart(0, index(kSlipFromM)));
        append(line(m_slip));
        append(motorwayPart(index(kSlipToM), last));
        return out;
    case Way::roadAway:
        // The junction stays in the line twice, on leaving and on coming back, because append
        // compares only with the point just before.
        append(motorwayPart(0, index(kAwayAtM)));
        append(line(m_awayOut));
        append(line(m_awayBack));
        append(motorwayPart(index(kAwayAtM), last));
        return out;
    }
    return out;
}

// Scans every vertex without a distance limit, so a point far from the roads still snaps to one.
// On a tie the lower id wins, which favours the motorway.
int FakeRouter::nearest(nav::Point p) const
{
    int best = 0;
    double bestM = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < m_vertices.size(); ++i) {
        const double m = metresBetween(p, m_vertices[i]);
        if (m < bestM) {
            bestM = m;
            best = int(i);
        }
    }
    return best;
}

// Dijkstra's search over driving seconds. `banned` holds directed steps, so banning {a, b} leaves
// b to a open. The path has one road fewer than it has vertices; when `from` equals `to` it is
// that single vertex with no roads.
std::optional<FakeRouter::Path> FakeRouter::shortest(int from, int to,
                                                     const std::vector<std::pair<int, int>> &banned) const
{
    const std::size_t n = m_vertices.size();
    std::vector<double> time(n, std::numeric_limits<double>::infinity());
    std::vector<int> prev(n, -1), prevRoad(n, -1);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    time[std::size_t(from)] = 0;
    queue.push({0, from});
    while (!queue.empty()) {
        const auto [t, v] = queue.top();
        queue.pop();
        // An improved vertex is queued again and its older entry stays behind; this skips the
        // outdated one.
        if (t > time[std::size_t(v)])
            continue;
        // Edge times are not negative, so the time of a vertex is final once it is taken from the
        // queue, and the rest of the graph can be left unexplored.
        if (v == to)
            break;
        for (const Edge &e : m_edges[std::size_t(v)]) {
            if (std::find(banned.begin(), banned.end(), std::pair{v, e.to}) != banned.end())
                continue;
            if (t + e.seconds < time[std::size_t(e.to)]) {
                time[std::size_t(e.to)] = t + e.seconds;
                prev[std::size_t(e.to)] = v;
                prevRoad[std::size_t(e.to)] = e.road;
                queue.push({t + e.seconds, e.to});
            }
        }
    }
    // A vertex without a predecessor was not reached, except the start, which has none by nature.
    if (from != to && prev[std::size_t(to)] < 0)
        return std::nullopt;
    Path path;
    // Walks back from the goal. It ends at the start because no edge can improve on the start's
    // time of 0, so its predecessor stays -1.
    for (int v = to; v != -1; v = prev[std::size_t(v)]) {
        path.vertices.push_back(v);
        if (prev[std::size_t(v)] != -1)
            path.roads.push_back(prevRoad[std::size_t(v)]);
    }
    std::reverse(path.vertices.begin(), path.vertices.end());
    std::reverse(path.roads.begin(), path.roads.end());
    return path;
}

Json FakeRouter::answer(const Json &body) const
{
    const Json *list = json::optArray(body, "points");
    if (!list || list->size() < 2)
        return Json();
    std::vector<nav::Point> points;
    for (const Json &p : *list)
        points.push_back({json::numberOr(p, "lat", 0), json::numberOr(p, "lng", 0)});
    Json route = routeJson(points, false);
    if (route.is_null())
        return route;
    // An alternative is offered only for a plain trip without vias. It is left out when it has the
    // same line as the main route, as on a trip from 10 to 15 km, which the ban does not touch.
    if (json::intOr(body, "alternatives", 0) > 0 && points.size() == 2) {
        Json alternative = routeJson(points, true);
        if (!alternative.is_null() && alternative["polyline"] != route["polyline"])
            route["alternatives"] = Json::array({alternative});
    }
    route["vehicle"] = Json{{"mode", "truck"}, {"kind", "tractor"}, {"trailers", 1}, {"grossWeightKg", 40000}};
    Json assumedJson = Json::array();
    for (const QString &a : assumed)
        assumedJson.push_back(json::str(a));
    route["vehicle"]["assumed"] = assumedJson;
    // Runs last, on the complete answer with its alternatives and vehicle, so it can change any
    // part of it. A request without a route does not get here.
    if (reshape)
        reshape(body, route);
    return route;
}

// `along` and `seconds` run on across the legs, so positions count from the start of the whole
// route and not of the leg. A leg without a path makes the whole result null.
Json FakeRouter::routeJson(const std::vector<nav::Point> &points, bool alternative) const
{
    std::vector<std::pair<int, int>> banned;
    // Only the steps away from Ayton are banned. A trip towards Ayton keeps its line, and answer
    // then drops the alternative as a duplicate.
    if (alternative) // the alternative leaves the motorway for the slip road
        for (int i = index(kSlipFromM); i < index(kSlipToM); ++i)
            banned.push_back({m_motorway[std::size_t(i)], m_motorway[std::size_t(i + 1)]});

    Json polyline = Json::array(), actions = Json::array(), limits = Json::array(), legs = Json::array();
    double along = 0, seconds = 0;
    // The -1 values make the first step write its speed limit and keep the first road from
    // counting as a turn.
    int lastRoad = -1, lastKmh = -1;
    std::optional<std::pair<double, double>> jamStart, jamEnd; // metres and seconds at its ends
    std::map<int, double> alongAt; // route metres at each vertex passed
    for (std::size_t leg = 0; leg + 1 < points.size(); ++leg) {
        const auto path = shortest(nearest(points[leg]), nearest(points[leg + 1]), banned);
        if (!path)
            return Json();
        const double legStart = along;
        for (std::size_t i = 0; i < path->vertices.size(); ++i) {
            const nav::Point p = m_vertices[std::size_t(path->vertices[i])];
            if (i > 0) {
                const nav::Point q = m_vertices[std::size_t(path->vertices[i - 1])];
                const int road = path->roads[i - 1];
                // Turns and limits are written before the step's length is added, so they lie at
                // q, where the new road or limit begins.
                if (road != lastRoad) {
                    if (lastRoad >= 0) {
                        // The last action carries the bearing of the step just driven. The
                        // remainder brings the difference into -180 to 180: from 350 to 10 degrees
                        // gives -340, which becomes 20, a right turn.
                        const double turn = std::remainder(nav::bearingDeg(q, p) - json::numberOr(actions.back(), "bearing", 0), 360.0);
                        actions.push_back(Json{{"type", "turn"}, {"direction", turn >= 0 ? "right" : "left"},
                                               {"instruction", turn >= 0 ? "Завийте надясно" : "Завийте наляво"},
                                               {"lat", q.lat}, {"lng", q.lng}, {"at_m", std::lround(along)}, {"length_m", 0}});
                    }
                    lastRoad = road;
                }
                int kmh = m_roads[std::size_t(road)].limitKmh;
                // The lower id of the step's two ends is used, so a stretch has the same limit in
                // both directions. The last matching row wins, so the table must ascend. With 20 m
                // steps, the step from 980 m is still at 80 and the one from 1000 m is at 100; the
                // half step absorbs rounding.
                if (road == kMotorway) // the motorway's vertices come first, one every kStepM
                    for (const auto &[fromM, limit] : kMotorwayLimits)
                        if (std::min(path->vertices[i - 1], path->vertices[i]) * kStepM >= fromM - kStepM / 2)
                            kmh = limit;
                if (kmh != lastKmh) {
                    limits.push_back(Json{{"at_m", std::lround(along)}, {"kmh", kmh}});
                    lastKmh = kmh;
                }
                const double m = metresBetween(q, p);
                const int qi = path->vertices[i - 1], pi = path->vertices[i];
                // The jam changes only the reported times. The edges keep their weights, so the
                // main route stays on the motorway even when the slip road would be quicker. A
                // step counts only when both of its ends are within the stretch.
                const bool jammed = jamDelayS > 0 && road == kMotorway && std::min(qi, pi) >= index(kSlipFromM)
                    && std::max(qi, pi) <= index(kSlipToM);
                // Taken before the step is added, so it marks the step's near end; jamEnd is moved
                // on after each jammed step.
                if (jammed && !jamStart)
                    jamStart = std::pair{along, seconds};
                along += m;
                seconds += m / m_roads[std::size_t(road)].speedMps;
                if (jammed) {
                    // The delay is spread by length: with 600 s set, a route that drives 750 m of
                    // the 1500 m loses about 300 s.
                    seconds += jamDelayS * m / (kSlipToM - kSlipFromM);
                    jamEnd = std::pair{along, seconds};
                }
                if (!actions.empty())
                    actions.back()["bearing"] = nav::bearingDeg(q, p);
            } else if (leg > 0) {
                continue; // the via's vertex ends the leg before
            }
            polyline.push_back(pointJson(p));
            // A vertex passed twice keeps the metres of its last pass.
            alongAt[path->vertices[i]] = along;
            if (actions.empty())
                actions.push_back(Json{{"type", "depart"}, {"instruction", "Тръгнете"}, {"lat", p.lat}, {"lng", p.lng},
                                       {"at_m", 0}, {"length_m", 0}});
        }
        legs.push_back(Json{{"distance_m", std::lround(along - legStart)}});
    }
    // The bearings were only working values for telling left from right and are not part of the
    // answer.
    for (Json &a : actions)
        a.erase("bearing");
    // The arrival carries the requested coordinates, while the polyline ends at the vertex they
    // snapped to.
    const nav::Point end = points.back();
    actions.push_back(Json{{"type", "arrive"}, {"instruction", "Пристигнахте"}, {"lat", end.lat}, {"lng", end.lng},
                           {"at_m", std::lround(along)}, {"length_m", 0}});
    Json route{{"distance_m", std::lround(along)}, {"duration_s", std::lround(seconds)}};
    if (alternative && alternativeTrafficDelayS > 0) {
        route["traffic_delay_s"] = alternativeTrafficDelayS;
        route["duration_s"] = std::lround(seconds) + alternativeTrafficDelayS;
    }
    if (jamStart && jamEnd) {
        // Driving time without the jam, taken off so that only the loss is reported: 1500 m at 25
        // m/s is 60 s, so a span of 660 s gives a delay of 600.
        const double normalS = (jamEnd->first - jamStart->first) / m_roads[kMotorway].speedMps;
        route["traffic"] = Json::array({Json{{"start_m", std::lround(jamStart->first)},
                                             {"end_m", std::lround(jamEnd->first)},
                                             {"start_s", std::lround(jamStart->second)},
                                             {"end_s", std::lround(jamEnd->second)},
                                             {"level", "jam"},
                                             {"speed_kmh", 5},
                                             {"delay_s", std::lround(jamEnd->second - jamStart->second - normalS)}}});
        route["traffic_delay_s"] = std::lround(jamEnd->second - jamStart->second - normalS);
    }
    route["polyline"] = polyline;
    route["actions"] = actions;
    route["speed_limits"] = limits;
    route["legs"] = legs;
    Json works = Json::array();
    for (const Works &w : roadWorks) {
        const auto from = alongAt.find(m_motorway[std::size_t(index(w.fromM))]);
        const auto to = alongAt.find(m_motorway[std::size_t(index(w.toM))]);
        // Only the two end vertices decide. Works are left out when the route begins or ends
        // inside them, or when it passes their end before their start, as it does towards Ayton.
        if (from == alongAt.end() || to == alongAt.end() || to->second <= from->second)
            continue;
        Json item{{"start_m", std::lround(from->second)}, {"end_m", std::lround(to->second)}, {"kind", w.kind}};
        if (!w.title.empty())
            item["title"] = w.title;
        if (!w.until.empty())
            item["until"] = w.until;
        works.push_back(item);
    }
    if (!works.empty())
        route["road_works"] = works;
    return route;
}

nav::Point FakeRouter::onMotorway(double alongM) const { return mapgen::demoRoads().onMotorway(alongM); }

namespace {
// The along-distance of `p` on the window's [lat, lng, along] rows, when it lies within 30 m of them.
std::optional<double> alongOn(const Json &rows, nav::Point p)
{
    std::optional<double> best;
    // Both the limit and the best distance so far, so the nearest segment wins, and the first one
    // on a tie.
    double bestM = 30;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const nav::Point a{rows[i - 1][0].get<double>(), rows[i - 1][1].get<double>()};
        const nav::Point b{rows[i][0].get<double>(), rows[i][1].get<double>()};
        // Plane projection on a small patch: good to a metre over the demo's distances.
        const double kx = std::cos(a.lat * kRad);
        // A degree of longitude is shorter than one of latitude by the cosine of the latitude,
        // half as long at 60 degrees. Without the factor the foot of the perpendicular would be
        // misplaced.
        const double ax = (b.lng - a.lng) * kx, ay = b.lat - a.lat;
        const double px = (p.lng - a.lng) * kx, py = p.lat - a.lat;
        const double len2 = ax * ax + ay * ay;
        // The clamp keeps the foot between a and b; two equal rows would divide by zero, so they
        // give 0.
        const double t = len2 > 0 ? std::clamp((px * ax + py * ay) / len2, 0.0, 1.0) : 0.0;
        const nav::Point q = nav::lerp(a, b, t);
        const double off = metresBetween(p, q);
        if (off < bestM) {
            bestM = off;
            const double fromA = rows[i - 1][2].get<double>(), toB = rows[i][2].get<double>();
            // Interpolates on the client's scale: a quarter of the way between rows at 1000 and
            // 1200 is 1050.
            best = fromA + (toB - fromA) * t;
        }
    }
    return best;
}

// Takes either an object with "points" or the bare array of rows. The pointer refers into `body`
// and is valid only as long as it; null makes the callers answer with empty lists.
const Json *rowsOf(const Json &body)
{
    const Json *rows = json::optArray(body, "points");
    return rows ? rows : (body.is_array() ? &body : nullptr);
}
} // namespace

// Cameras come in the order of the roadside table and are not sorted by along_m. One without a
// limit has no "maxspeed" at all.
Json FakeRouter::camerasAlong(const Json &body) const
{
    Json cameras = Json::array(), sections = Json::array();
    const Json *rows = rowsOf(body);
    if (!rows)
        return Json{{"cameras", cameras}, {"sections", sections}};
    for (const mapgen::DemoRoadside &place : mapgen::demoRoadside()) {
        const std::string_view kind = place.kind;
        if (kind != "speed_camera" && kind != "red_light_camera")
            continue;
        if (const auto along = alongOn(*rows, mapgen::placeOf(place))) {
            Json camera{{"kind", kind == "speed_camera" ? "speed" : "red_light"}, {"along_m", std::lround(*along)}};
            if (place.maxspeed > 0)
                camera["maxspeed"] = place.maxspeed;
            cameras.push_back(camera);
        }
    }
    // Both ends must lie on the window: one that stops at 16 km shows no section, rather than a
    // shortened one.
    const auto from = alongOn(*rows, onMotorway(14'000)), to = alongOn(*rows, onMotorway(17'000));
    if (from && to)
        sections.push_back(Json{{"start_m", std::lround(*from)}, {"end_m", std::lround(*to)},
                                {"length_m", std::lround(*to - *from)}, {"road", "A1"}, {"maxspeed", 80}});
    return Json{{"cameras", cameras}, {"sections", sections}};
}

Json FakeRouter::overtakingAlong(const Json &body) const
{
    Json zones = Json::array();
    const Json *rows = rowsOf(body);
    if (!rows)
        return Json{{"zones", zones}};
    struct Zone {
        double fromM, toM;
        bool hgv;
        std::optional<double> minWeightT;
    };
    // As with the average-speed section, a zone cut off by the window is left out and not clipped.
    for (const Zone &z : {Zone{2000, 4000, true, std::nullopt}, Zone{8000, 9000, false, 7.5}}) {
        const auto from = alongOn(*rows, onMotorway(z.fromM)), to = alongOn(*rows, onMotorway(z.toM));
        if (!from || !to)
            continue;
        Json zone{{"from_m", std::lround(*from)}, {"to_m", std::lround(*to)}, {"hgv", z.hgv}};
        if (z.minWeightT)
            zone["min_weight_t"] = *z.minWeightT;
        if (z.hgv) { // the trucks' ban holds by day
            zone["when"] = "6–22 ч";
            zone["times"] = Json::array({Json{{"from", "06:00"}, {"to", "22:00"}}});
        }
        zones.push_back(zone);
    }
    return Json{{"zones", zones}};
}

Json FakeRouter::stopJson(const mapgen::DemoRoadside &place)
{
    const nav::Point p = mapgen::placeOf(place);
    return Json{{"id", place.id}, {"name", place.nameBg}, {"kind", place.kind}, {"lat", p.lat}, {"lng", p.lng}};
}

// Does not depend on the request: the same two stops are returned for every window, without a
// distance along it.
Json FakeRouter::stopsAlong() const
{
    Json parking = stopJson(mapgen::demoRoadside("s10")), rest = stopJson(mapgen::demoRoadside("s16"));
    rest["fuel"] = true;
    rest["food"] = true;
    return Json::array({parking, rest});
}

Json FakeRouter::lanesAt(nav::Point p) const
{
    // A straight-line distance, so the lanes are also given up to 400 m past the start of the slip
    // road. Elsewhere the value is null, not an empty list.
    if (metresBetween(p, onMotorway(kSlipFromM)) > 400)
        return Json{{"lanes", nullptr}};
    return Json{{"lanes", Json::array({Json::array({"through"}), Json::array({"through"}),
                                       Json::array({"through", "slight_right"})})}};
}

// A body that does not parse becomes null and gets empty lists with status 200. The handlers hold
// this router by pointer, as the route handler does.
void FakeRouter::installRoadside(FakeServer &server) const
{
    server.on("POST", "/v1/maps/cameras-along",
              [this](const RecordedRequest &r) { return Reply::json(camerasAlong(r.json().value_or(Json()))); });
    server.on("POST", "/v1/maps/overtaking-along",
              [this](const RecordedRequest &r) { return Reply::json(overtakingAlong(r.json().value_or(Json()))); });
    server.on("POST", "/v1/maps/stops-along", [this](const RecordedRequest &) { return Reply::json(stopsAlong()); });
    server.on("GET", "/v1/maps/lanes", [this](const RecordedRequest &r) {
        const QUrlQuery q = r.queryItems();
        return Reply::json(lanesAt({q.queryItemValue(QStringLiteral("lat")).toDouble(),
                                    q.queryItemValue(QStringLiteral("lng")).toDouble()}));
    });
}

} // namespace corvane::fakes
