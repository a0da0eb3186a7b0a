/*
 * These tests run the session's map, parking, position and tacho calls against a fake server and
 * check both the request sent and the value or error that comes back. A test registers replies,
 * makes the call and then inspects the recorded requests, which pile up until clearRequests(). The
 * vehicle reply has to be registered before startReady(), because the ids in later requests come
 * from the assignment loaded there. Expected bodies are mostly compared as text, which also fixes
 * key order and number format. The parking cache is one shared instance, so the test that relies
 * on its content resets it before and after.
 */
#include "session_test_kit.h"

#include "api/session_error.h"
#include "parking/parking_cache.h"

using namespace corvane;
using test::SessionFixture;
using fakes::Reply;
using namespace std::chrono_literals;

namespace {
// Rows of latitude, longitude and metres along the route. The whole numbers are integers on
// purpose: most calls pass them on as 0 and 1500, the driving ban call turns them into reals.
const Json twoPoints = Json::parse("[[42.1, 23.3, 0], [42.2, 23.4, 1500]]");
}

TEST_F(SessionFixture, RouteBodyCarriesTheBoardingAndOnlyWantedOptions)
{
    // Vehicle 7 with trailer 9; both ids must show up in the route bodies below.
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7, 9)}}));
    startReady();
    server.on("POST", "/v1/maps/route", Reply::json(Json{{"distance_m", 1000}}));
    RouteOptions start;
    start.alternatives = 2;
    // The via point has to land between start and destination in the points list.
    start.vias = {{42.5, 24.25}};
    const Json route = test::run(session->routeTo({42.1, 23.3}, {43.2, 27.9}, 90.5, "start", start));
    EXPECT_EQ(route["distance_m"], 1000);
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/maps/route")),
              R"({"points":[{"lat":42.1,"lng":23.3},{"lat":42.5,"lng":24.25},{"lat":43.2,"lng":27.9}],)"
              R"("vehicle_id":7,"trailer_id":9,"navigation":true,"alternatives":2,"heading":90.5,"purpose":"start"})");

    // Drops the first route request so that onlyBody finds just the reroute.
    server.clearRequests();
    RouteOptions reroute;
    // Only the end heading is set. The absent heading and the unset alternatives must leave no key
    // at all, not a null or a zero.
    reroute.endHeading = 270;
    test::run(session->routeTo({1, 2}, {3, 4}, std::nullopt, "reroute", reroute));
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/maps/route")),
              R"({"points":[{"lat":1,"lng":2},{"lat":3,"lng":4}],"vehicle_id":7,"trailer_id":9,)"
              R"("navigation":true,"end_heading":270,"purpose":"reroute"})");
}

TEST_F(SessionFixture, RouteWithoutVehicleSendsNoIdsButNavigation)
{
    startReady();
    server.on("POST", "/v1/maps/route", Reply::json(Json::object()));
    RouteOptions one;
    one.alternatives = 1;
    // A heading of 0.0 is a real direction, due north, so it is sent as "heading":0, whereas
    // std::nullopt drops the key.
    test::run(session->routeTo({1, 2}, {3, 4}, 0.0, "ahead", one));
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/maps/route")),
              R"({"points":[{"lat":1,"lng":2},{"lat":3,"lng":4}],"navigation":true,"alternatives":1,)"
              R"("heading":0,"purpose":"ahead"})");
}

TEST_F(SessionFixture, RouteWithoutAnswerFailsWithNoConnection)
{
    startReady();
    // An empty success has no route to give back, so it is reported as an ApiException with status
    // 0, the same as a lost connection.
    server.on("POST", "/v1/maps/route", Reply::empty());
    try {
        test::run(session->routeTo({1, 2}, {3, 4}, std::nullopt, "detour"));
        FAIL() << "a missing route passed";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 0);
        EXPECT_EQ(e.message(), "Няма връзка със сървъра");
    }
    // The camera call needs an object; a bare array is refused even though it is valid JSON.
    server.on("POST", "/v1/maps/cameras-along", Reply::json(Json::array()));
    EXPECT_THROW(test::run(session->camerasAlong(twoPoints)), ApiException);
}

TEST_F(SessionFixture, TimeOutsOfTheLongMapCalls)
{
    startReady();
    // The call is kept as a function, so its task is created inside the loop, after the stalling
    // reply is in place.
    struct Case {
        const char *path;
        std::chrono::seconds limit;
        std::function<QCoro::Task<Json>()> call;
    } cases[] = {
        {"/v1/maps/route", 75s, [&] { return session->routeTo({1, 2}, {3, 4}, std::nullopt, "start"); }},
        {"/v1/maps/cameras-along", 40s, [&] { return session->camerasAlong(twoPoints); }},
        {"/v1/maps/overtaking-along", 55s, [&] { return session->overtakingAlong(twoPoints); }},
        {"/v1/maps/stops-along", 30s, [&] { return session->stopsAlong(twoPoints, false); }},
        {"/v1/maps/bans-along", 40s, [&] { return session->bansAlong(twoPoints); }},
    };
    for (auto &c : cases) {
        server.on("POST", c.path, Reply::stall());
        server.clearRequests();
        // Started without waiting for the result, since the reply never comes and the test itself
        // must move the clock.
        auto outcome = test::start(c.call());
        // The clock may move only once the request is out; advancing sooner could miss the start
        // of the time limit.
        ASSERT_TRUE(server.waitForRequests(1)) << c.path;
        // Stops 100 ms short, at 74.9 s for the 75 s route call, where the call must still be
        // pending. The second step reaches the limit exactly.
        sandbox.clock.advance(c.limit - 100ms);
        ASSERT_TRUE(loopbackCaughtUp()) << c.path; // the stalled call is all that is on the wire
        // Lets a timeout that fired too early be delivered, so that the check below would see it.
        QCoreApplication::processEvents();
        EXPECT_FALSE(outcome->done) << c.path;
        sandbox.clock.advance(100ms);
        auto done = test::finish(outcome);
        ASSERT_TRUE(done.error) << c.path;
        // A timeout arrives as ApiError with a reason, not as the ApiException used for unusable
        // answers.
        auto failure = done.errorAs<ApiError>();
        ASSERT_TRUE(failure) << c.path;
        EXPECT_EQ(failure->reason(), ApiFailure::TimedOut) << c.path;
    }
}

TEST_F(SessionFixture, AlongWindowCallsAndTheirEmptyAnswers)
{
    startReady();
    // An object with an empty camera list is a valid answer and is returned unchanged.
    server.on("POST", "/v1/maps/cameras-along", Reply::json(Json{{"cameras", Json::array()}}));
    EXPECT_EQ(test::run(session->camerasAlong(twoPoints)), (Json{{"cameras", Json::array()}}));
    EXPECT_EQ(onlyBody("POST", "/v1/maps/cameras-along"), (Json{{"points", twoPoints}}));

    // The 5 is no zone object and is filtered out, leaving two of the three entries.
    server.on("POST", "/v1/maps/overtaking-along",
              Reply::json(Json{{"zones", Json::array({Json{{"from_m", 1}}, 5, Json{{"from_m", 2}}})}}));
    EXPECT_EQ(test::run(session->overtakingAlong(twoPoints)).size(), 2u);
    EXPECT_EQ(onlyBody("POST", "/v1/maps/overtaking-along"), (Json{{"points", twoPoints}}));
    // For overtaking zones an empty answer means no zones, so the caller gets an empty array and
    // no exception.
    server.on("POST", "/v1/maps/overtaking-along", Reply::empty());
    EXPECT_EQ(test::run(session->overtakingAlong(twoPoints)), Json::array());
}

TEST_F(SessionFixture, StopsAlongSendsVehicleKindAndRemembersParkings)
{
    startReady();
    // Clears what earlier tests may have left, so that the lookups below can only succeed through
    // this call.
    parking::ParkingCache::instance().reset();
    // The id is a number here but is looked up as the text "501". The second entry has no id, yet
    // it still reaches the caller.
    server.on("POST", "/v1/maps/stops-along", Reply::json(Json::parse(R"([
        {"id": 501, "parking_id": 12, "name": "Паркинг", "data_by": ["op"]},
        {"name": "без номер"}])")));
    // The flag selects the vehicle kind: true sends "car", false sends "truck", as the later call
    // shows.
    const Json stops = test::run(session->stopsAlong(twoPoints, true));
    EXPECT_EQ(stops.size(), 2u);
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/maps/stops-along")),
              R"({"points":[[42.1,23.3,0],[42.2,23.4,1500]],"vehicle":"car"})");
    ASSERT_TRUE(parking::ParkingInfo::forStop("501"));
    EXPECT_EQ(parking::ParkingInfo::forStop("501")->parkingId, 12);
    ASSERT_TRUE(parking::ParkingInfo::occupancyFetcher());

    // The installed fetcher asks this session's occupancy call.
    server.clearRequests();
    // JSON keys are text, so "12" has to be turned back into the integer 12 the fetcher was asked
    // for.
    server.on("GET", "/v1/maps/parkings/occupancy",
              Reply::json(Json{{"occupancy", {{"12", {{"status", "free"}, {"free", 3}, {"at", "2025-01-01T00:00:00Z"}}}}}}));
    const auto answer = test::run(parking::ParkingInfo::occupancyFetcher()({12}));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer.at(12)->free, 3);

    server.clearRequests();
    test::run(session->stopsAlong(twoPoints, false));
    EXPECT_EQ(onlyBody("POST", "/v1/maps/stops-along")["vehicle"], "truck");
    // No stops is a normal result here too, unlike the route call, which throws on an empty
    // answer.
    server.on("POST", "/v1/maps/stops-along", Reply::empty());
    EXPECT_EQ(test::run(session->stopsAlong(twoPoints, false)), Json::array());
    parking::ParkingCache::instance().reset();
}

TEST_F(SessionFixture, QueryCallsWriteTheirNumbersAsAgreed)
{
    startReady();
    server.on("GET", "/v1/maps/lanes", Reply::json(Json{{"lanes", {{"left"}, {"straight", "right"}}}}));
    // A bearing of -0.4 rounds to zero and must be written "0", not "-0". Coordinates get six
    // fixed decimals in this call.
    const auto lanes = test::run(session->lanes(-0.4, 42.1, 23.25));
    ASSERT_TRUE(lanes);
    EXPECT_EQ(lanes->size(), 2u);
    EXPECT_EQ((*lanes)[1], QStringList({"straight", "right"}));
    EXPECT_EQ(server.requestsTo("GET", "/v1/maps/lanes").front().query, "lat=42.100000&lng=23.250000&bearing=0");

    server.on("GET", "/v1/maps/geocode", Reply::json(Json{{"items", Json::array({Json{{"label", "Русе"}}})}}));
    // The query mixes scripts: each Cyrillic letter becomes two escaped UTF-8 bytes, Latin letters
    // stay and the space turns into a plus. The whole number 42.0 keeps its decimal.
    EXPECT_EQ(test::run(session->geocode("Руse center", 42.0, 23.5)).size(), 1u);
    EXPECT_EQ(server.requestsTo("GET", "/v1/maps/geocode").front().query,
              "q=%D0%A0%D1%83se+center&lat=42.0&lng=23.5");
    // Without a position no lat or lng is sent. The ampersand must be escaped, or "B" would be
    // read as a separate parameter.
    test::run(session->geocode("A&B"));
    EXPECT_EQ(server.requestsTo("GET", "/v1/maps/geocode").back().query, "q=A%26B");

    server.on("GET", "/v1/maps/reverse", Reply::json(Json{{"place", {{"label", "бул. България 1"}}}}));
    // Coordinates are written short here, with at least one decimal: 42.6977 and 23.0, not the six
    // decimals of the lanes call.
    EXPECT_EQ(test::run(session->reverse(42.6977, 23.0)), QString("бул. България 1"));
    EXPECT_EQ(server.requestsTo("GET", "/v1/maps/reverse").front().query, "lat=42.6977&lng=23.0");

    // An answer without the "lanes" key gives no value rather than an empty list, so callers can
    // tell the two apart.
    server.on("GET", "/v1/maps/lanes", Reply::json(Json{{"other", 1}}));
    EXPECT_EQ(test::run(session->lanes(10, 1, 2)), std::nullopt);
    server.on("GET", "/v1/maps/reverse", Reply::empty());
    EXPECT_EQ(test::run(session->reverse(1, 2)), std::nullopt);
    server.on("GET", "/v1/maps/geocode", Reply::empty());
    EXPECT_EQ(test::run(session->geocode("x")), Json::array());
}

TEST_F(SessionFixture, ParkingOccupancyKeepsIntegerKeysOnly)
{
    startReady();
    // Three kinds of entry: a valid one, one whose key is no integer, and one whose status is not
    // accepted.
    server.on("GET", "/v1/maps/parkings/occupancy", Reply::json(Json::parse(R"({"occupancy": {
        "12": {"status": "almost_full", "at": "2025-01-01T00:00:00Z"},
        "x": {"status": "free", "at": "2025-01-01T00:00:00Z"},
        "14": {"status": "unknown", "at": "2025-01-01T00:00:00Z"}}})")));
    // Parking 15 is asked for but not answered, so it gets no entry at all. That differs from 14,
    // which is present without a value. With "x" dropped, two entries remain.
    const auto map = test::run(session->parkingOccupancy({12, 14, 15}));
    EXPECT_EQ(server.requestsTo("GET", "/v1/maps/parkings/occupancy").front().query, "ids=12,14,15");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(12)->status, "almost_full");
    EXPECT_EQ(map.at(14), std::nullopt); // known parking, no valid occupancy: clears it

    server.on("GET", "/v1/maps/parkings/occupancy", Reply::empty());
    EXPECT_TRUE(test::run(session->parkingOccupancy({12})).empty());
}

TEST_F(SessionFixture, MapConfigLoadsAndFailuresChangeNothing)
{
    startReady();
    ASSERT_TRUE(session->mapConfig());
    // A failed reload is swallowed and the configuration loaded during startReady() stays in use,
    // so routing remains possible.
    server.on("GET", "/v1/maps/config", Reply::json(Json{{"message", "down"}}, 500));
    EXPECT_NO_THROW(test::run(session->loadMapConfig()));
    EXPECT_TRUE(session->canRoute());
    // A successful status with the wrong shape must not replace the good configuration either.
    server.on("GET", "/v1/maps/config", Reply::json(Json::array()));
    test::run(session->loadMapConfig());
    EXPECT_TRUE(session->canRoute());
}

TEST_F(SessionFixture, PositionsUploadWithTheBoardedVehicle)
{
    // This assignment has no trailer, and the upload body carries only the vehicle id.
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7)}}));
    startReady();
    server.on("POST", "/v1/positions", Reply::empty());
    const Json fixes = Json::array({Json{{"lat", 42.1}, {"lng", 23.3}, {"source", "phone"}}});
    test::run(session->uploadPositions(fixes));
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/positions")),
              R"({"vehicle_id":7,"positions":[{"lat":42.1,"lng":23.3,"source":"phone"}]})");

    // Unlike the map configuration, a failed upload must reach the caller, which otherwise could
    // not know that the positions were not taken.
    server.on("POST", "/v1/positions", Reply::json(Json{{"message", "down"}}, 500));
    EXPECT_THROW(test::run(session->uploadPositions(fixes)), ApiException);
}

TEST_F(SessionFixture, TachoRowsGoInAtMostTwoRequests)
{
    startReady();
    server.on("POST", "/v1/tacho/snapshots", Reply::empty());
    // A 404 from the events endpoint is tolerated: the upload below finishes without throwing.
    server.on("POST", "/v1/tacho/link-events", Reply::json(Json{{"message", "Not found"}}, 404));
    // A row with an "event" key goes to the events endpoint, where that key is renamed to "kind";
    // other rows are sent as snapshots.
    const Json events = Json::parse(R"([{"at": "t1", "event": "connected", "tachograph": "DTCO"}])");
    test::run(session->uploadTachoSnapshots(events));
    // With no snapshot rows the snapshot request is left out, not sent with an empty list.
    EXPECT_EQ(server.count("POST", "/v1/tacho/snapshots"), 0);
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/tacho/link-events")),
              R"({"events":[{"at":"t1","kind":"connected","tachograph":"DTCO"}]})");

    server.clearRequests();
    const Json snapshots = Json::parse(R"([{"at": "t2", "drive_left": 120}])");
    test::run(session->uploadTachoSnapshots(snapshots));
    // Counts requests to every path, so an empty events post would be noticed too.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/tacho/snapshots")), R"({"snapshots":[{"at":"t2","drive_left":120}]})");

    // A failed snapshot post ends the call before the events; other event failures reach the caller.
    server.clearRequests();
    // One row of each kind, so this upload needs both requests, snapshots first.
    Json both = snapshots;
    both.push_back(events[0]);
    server.on("POST", "/v1/tacho/snapshots", Reply::json(Json{{"message", "down"}}, 500));
    EXPECT_THROW(test::run(session->uploadTachoSnapshots(both)), ApiException);
    EXPECT_EQ(server.count("POST", "/v1/tacho/link-events"), 0);
    // Snapshots now succeed, so the exception can only come from the events post. A 500 there is
    // passed on, while the 404 above was not.
    server.on("POST", "/v1/tacho/snapshots", Reply::empty());
    server.on("POST", "/v1/tacho/link-events", Reply::json(Json{{"message", "down"}}, 500));
    EXPECT_THROW(test::run(session->uploadTachoSnapshots(both)), ApiException);
}

TEST_F(SessionFixture, MapUsageReport)
{
    startReady();
    server.on("POST", "/v1/me/map-usage", Reply::empty());
    test::run(session->reportMapUsage(120, 8));
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/me/map-usage")), R"({"tiles":120,"traffic_tiles":8})");
}

TEST_F(SessionFixture, UploadsBypassGuardSoSessionConditionsReachTheUploader)
{
    startReady();
    // The 401 makes the client try a refresh, and the 423 answer to that refresh surfaces as
    // PinRequired.
    server.on("POST", "/v1/me/map-usage", Reply::json(Json{{"message", "Unauthenticated."}}, 401));
    server.on("POST", "/v1/auth/refresh", Reply::json(Json{{"error", "pin_required"}}, 423));
    EXPECT_THROW(test::run(session->reportMapUsage(1, 0)), PinRequired);
    // The upload hands the condition to its caller and leaves the session state alone.
    EXPECT_EQ(session->state(), SessionState::ready);
}

TEST_F(SessionFixture, DrivingBanCallsCarryTheBoardingAndRefuseAnythingButAnObject)
{
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(5, 9)}}));
    startReady();
    server.on("GET", "/v1/maps/bans/map", Reply::json(Json{{"bans", Json::array()}}));
    // The day given is the first of the range; the request adds a fixed span of eight days.
    EXPECT_EQ(test::run(session->banMap(QDate(2025, 3, 7))), (Json{{"bans", Json::array()}}));
    const auto asked = server.requestsTo("GET", "/v1/maps/bans/map");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().path + "?" + QString::fromUtf8(asked.front().query),
              "/v1/maps/bans/map?date=2025-03-07&days=8&vehicle_id=5&trailer_id=9");

    // The rows go out as reals, whole numbers too.
    server.on("POST", "/v1/maps/bans-along", Reply::json(Json{{"bans", Json::array()}}));
    test::run(session->bansAlong(Json::parse("[[42.1, 23.3, 0, 0], [42.2, 23.4, 1500, 60]]")));
    // The text form matters here, since it tells 0.0 from 0 and 1500.0 from 1500.
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/maps/bans-along")),
              R"({"points":[[42.1,23.3,0.0,0.0],[42.2,23.4,1500.0,60.0]],"vehicle_id":5,"trailer_id":9})");

    server.on("GET", "/v1/maps/bans/borders", Reply::json(Json{{"countries", Json::array()}}));
    EXPECT_EQ(test::run(session->banBorders()), (Json{{"countries", Json::array()}}));

    // A list, an empty answer: no connection.
    const std::function<QCoro::Task<Json>()> calls[] = {
        [&] { return session->banBorders(); },
        [&] { return session->banMap(QDate(2025, 3, 7)); },
        [&] { return session->bansAlong(twoPoints); },
    };
    // Each call gets a different unusable answer: an array, an empty body and a bare number. All
    // three must end in the same error.
    server.on("GET", "/v1/maps/bans/borders", Reply::json(Json::array()));
    server.on("GET", "/v1/maps/bans/map", Reply::empty());
    server.on("POST", "/v1/maps/bans-along", Reply::json(Json(3)));
    for (const auto &call : calls) {
        try {
            test::run(call());
            ADD_FAILURE() << "an answer that is no object passed";
        } catch (const ApiException &e) {
            EXPECT_EQ(e.status(), 0);
            EXPECT_EQ(e.message(), "Няма връзка със сървъра");
        }
    }
}

TEST_F(SessionFixture, BanMapWithoutBoardingSendsNoIds)
{
    // No vehicle reply is registered, so there is no boarding to take ids from.
    startReady();
    // An object without any keys is still an object, so it is accepted where the array above was
    // refused.
    server.on("GET", "/v1/maps/bans/map", Reply::json(Json::object()));
    test::run(session->banMap(QDate(2026, 12, 1)));
    const auto asked = server.requestsTo("GET", "/v1/maps/bans/map");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().query, "date=2026-12-01&days=8");
}
