/*
 * Runs the parking calls against a scripted server and checks the query or body they send, the
 * value they read back and how a failure reaches the caller. Each test brings the session up with
 * startReady() before it scripts a reply per method and path; a later reply for the same path
 * takes the place of the earlier one. Most calls run to their end through test::run, while the
 * time limit test starts them and moves the sandbox clock by hand. Answers to reports also go into
 * the process-wide ParkingCache, which the tests read through ParkingInfo::forStop.
 */
#include "session_test_kit.h"

#include "parking/parking_api.h"
#include "parking/parking_cache.h"

using namespace corvane;
using namespace corvane::parking;
using test::SessionFixture;
using fakes::Reply;
using namespace std::chrono_literals;

namespace {

class ParkingCalls : public SessionFixture {
protected:
    // The cache is a singleton that outlives each test, so it is emptied on both sides: stops left
    // by an earlier test cannot satisfy a lookup here, and none leak into later ones.
    ParkingCalls() { ParkingCache::instance().reset(); }
    ~ParkingCalls() override { ParkingCache::instance().reset(); }

    // The amenities are given wifi first and no currency is set, so the expected body also shows
    // the fixed amenity order and the EUR default.
    static ParkingReport knownParking()
    {
        ParkingReport r;
        r.parkingId = 77;
        r.fee = true;
        r.price = 12.5;
        r.per = "day";
        r.amenities = {Amenity::wifi, Amenity::toilets};
        return r;
    }

    // Without this, a 401 on a call could be mended by a new token; with the refresh refused as
    // well, the session ends in needLogin.
    void refuseRefresh()
    {
        server.on("POST", "/v1/auth/refresh", Reply::json(Json{{"error", "device_revoked"}, {"message", "no"}}, 401));
    }
};

TEST_F(ParkingCalls, ReportSendsItsBodyAndAPublicAnswerReplacesTheCachedParking)
{
    startReady();
    // Stored before the change count is taken, so that only what the report itself announces
    // enters the difference checked below.
    ParkingInfo::remember(Json::parse(R"([{"id": "s9", "parking_id": 77, "name": "Стар", "fee": false}])"));
    const int changesBefore = ParkingCache::instance().count();
    server.on("POST", "/v1/maps/parkings/reports", Reply::json(Json::parse(R"({"public": true,
        "parking": {"id": "s9", "parking_id": 77, "name": "Нов", "fee": true, "pending": true}})")));

    const ReportAnswer answer = test::run(reportParking(*session, knownParking()));
    // The dumped text is compared, so the order of the members and the form of the numbers count
    // too.
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/maps/parkings/reports")),
              R"({"parking_id":77,"fee":true,"price":12.5,"currency":"EUR","price_per":"day","amenities":["toilets","wifi"]})");
    EXPECT_TRUE(answer.isPublic);
    EXPECT_EQ(answer.parking.name, "Нов");
    // An assertion that stops the test, because the lines below dereference the result.
    ASSERT_TRUE(ParkingInfo::forStop("s9"));
    EXPECT_EQ(ParkingInfo::forStop("s9")->name, "Нов");
    EXPECT_TRUE(ParkingInfo::forStop("s9")->pending);
    EXPECT_EQ(ParkingCache::instance().count(), changesBefore + 1);

    // A report about a new place, through the sender bound to the session; "public" other than true is false.
    server.clearRequests();
    server.on("POST", "/v1/maps/parkings/reports",
              Reply::json(Json::parse(R"({"public": "yes", "parking": {"id": 4}})")));
    // No parkingId is set, so the body names the place by position, kind and trimmed name. The
    // unset fee is written as null, not left out.
    ParkingReport fresh;
    fresh.lat = 42.5;
    fresh.lng = 23.25;
    fresh.name = " Паркинг X ";
    EXPECT_FALSE(test::run(reportSenderFor(*session)(fresh)).isPublic);
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/maps/parkings/reports")),
              R"({"lat":42.5,"lng":23.25,"kind":"truck_parking","name":"Паркинг X","fee":null,"amenities":[]})");
}

TEST_F(ParkingCalls, NearCallsWriteSixDecimalsAndReadTheirLists)
{
    startReady();
    server.on("GET", "/v1/maps/parkings/near", Reply::json(Json::parse(R"({"parkings": [
        {"id": 1, "parking_id": 5, "name": "A", "distance_m": 120}, {"id": 2, "kind": "rest_parking"}]})")));
    server.on("GET", "/v1/maps/places/near", Reply::json(Json::parse(R"({"places": [
        {"lat": 1, "lng": 2, "name": "OMV", "kind": "fuel", "distance_m": 1260.4}]})")));

    const auto parkings = test::run(parkingsNear(*session, 42.5, 23.25));
    ASSERT_EQ(parkings.size(), 2u);
    EXPECT_EQ(parkings[0].distanceM, 120);
    EXPECT_EQ(parkings[1].kind, "rest_parking");
    // Unlike the answer to a report, the stops of a near call do not enter the cache.
    EXPECT_FALSE(ParkingInfo::forStop("1")); // not cached
    const auto places = test::run(placesNear(*session, 42.5, 23.25));
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0], (NearPlace{"OMV", "fuel", 1260}));
    EXPECT_EQ(server.requestsTo("GET", "/v1/maps/parkings/near").front().query, "lat=42.500000&lng=23.250000");
    EXPECT_EQ(server.requestsTo("GET", "/v1/maps/places/near").front().query, "lat=42.500000&lng=23.250000");

    // No list or no answer gives empty lists; a malformed element fails the call.
    server.on("GET", "/v1/maps/parkings/near", Reply::empty());
    server.on("GET", "/v1/maps/places/near", Reply::json(Json::object()));
    EXPECT_TRUE(test::run(parkingsNear(*session, 1, 2)).empty());
    EXPECT_TRUE(test::run(placesNear(*session, 1, 2)).empty());
    server.on("GET", "/v1/maps/parkings/near", Reply::json(Json::parse(R"({"parkings": [5]})")));
    // The element has a name but no lat and lng, which a place must have. One such element fails
    // the whole call, whereas ParkingInfo::remember skips a bad stop and keeps the others.
    server.on("GET", "/v1/maps/places/near", Reply::json(Json::parse(R"({"places": [{"name": "без място"}]})")));
    EXPECT_THROW(test::run(parkingsNear(*session, 1, 2)), json::JsonError);
    EXPECT_THROW(test::run(placesNear(*session, 1, 2)), json::JsonError);
    // A report answer without its parking fails with the reading error.
    server.on("POST", "/v1/maps/parkings/reports", Reply::json(Json{{"public", true}}));
    EXPECT_THROW(test::run(reportParking(*session, knownParking())), json::JsonError);
}

// The calls differ in what they let through: on a 500 the report and parkingsNear throw while
// placesNear gives an empty list; once signed out, only the report throws.
TEST_F(ParkingCalls, SignedOutAndServerErrorsFollowTheirTable)
{
    startReady();
    server.on("POST", "/v1/maps/parkings/reports", Reply::json(Json{{"message", "Цената е невалидна."}}, 500));
    server.on("GET", "/v1/maps/parkings/near", Reply::json(Json{{"message", "down"}}, 500));
    server.on("GET", "/v1/maps/places/near", Reply::json(Json{{"message", "down"}}, 500));
    // Caught by hand because the status and message are checked too; the message is the server's
    // own text. FAIL() covers the case where nothing is thrown.
    try {
        test::run(reportParking(*session, knownParking()));
        FAIL() << "a refused report passed";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.message(), "Цената е невалидна.");
    }
    EXPECT_THROW(test::run(parkingsNear(*session, 1, 2)), ApiException);
    EXPECT_TRUE(test::run(placesNear(*session, 1, 2)).empty());

    // Signed out on the way: the report has no answer, the lists are empty.
    for (const char *path : {"/v1/maps/parkings/reports", "/v1/maps/parkings/near", "/v1/maps/places/near"})
        server.on(path == std::string("/v1/maps/parkings/reports") ? "POST" : "GET", path,
                  Reply::json(Json{{"message", "Unauthenticated."}}, 401));
    refuseRefresh();
    try {
        test::run(reportParking(*session, knownParking()));
        FAIL() << "a report without an answer passed";
    } catch (const ApiException &e) {
        // The server did reply with a 401, but the report surfaces it as status 0 with the text
        // for a missing connection.
        EXPECT_EQ(e.status(), 0);
        EXPECT_EQ(e.message(), "Няма връзка със сървъра");
    }
    // The report alone has brought the session here, so the two list calls below start signed out.
    EXPECT_EQ(session->state(), SessionState::needLogin);
    EXPECT_TRUE(test::run(parkingsNear(*session, 1, 2)).empty());
    EXPECT_TRUE(test::run(placesNear(*session, 1, 2)).empty());
}

TEST_F(ParkingCalls, PlacesNearWaitsFortySecondsAndThenFails)
{
    startReady();
    // Returning the size of the list gives both calls one type for the table. The lambdas are
    // coroutines that reach their captures through the closure, so the closure must outlive the
    // suspended task; the std::function in cases keeps it alive.
    struct Case {
        const char *path;
        std::chrono::seconds limit;
        std::function<QCoro::Task<int>()> call;
    } cases[] = {
        {"/v1/maps/places/near", 40s,
         [&]() -> QCoro::Task<int> {
             auto call = placesNear(*session, 1, 2);
             const auto places = co_await std::move(call);
             co_return int(places.size());
         }},
        {"/v1/maps/parkings/near", 30s,
         [&]() -> QCoro::Task<int> {
             auto call = parkingsNear(*session, 1, 2);
             const auto parkings = co_await std::move(call);
             co_return int(parkings.size());
         }},
    };
    for (auto &c : cases) {
        // The reply never completes, so only the time limit can end the call. Clearing the
        // requests makes the wait below count this call and not the one of the previous case.
        server.on("GET", c.path, Reply::stall());
        server.clearRequests();
        auto outcome = test::start(c.call());
        ASSERT_TRUE(server.waitForRequests(1)) << c.path;
        // Moves to just short of the limit, 39.9 s for places and 29.9 s for parkings; the last
        // 100 ms below then reach it exactly. The request must be at the server first, or time
        // could pass before the call is under way.
        sandbox.clock.advance(c.limit - 100ms);
        ASSERT_TRUE(loopbackCaughtUp()) << c.path; // the stalled call is all that is on the wire
        // Lets a time-out that fired too early be delivered before done is read; otherwise the
        // check could pass merely because the event was still queued.
        QCoreApplication::processEvents();
        EXPECT_FALSE(outcome->done) << c.path;
        sandbox.clock.advance(100ms);
        auto done = test::finish(outcome);
        auto failure = done.errorAs<ApiError>();
        ASSERT_TRUE(failure) << c.path;
        // A time-out is an ApiError with a reason, not an ApiException, and placesNear does not
        // turn it into an empty list as it does a 500.
        EXPECT_EQ(failure->reason(), ApiFailure::TimedOut) << c.path;
    }
}

} // namespace
