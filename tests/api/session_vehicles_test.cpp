/*
 * Checks the session's vehicle calls: boarding, leaving, trailers, vehicle edits, own vehicles and
 * lists. The tests follow the same path: startReady() gives a ready session with an empty request
 * record, the route under test is scripted, the call runs, and then the exact body, the follow-up
 * requests and the held assignment are compared. Routes that must shape the first load, such as an
 * assignment already held, are scripted before startReady(). Bodies are compared as text, so the
 * order of keys matters as well as their values.
 */
#include "session_test_kit.h"

using namespace corvane;
using test::SessionFixture;
using fakes::Reply;

TEST_F(SessionFixture, BoardBodiesSendOnlyWhatWasChosen)
{
    startReady();
    server.on("POST", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7)}}));
    // The third field of the request decides whether the trailer is sent at all. With true and no
    // trailer the body carries an explicit null; with false even a given trailer 9 is left out, as
    // the last case shows.
    struct Case {
        Session::BoardRequest request;
        const char *body;
    } cases[] = {
        {{7, std::nullopt, false, std::nullopt}, R"({"vehicle_id":7})"},
        {{7, std::nullopt, true, std::nullopt}, R"({"vehicle_id":7,"trailer_id":null})"},
        {{7, 9, true, QString("DTCO 1")}, R"({"vehicle_id":7,"trailer_id":9,"tachograph_name":"DTCO 1"})"},
        {{7, 9, false, std::nullopt}, R"({"vehicle_id":7})"},
    };
    for (const auto &c : cases) {
        // Each case posts to the same route, and onlyBody() accepts one request only.
        server.clearRequests();
        test::run(session->board(c.request));
        EXPECT_EQ(json::dump(onlyBody("POST", "/v1/my/vehicle")), c.body);
    }
}

TEST_F(SessionFixture, BoardKeepsAssignmentReconnectsAndRefreshesTasks)
{
    startReady();
    server.on("POST", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7, 9)}}));
    test::run(session->board({7, 9, true, std::nullopt}));
    ASSERT_TRUE(session->assignment());
    EXPECT_EQ(session->assignment()->label(), "CA1000AA + CA2000BB");
    EXPECT_EQ(server.count("GET", "/v1/my/tasks"), 1);
    // Boarding adds the vehicle's channel by opening a new connection with the full list of
    // channels, not by extending the old one.
    EXPECT_EQ(realtime.opened.last(), "private-user.5 private-company-drivers.3 private-vehicle.7");
    // One fewer closed than opened: the earlier connection was closed and just the new one is
    // live.
    EXPECT_EQ(realtime.closed.size(), realtime.opened.size() - 1);
}

TEST_F(SessionFixture, BoardAnswerWithoutAssignmentFailsAndChangesNothing)
{
    startReady();
    // A successful status without the "assignment" key is treated as a malformed answer, so the
    // call throws and no assignment appears.
    server.on("POST", "/v1/my/vehicle", Reply::json(Json{{"ok", true}}));
    EXPECT_THROW(test::run(session->board({7, std::nullopt, false, std::nullopt})), json::JsonError);
    EXPECT_EQ(session->assignment(), std::nullopt);
}

TEST_F(SessionFixture, BoardByTachographKeepsTheServersNoticeUntilTheNextBoarding)
{
    startReady();
    server.once("POST", "/v1/my/vehicle",
                Reply::json(Json{{"message", "Няма камион с този тахограф"}}, 404));
    // A 404 is an expected outcome here, so the call returns false and keeps the server's text as
    // a notice instead of throwing.
    EXPECT_FALSE(test::run(session->boardByTachograph("DTCO 4.1")));
    EXPECT_EQ(session->vehicleNotice(), QString("Няма камион с този тахограф"));
    // Checked before the second attempt, while there is still a single request on the route. The
    // body names only the tachograph; the server picks the vehicle.
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/my/vehicle")), R"({"tachograph_name":"DTCO 4.1"})");

    server.once("POST", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7)}}));
    EXPECT_TRUE(test::run(session->boardByTachograph("DTCO 4.1")));
    EXPECT_EQ(session->vehicleNotice(), std::nullopt);
}

TEST_F(SessionFixture, LeaveVehicleWhileLockedByServerStillDropsTheAssignment)
{
    // Scripted before startReady() so that the first load already holds vehicle 7 and there is an
    // assignment to drop.
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7)}}));
    startReady();
    ASSERT_TRUE(session->assignment());
    server.on("DELETE", "/v1/my/vehicle", Reply::json(Json{{"message", "Unauthenticated."}}, 401));
    // The 401 on the delete leads to a refresh, and this answer locks the session. The driver
    // still meant to leave, so the assignment goes even though the server did not confirm it.
    server.on("POST", "/v1/auth/refresh", Reply::json(Json{{"error", "pin_required"}}, 423));
    test::run(session->leaveVehicle());
    EXPECT_EQ(session->state(), SessionState::needPin);
    EXPECT_EQ(session->assignment(), std::nullopt);
    EXPECT_TRUE(session->tasks().isEmpty());
    // A locked session opens no realtime connection.
    EXPECT_EQ(session->realtime(), nullptr);
}

TEST_F(SessionFixture, LeaveVehicleFailureLeavesEverythingAsItWas)
{
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7)}}));
    startReady();
    // A plain server failure is different from the lock above: the exception reaches the caller
    // and the held assignment stays.
    server.on("DELETE", "/v1/my/vehicle", Reply::json(Json{{"message", "down"}}, 500));
    EXPECT_THROW(test::run(session->leaveVehicle()), ApiException);
    EXPECT_TRUE(session->assignment());
}

TEST_F(SessionFixture, TrailerCallsAndTheirFollowUps)
{
    startReady();
    server.on("PUT", "/v1/my/vehicle/trailer", Reply::json(Json{{"assignment", assignmentJson(7, 9)}}));
    test::run(session->changeTrailer(9));
    EXPECT_EQ(json::dump(onlyBody("PUT", "/v1/my/vehicle/trailer")), R"({"trailer_id":9})");
    EXPECT_EQ(session->assignment()->trailer->id, 9);
    // A changed trailer makes the session fetch the tasks again; startReady() cleared the record,
    // so this one request belongs to changeTrailer().
    EXPECT_EQ(server.count("GET", "/v1/my/tasks"), 1);

    // An answer whose assignment is null keeps the held one.
    server.clearRequests();
    server.on("PUT", "/v1/my/vehicle/trailer", Reply::json(Json{{"assignment", nullptr}}));
    test::run(session->changeTrailer(std::nullopt));
    EXPECT_EQ(json::dump(onlyBody("PUT", "/v1/my/vehicle/trailer")), R"({"trailer_id":null})");
    // The null sent in the request does not clear the trailer locally. The session follows the
    // answer, and this one brought no assignment to follow.
    EXPECT_TRUE(session->assignment()->trailer);

    server.clearRequests();
    server.on("PUT", "/v1/vehicles/7/trailer", Reply::empty());
    test::run(session->coupleTrailer(7, std::nullopt));
    EXPECT_EQ(json::dump(onlyBody("PUT", "/v1/vehicles/7/trailer")), R"({"trailer_id":null})");
    // coupleTrailer() gets an empty answer and so has nothing to take the new state from; it asks
    // for the assignment again. changeTrailer() reads it from its own reply.
    EXPECT_EQ(server.count("GET", "/v1/my/vehicle"), 1);
    EXPECT_EQ(session->assignment(), std::nullopt); // reloaded: the server holds none
}

TEST_F(SessionFixture, VehicleEditsReloadTheAssignment)
{
    startReady();
    server.on("DELETE", "/v1/vehicles/12", Reply::empty());
    test::run(session->deleteVehicle(12));
    EXPECT_EQ(server.count("DELETE", "/v1/vehicles/12"), 1);
    // Vehicle 12 is not the boarded one, and the assignment is fetched again all the same.
    EXPECT_EQ(server.count("GET", "/v1/my/vehicle"), 1);

    server.clearRequests();
    server.on("PUT", "/v1/vehicles/12", Reply::json(vehicleJson(12, "CA1")));
    const Json specs{{"max_weight_kg", 18000}, {"axles", 2}, {"specs_combined", false}};
    test::run(session->updateVehicleSpecs(12, specs));
    // The specifications are sent as given, in the caller's order and with nothing added.
    EXPECT_EQ(json::dump(onlyBody("PUT", "/v1/vehicles/12")), R"({"max_weight_kg":18000,"axles":2,"specs_combined":false})");
    EXPECT_EQ(server.count("GET", "/v1/my/vehicle"), 1);

    // A failed edit reaches the caller without the reload.
    server.clearRequests();
    server.on("DELETE", "/v1/vehicles/13", Reply::json(Json{{"message", "no"}}, 403));
    EXPECT_THROW(test::run(session->deleteVehicle(13)), ApiException);
    EXPECT_EQ(server.count("GET", "/v1/my/vehicle"), 0);
}

TEST_F(SessionFixture, CreateOwnVehicleBodyOrderAndReplacedKeys)
{
    startReady();
    Json created = vehicleJson(30, "CB7777CB", "van");
    server.on("POST", "/v1/vehicles", Reply::json(created, 201));
    // The "type" here competes with the "van" passed as an argument, to show which of them wins.
    const Json specs{{"max_weight_kg", 3500}, {"type", "car"}, {"emission_class", "euro6"}};
    const auto v = test::run(session->createOwnVehicle("CB7777CB", specs, QString("SE5000"), "van"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->id, 30);
    // The body starts with plate, type and tachograph, then the specifications are merged in. The
    // "car" from the specifications replaces "van" but keeps its second place, and the new keys
    // follow at the end.
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/vehicles")),
              R"({"plate":"CB7777CB","type":"car","tachograph_name":"SE5000","max_weight_kg":3500,"emission_class":"euro6"})");

    server.on("POST", "/v1/vehicles", Reply::empty());
    // An empty answer gives no vehicle to return, so the result is nullopt and not an exception.
    EXPECT_EQ(test::run(session->createOwnVehicle("X", Json::object(), std::nullopt, "truck")), std::nullopt);
}

TEST_F(SessionFixture, VehicleListsInBothShapes)
{
    startReady();
    const Json list = Json::array({vehicleJson(1, "A1"), vehicleJson(2, "B2", "trailer")});
    // The garage list may come wrapped in a "data" object or as a plain list, and both must give
    // equal vehicles.
    server.on("GET", "/v1/vehicles", Reply::json(Json{{"data", list}}));
    server.on("GET", "/v1/my/vehicles", Reply::json(list));
    const auto fromObject = test::run(session->garage());
    server.on("GET", "/v1/vehicles", Reply::json(list));
    const auto fromList = test::run(session->garage());
    EXPECT_EQ(fromObject, fromList);
    ASSERT_EQ(fromList.size(), 2u);
    EXPECT_EQ(fromList[1].plate, "B2");
    EXPECT_EQ(server.requestsTo("GET", "/v1/vehicles").front().query, "per_page=200");
    EXPECT_EQ(test::run(session->vehicles()), fromList);

    server.on("GET", "/v1/my/vehicles", Reply::empty());
    // An answer with no body reads as an empty list.
    EXPECT_TRUE(test::run(session->vehicles()).empty());
}

TEST_F(SessionFixture, LightVehicleFollowsTheBoardedVehicle)
{
    Json a{{"vehicle", vehicleJson(7, "CA1", "van")}};
    // The default vehicle body has no weight, so the test adds one. With no vehicle boarded the
    // same getter gives false, as the fallback test of the getters shows.
    a["vehicle"]["max_weight_kg"] = 3500;
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", a}}));
    startReady();
    EXPECT_TRUE(session->lightVehicle());
}

// A plain TEST is enough: the notice is a static function of the reason code and needs neither a
// session nor a server.
TEST(SessionNotices, AssignmentEndedTexts)
{
    EXPECT_EQ(Session::assignmentEndedNotice("taken_over"), "Друг шофьор се качи на този камион.");
    EXPECT_EQ(Session::assignmentEndedNotice("dispatcher"), "Диспечерът те свали от камиона.");
}
