#pragma once

#include "core/json.h"
#include "demo_roads.h"
#include "fake_server.h"
#include "nav/geo.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::fakes {

// The company server's truck router in tests and the demo: answers "/v1/maps/route" in the
// server's format from a small road graph, with scripted delays and failures.
//
// The graph: the demo's roads of the test country (mapgen::DemoRoads): a 20 km motorway from the
// town of Ayton (its start) to Beeford (its end), two-way; a one-way slip road that leaves it at
// 5 km, runs 60 m beside it and comes back at 6.5 km; and at 12 km a one-way road leading away
// for 3 km, which turns and comes back on a carriageway 40 m beside itself to the same junction.
// Routes run vertex to vertex (about 20 m apart) from the vertex nearest to each requested point,
// by the least time.
class FakeRouter {
public:
    // The drives the tests and the demo replay: the motorway all the way, through the slip road,
    // or round the road leading away.
    enum class Way { motorway, slipRoad, roadAway };

    static constexpr double kMotorwayM = mapgen::DemoRoads::kMotorwayM;
    static constexpr double kSlipFromM = mapgen::DemoRoads::kSlipFromM;
    static constexpr double kSlipToM = mapgen::DemoRoads::kSlipToM;
    static constexpr double kAwayAtM = mapgen::DemoRoads::kAwayAtM;

    // The graph alone, for drawing drives.
    FakeRouter();
    // Installs the route answer on `server` (answers queued by failNext/delayNext go first).
    explicit FakeRouter(FakeServer &server);

    // The answer to one route request, scripted or computed.
    Reply reply(const RecordedRequest &request);

    nav::Point ayton() const;
    nav::Point beeford() const;
    const std::vector<nav::Point> &motorway() const;
    // The line a vehicle drives along the given way from Ayton to Beeford.
    std::vector<nav::Point> drive(Way way) const;

    // The route reply for a request body ({"points": [...], "alternatives"?, ...}).
    Json answer(const Json &body) const;

    // The next route request gets `reply` instead (in order of calls).
    void failNext(Reply reply) { m_scripted.push_back(std::move(reply)); }
    // The next route answer comes after `delay` on the server's clock.
    void delayNext(Millis delay) { m_delays.push_back(delay); }
    // The profile parts the server says it assumed ("weight", "height"...): a truck profile note.
    QStringList assumed;
    // Traffic delay of the alternative, in seconds.
    int alternativeTrafficDelayS = 0;
    // A jam on the motorway beside the slip road (5 .. 6.5 km): its delay in seconds on the routes
    // that drive that stretch; 0 for none. The slip road then is the faster way.
    int jamDelayS = 0;
    // Road works on the motorway, by metres from Ayton, on every route that drives over them.
    struct Works {
        double fromM = 0;
        double toM = 0;
        std::string kind;  // "construction", "laneRestriction", "roadClosure"
        std::string title; // empty for none
        std::string until; // local ISO date and time; empty for none
    };
    std::vector<Works> roadWorks;
    // Changes every computed answer before it is sent (the request body, the answer).
    std::function<void(const Json &, Json &)> reshape;

    // The roadside of the motorway, by metres from Ayton: speed cameras at 3 km (90) and 9 km (80)
    // and a red-light camera at 11.8 km, an average-speed section from 14 to 17 km, a no-overtaking
    // ban for trucks from 2 to 4 km (6 to 22 h) and one above 7.5 t from 8 to 9 km, road stops at
    // 10 and 16 km, and three lanes before the slip road, the right one leading onto it. Answers
    // the along-route and lane requests on `server`. (The motorway's limits change at 1, 4, 7 and
    // 13 km: 80, 100, 90, 100, 80.)
    void installRoadside(FakeServer &server) const;
    // The answers themselves: the objects that lie on the window of [lat, lng, along] rows.
    Json camerasAlong(const Json &points) const;
    Json overtakingAlong(const Json &points) const;
    Json stopsAlong() const;
    // A road stop of the demo's roadside in the answer's form: id, name, kind and place.
    static Json stopJson(const mapgen::DemoRoadside &place);
    // The lanes before the slip road when `p` is within 400 m of its start; none elsewhere.
    Json lanesAt(nav::Point p) const;
    // The motorway's point `alongM` metres from Ayton.
    nav::Point onMotorway(double alongM) const;

private:
    struct Edge {
        int to;
        double metres;
        double seconds;
        int road;
    };
    struct Road {
        double speedMps;
        int limitKmh;
    };
    struct Path {
        std::vector<int> vertices;
        std::vector<int> roads; // road of each step
    };

    int addVertex(nav::Point p);
    void addRoad(const std::vector<int> &vertices, int road, bool twoWay);
    int nearest(nav::Point p) const;
    std::optional<Path> shortest(int from, int to, const std::vector<std::pair<int, int>> &banned = {}) const;
    Json routeJson(const std::vector<nav::Point> &points, bool alternative) const;

    std::vector<nav::Point> m_vertices;
    std::vector<std::vector<Edge>> m_edges;
    std::vector<Road> m_roads;
    std::vector<int> m_motorway, m_slip, m_awayOut, m_awayBack;
    std::vector<nav::Point> m_motorwayLine;
    std::deque<Reply> m_scripted;
    std::deque<Millis> m_delays;
};

} // namespace corvane::fakes
