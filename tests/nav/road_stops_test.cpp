/*
 * Drives the store of stops along a route against a fake server. A load starts its request at once
 * and hands back a pending task. The test then answers or fails that request by hand, and runs the
 * task to get its result. An answer goes through projection onto the line, filtering by side and
 * distance, and merging, and ends up in the list that `stops()` and `ahead()` read. Routes run due
 * east, so right is south and vertex n lies about n × 100 m along.
 */
#include "fake_fetch.h"
#include "nav/road_stops.h"
#include "nav_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;
using namespace corvane::nav::navtest;

namespace {

// A route due east, 100 m between vertices, with the given speed limits.
RoutePtr eastRoute(int vertices, std::vector<SpeedLimit> limits = {})
{
    // The length is taken from the line itself, rounded to whole metres, so route metres and
    // geometric metres nearly agree: 501 vertices give about 50'000 m.
    RouteDraft d;
    d.polyline = straightLine(vertices, 100.0);
    d.distanceM = int(std::lround(streams::lengths(d.polyline).back()));
    d.speedLimits = std::move(limits);
    return RouteData::build(std::move(d));
}

// An entry whose place lies `rightM` to the right (south) of the route's vertex `vertex`.
Json entry(const RoutePtr &route, const char *id, int vertex, double rightM, const char *kind = nullptr)
{
    // The offset takes metres east, then metres north. Going south is therefore a negative north,
    // and a negative `rightM` puts the place on the left, across the oncoming lanes.
    const Point p = streams::offset(route->polyline[std::size_t(vertex)], 0, -rightM);
    Json e{{"id", id}, {"name", std::string("name ") + id}, {"lat", p.lat}, {"lng", p.lng}};
    if (kind)
        e["kind"] = kind;
    return e;
}

// The kind picks the label, and the fuel flag changes it only for truck parking in these cases. A
// rest area reads "+ гориво" even with the flag off. An unknown kind and a missing one both fall
// back to `restParking`, so a new kind from the server still shows up as a place to rest.
TEST(RoadStop, ReadsItsKindAndLabel)
{
    struct Case {
        const char *kind;
        bool fuel;
        StopKind expected;
        const char *label;
    };
    for (const Case &c : {
             Case{"truck_stop", false, StopKind::truckStop, "Аутохоф"},
             {"rest_area", false, StopKind::restArea, "Почивка + гориво"},
             {"truck_parking", true, StopKind::truckParking, "Паркинг + гориво"},
             {"truck_parking", false, StopKind::truckParking, "Паркинг за камиони"},
             {"fuel_station", true, StopKind::fuelStation, "Бензиностанция"},
             {"picnic", false, StopKind::restParking, "Място за почивка"},
             {nullptr, false, StopKind::restParking, "Място за почивка"},
         }) {
        Json j{{"id", "a"}, {"lat", 45}, {"lng", 10}, {"fuel", c.fuel}};
        if (c.kind)
            j["kind"] = c.kind;
        const RoadStop s = RoadStop::fromJson(j);
        EXPECT_EQ(s.kind, c.expected);
        EXPECT_EQ(s.kindLabel(), QString::fromUtf8(c.label));
    }
    // Loose values are tolerated outside the required fields: the number 17 becomes the text "17",
    // a null name becomes empty, and a fuel value that is not a boolean counts as false.
    const RoadStop s = RoadStop::fromJson(Json::parse(
        R"({"id": 17, "name": null, "lat": 45.5, "lng": 10.25, "food": true, "fuel": "yes", "address": "Път 1"})"));
    EXPECT_EQ(s.id, "17");
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.position, (Point{45.5, 10.25}));
    EXPECT_TRUE(s.food);
    EXPECT_FALSE(s.fuel);
    EXPECT_EQ(s.address, "Път 1");
    // The id and both coordinates are required. A missing one, or a latitude sent as text, throws
    // instead of yielding a stop at a made-up position.
    for (const char *bad : {R"({"lat": 1, "lng": 2})", R"({"id": "a", "lat": "1", "lng": 2})", R"({"id": "a", "lat": 1})"})
        EXPECT_THROW(RoadStop::fromJson(Json::parse(bad)), json::JsonError) << bad;
}

// Members are destroyed in reverse order, so the server goes before the sandbox. A store created
// inside a test goes before both, while the server behind its fetch still exists.
class RoadStops : public ::testing::Test {
protected:
    corvane::test::Sandbox sandbox;
    FakeFetch server;
};

TEST_F(RoadStops, LoadAllAsksForTheWholeRouteInOverlappingChunks)
{
    const RoutePtr route = eastRoute(10'001); // 1000 km
    RoadStopsAhead ahead(server.fetch(), route);
    int chunks = 0;
    // The first request is already out when this returns, which is why the loop below can read
    // `requests.back()` before any answer. The callback counts finished chunks, not requests.
    auto all = ahead.loadAll([&] { ++chunks; }, 0);
    std::vector<double> starts;
    while (ahead.busy()) {
        const Json &points = server.requests.back();
        EXPECT_LE(points.size(), 152u);
        // Where the chunk starts, measured back along the line.
        const Point first{points.front()[0].get<double>(), points.front()[1].get<double>()};
        // The search compares points exactly, so the first point of each request must be a vertex
        // of the route passed on without rounding. Its index then gives the start in route metres.
        const auto it = std::find(route->polyline.begin(), route->polyline.end(), first);
        ASSERT_NE(it, route->polyline.end());
        starts.push_back(route->cum()[std::size_t(it - route->polyline.begin())] * route->scale());
        // Answering also sends the next chunk's request before control returns. After the last
        // chunk nothing is in flight, `busy()` turns false and the loop ends.
        server.answer("[]");
    }
    corvane::test::run(std::move(all));
    EXPECT_EQ(chunks, 7);
    ASSERT_EQ(starts.size(), 7u);
    // A chunk covers 150 km and the next starts 148 km after it, so neighbours share 2 km. The
    // sixth starts at 740 km and reaches 890, so a seventh from 888 km is needed for 1000 km. The
    // tolerance is one vertex gap.
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i], 148'000.0 * double(i), 100) << i;
    // The last chunk would reach 1038 km, but the loaded distance stops at the route's end.
    EXPECT_EQ(ahead.loadedTo(), route->distanceM);

    // Complete: nothing more is asked.
    EXPECT_FALSE(corvane::test::run(ahead.update(990'000)));
    EXPECT_EQ(server.requests.size(), 7u);
}

TEST_F(RoadStops, UpdateTopsUpOnceTheVehicleComesNearAndStaysQuietWhileBusy)
{
    const RoutePtr route = eastRoute(3001); // 300 km
    RoadStopsAhead ahead(server.fetch(), route);
    // The task is kept and not yet run, so that the next call meets a request still in flight.
    // That call returns false and sends nothing.
    auto first = ahead.update(0);
    EXPECT_FALSE(corvane::test::run(ahead.update(0))); // one request at a time
    server.answer("[]");
    EXPECT_TRUE(corvane::test::run(std::move(first)));
    EXPECT_EQ(ahead.loadedTo(), 150'000);
    // More is asked for once 50 km or less of loaded road remain. At 99'999 m there are still
    // 50'001 m up to 150'000, at 100'000 m exactly 50'000. The count of two requests below shows
    // that neither refused call reached the server.
    EXPECT_FALSE(corvane::test::run(ahead.update(99'999)));
    auto next = ahead.update(100'000);
    ASSERT_EQ(server.requests.size(), 2u);
    server.fail(); // no waiting after a failure: the next update asks again
    EXPECT_FALSE(corvane::test::run(std::move(next)));
    // A failure leaves the loaded distance alone, so the same stretch is asked for again and no
    // gap is left in it.
    EXPECT_EQ(ahead.loadedTo(), 150'000);
    auto again = ahead.update(100'000);
    EXPECT_EQ(server.requests.size(), 3u);
    // A null body counts as a successful answer without places, unlike the failure above.
    server.answer("null");
    EXPECT_TRUE(corvane::test::run(std::move(again)));
}

TEST_F(RoadStops, PlacesKeepTheirSideAndMergeIntoOneStop)
{
    // 50 km, limited to 90 up to 20 km and to 80 beyond, unknown beyond 40 km.
    const RoutePtr route = eastRoute(501, {{0, 130}, {10'000, 90}, {20'000, 80}, {40'000, std::nullopt}});
    RoadStopsAhead ahead(server.fetch(), route);
    auto load = ahead.update(0);
    // Places count up to a limit between 390 and 410 m to the right. One on the left depends on
    // the speed limit where it lies: vertex 150 is at 15 km, under 90, and is dropped; vertex 250
    // is at 25 km, under 80, and stays. At 45 km the limit is unknown, and the place stays too.
    Json entries = Json::array({
        entry(route, "right", 50, 390),        // kept
        entry(route, "too far", 80, 410),      // dropped
        entry(route, "left fast", 150, -20),   // dropped at 90 km/h
        entry(route, "left slow", 250, -20),   // kept at 80 km/h
        entry(route, "left unknown", 450, -20),
        entry(route, "fuel", 300, 30, "fuel_station"),
        entry(route, "parking", 303, 30, "truck_parking"),
    });
    // Index 5 is the fuel station. The parking entry carries no fuel flag, so the flag on the
    // merged stop has to come from here.
    entries[5]["fuel"] = true;
    // One unreadable entry is skipped alone; the entries after it must still be read.
    entries.push_back(Json{{"id", "broken"}, {"lat", "x"}, {"lng", 1}});
    entries.push_back(entry(route, "after the broken one", 350, 0));
    entries.push_back(entry(route, "right", 380, 0)); // the same id again
    server.answer(entries);
    ASSERT_TRUE(corvane::test::run(std::move(load)));

    std::vector<QString> ids;
    for (const auto &s : ahead.stops())
        ids.push_back(s.id);
    // The order is by distance along the route, not by arrival: "after the broken one" at 35 km
    // comes before "left unknown" at 45 km. The second "right", at 38 km, is dropped because its
    // id is already taken.
    EXPECT_EQ(ids, (std::vector<QString>{"right", "left slow", "fuel", "after the broken one", "left unknown"}));
    // The two places lie 300 m apart, at 30 and 30.3 km. The merged stop takes its kind and name
    // from the parking, and its fuel and position from the station.
    const RoadStop &merged = ahead.stops()[2];
    EXPECT_EQ(merged.kind, StopKind::truckParking);
    EXPECT_EQ(merged.name, "name parking");
    EXPECT_TRUE(merged.fuel);
    EXPECT_EQ(merged.kindLabel(), "Паркинг + гориво");
    EXPECT_NEAR(merged.alongM, route->cum()[300] * route->scale(), 1);
    EXPECT_NEAR(ahead.stops()[0].alongM, route->cum()[50] * route->scale(), 1);

    // The same place met again in the overlap of the next chunk is not a second stop.
    RoadStopsAhead overlap(server.fetch(), route);
    overlap.place(Json::array({entry(route, "p", 100, 10, "truck_parking")}), 0, 15'000);
    overlap.place(Json::array({entry(route, "p", 100, 10, "truck_parking"), entry(route, "f", 102, 10, "fuel_station")}),
                  13'000, 28'000);
    ASSERT_EQ(overlap.stops().size(), 1u);
    EXPECT_EQ(overlap.stops()[0].kindLabel(), "Паркинг за камиони");
}

TEST_F(RoadStops, ProjectionSignsTheSideAndKeepsToTheChunk)
{
    const RoutePtr route = eastRoute(1001); // 100 km
    RoadStopsAhead ahead(server.fetch(), route);
    // No load is needed here, since projecting uses only the route. The place sits 50 m south of
    // the 20 km mark; a positive lateral distance means right, a negative one left.
    const Point south = streams::offset(route->polyline[200], 0, -50);
    const auto right = ahead.project(south, 0, 30'000);
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->alongM, route->cum()[200] * route->scale(), 1);
    EXPECT_NEAR(right->lateralM, 50, 1);
    EXPECT_NEAR(ahead.project(streams::offset(route->polyline[200], 0, 50), 0, 30'000)->lateralM, -50, 1);
    // Only segments within 500 m of the stretch are tried: from further on the place lies far off.
    EXPECT_GT(std::abs(ahead.project(south, 21'000, 30'000)->lateralM), 400);
    // From 20'400 m the margin reaches back to 19'900, so the segments that meet at 20 km are
    // tried. From 21'000 it reaches back only to 20'500, and the nearest segment is hundreds of
    // metres away.
    EXPECT_NEAR(ahead.project(south, 20'400, 30'000)->lateralM, 50, 1);
    EXPECT_FALSE(ahead.project(south, 101'000, 130'000)); // no segment at all
}

TEST_F(RoadStops, AheadAndRejoined)
{
    const RoutePtr route = eastRoute(501);
    RoadStopsAhead ahead(server.fetch(), route);
    auto load = ahead.update(0);
    server.answer(Json::array({entry(route, "a", 10, 0), entry(route, "b", 20, 0), entry(route, "c", 40, 0)}));
    ASSERT_TRUE(corvane::test::run(std::move(load)));
    const double a = ahead.stops()[0].alongM, b = ahead.stops()[1].alongM;

    const auto ids = [](const std::vector<RoadStop> &stops) {
        std::vector<QString> out;
        for (const auto &s : stops)
            out.push_back(s.id);
        return out;
    };
    // The stops lie at about 1, 2 and 4 km. One 100 m ahead is too close to offer, one 151 m ahead
    // is offered. The optional second argument caps how many are returned, nearest first.
    EXPECT_EQ(ids(ahead.ahead(a - 100)), (std::vector<QString>{"b", "c"})); // 100 m ahead is left out
    EXPECT_EQ(ids(ahead.ahead(a - 151)), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_EQ(ids(ahead.ahead(a - 151, 1)), (std::vector<QString>{"a"}));

    // Carries the stops past `b` over to a route whose distances are 300 m longer from there. The
    // stop at `b` itself is left out, and the loaded distance shifts with the stops, so the
    // stretch need not be asked for again.
    const auto spliced = ahead.rejoined(route, b, 300);
    EXPECT_EQ(spliced->loadedTo(), ahead.loadedTo() + 300);
    ASSERT_EQ(ids(spliced->stops()), (std::vector<QString>{"c"}));
    EXPECT_EQ(spliced->stops()[0].alongM, ahead.stops()[2].alongM + 300);
    // With nothing loaded there is nothing to shift: the result stays at -1 instead of becoming a
    // distance that would pass for loaded road.
    EXPECT_EQ(RoadStopsAhead(server.fetch(), route).rejoined(route, 0, 300)->loadedTo(), -1);
}

TEST_F(RoadStops, ALateAnswerNeverTouchesADroppedStore)
{
    const RoutePtr route = eastRoute(501);
    auto ahead = std::make_unique<RoadStopsAhead>(server.fetch(), route);
    int chunks = 0;
    auto all = ahead->loadAll([&] { ++chunks; }, 0);
    // Destroys the store while its request is in flight. The answer then resumes a task whose
    // store is gone: it must run to its end without touching the store or calling the callback.
    ahead.reset();
    server.answer(Json::array({entry(route, "a", 10, 0)}));
    corvane::test::run(std::move(all));
    EXPECT_EQ(chunks, 0);
}

} // namespace
