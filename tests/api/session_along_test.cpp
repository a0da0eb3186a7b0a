// The along-route loaders of the navigation code driven through a real session.
#include "session_test_kit.h"

#include "location/distance.h"
#include "nav/cameras.h"
#include "nav/road_stops.h"
#include "parking/parking_info.h"

using namespace corvane;
using test::SessionFixture;
using fakes::Reply;

namespace {

// 20 km due east from (45, 10), a vertex every 0.001° of longitude (about 79 m).
nav::RoutePtr eastRoute()
{
    nav::RouteDraft d;
    // The inclusive bound gives 255 vertices, the last at 10.254, the same longitude the length
    // below is measured to.
    for (int i = 0; i <= 254; ++i)
        d.polyline.push_back({45.0, 10.0 + i * 0.001});
    // Rounded to whole metres; the camera test compares loadedTo() with this exact value.
    d.distanceM = int(std::lround(distanceM(45, 10, 45, 10.254)));
    return nav::RouteData::build(std::move(d));
}

} // namespace

TEST_F(SessionFixture, CamerasAheadLoadThroughTheSession)
{
    startReady();
    server.on("POST", "/v1/maps/cameras-along",
              Reply::json(Json::parse(R"({"cameras": [{"along_m": 5000, "maxspeed": 90}],
                                          "sections": [{"start_m": 8000, "end_m": 12000, "maxspeed": 100}]})")));
    // The loader knows only a callable, not the session. The lambda holds a raw pointer, so the
    // fixture's session must outlive the loader.
    nav::CamerasAhead ahead([s = session.get()](Json points) { return s->camerasAlong(std::move(points)); },
                            eastRoute(), sandbox.clock);
    EXPECT_TRUE(test::run(ahead.update(0)));
    const Json body = onlyBody("POST", "/v1/maps/cameras-along");
    EXPECT_GE(body["points"].size(), 2u);
    // Camera rows carry three numbers per point, whereas the stops request below sends two.
    EXPECT_EQ(body["points"][0].size(), 3u);
    ASSERT_EQ(ahead.cameras().size(), 1u);
    EXPECT_EQ(ahead.cameras()[0].maxspeed, 90);
    ASSERT_EQ(ahead.sections().size(), 1u);
    // One update from metre 0 already covers the route to its end, so the 20 km fit in a single
    // window.
    EXPECT_EQ(ahead.loadedTo(), ahead.route()->distanceM);
}

TEST_F(SessionFixture, RoadStopsLoadThroughTheSessionPastAMalformedEntry)
{
    startReady();
    // The name of p2 is the number 3. It sits between two good entries to show that a bad one does
    // not stop those after it.
    server.on("POST", "/v1/maps/stops-along", Reply::json(Json::parse(R"([
        {"id": "p1", "name": "Паркинг", "kind": "truck_parking", "lat": 44.9999, "lng": 10.05},
        {"id": "p2", "name": 3, "kind": "fuel_station", "lat": 44.9999, "lng": 10.1},
        {"id": "p3", "name": "Бензин", "kind": "fuel_station", "lat": 44.9999, "lng": 10.2}])")));
    nav::RoadStopsAhead ahead([s = session.get()](Json points) { return s->stopsAlong(std::move(points), false); },
                              eastRoute());
    int chunks = 0;
    // The callback runs once per loaded chunk, and this route needs just one.
    test::run(ahead.loadAll([&] { ++chunks; }, 0));
    EXPECT_EQ(chunks, 1);
    EXPECT_EQ(onlyBody("POST", "/v1/maps/stops-along")["points"][0].size(), 2u);
    // The entry whose name is not a text is kept as a stop without a name; the parking cache leaves it out.
    ASSERT_EQ(ahead.stops().size(), 3u);
    EXPECT_EQ(ahead.stops()[2].id, "p3");
    // Nothing here fills the parking cache directly: stopsAlong does it while the loader fetches,
    // which is why the lookups work after loadAll.
    EXPECT_TRUE(parking::ParkingInfo::forStop("p1"));
    EXPECT_FALSE(parking::ParkingInfo::forStop("p2"));
    EXPECT_TRUE(parking::ParkingInfo::forStop("p3"));
}
