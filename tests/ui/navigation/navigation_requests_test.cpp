/*
 * Checks when the navigation asks the server for a route, what the request holds and how it goes
 * on after a failure. The fake router is told beforehand how to answer the next requests, then
 * start() and a position set off the first one. Retries and timeouts run on the sandbox clock,
 * which moves only when a test advances it, while the sockets work in real time; tests therefore
 * wait for a request to reach the server before they move the clock. The error, the pending retry,
 * the count of failures and the recorded requests give the verdict.
 */
#include "navigation_fixture.h"

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

namespace {

const QString kNoServer = QStringLiteral("Няма връзка със сървъра – опитвам пак…");

// One way for a route request to fail and what must follow from it. `retry` stands for both a
// pending retry and a failure count of 1, and `logged` for a log line that starts with "route: ".
struct FailureCase {
    const char *name;
    std::function<void(fakes::FakeRouter &, fakes::FakeServer &)> script;
    Micros wait; // fake time until the failure shows
    QString text; // the start of the status text
    bool retry;
    bool logged;
    // Another start the status text may have where the timing of the sockets decides.
    QString orText = {};
};

// Built on the first call and then shared by the test body and the function that names the tests,
// both of which look a row up by its index.
const std::vector<FailureCase> &failureCases()
{
    static const std::vector<FailureCase> cases{
        {"status503", [](fakes::FakeRouter &router, fakes::FakeServer &server) { router.failNext(Reply::json(Json{{"message", "down"}}, 503)); }, 0s,
         kNoServer, true, false},
        {"signedOutMeanwhile",
         [](fakes::FakeRouter &router, fakes::FakeServer &server) {
             // The route is refused and so is the renewal of the sign-in. The driver is to see the
             // same text as for a 503 and not the server's message, and the retry stays on.
             router.failNext(Reply::json(Json{{"message", "Unauthenticated."}}, 401));
             server.on("POST", "/v1/auth/refresh", Reply::json(Json{{"error", "invalid_grant"}}, 401));
         },
         0s, kNoServer, true, false},
        {"status422",
         [](fakes::FakeRouter &router, fakes::FakeServer &server) {
             // A 422 is an answer about the request itself: the server's own words are shown, and
             // asking again with the same points is left out.
             router.failNext(Reply::json(Json{{"message", "Точката е извън картата"}}, 422));
         },
         0s, QStringLiteral("Точката е извън картата"), false, false},
        {"stalled", [](fakes::FakeRouter &router, fakes::FakeServer &server) { router.failNext(Reply::stall()); }, 75s,
         QStringLiteral("Бавна връзка – маршрутът не дойде навреме, опитвам пак…"), true, false},
        // The server also drops the connection the client keeps: a request that goes out on it before
        // the client's network thread sees the drop fails as cut (it is never sent twice), one that
        // comes after meets the closed port. Either way the route is asked again.
        {"closedPort", [](fakes::FakeRouter &router, fakes::FakeServer &server) { server.stopListening(); }, 0s,
         QStringLiteral("Няма интернет – опитвам пак, щом има връзка…"), true, false,
         QStringLiteral("Връзката прекъсна – опитвам пак…")},
        {"cut",
         [](fakes::FakeRouter &router, fakes::FakeServer &) {
             // the client sends a request again once when a kept connection closes under it
             router.failNext(Reply::cut());
             router.failNext(Reply::cut());
         }, 0s,
         QStringLiteral("Връзката прекъсна – опитвам пак…"), true, false},
        {"noDistance", [](fakes::FakeRouter &router, fakes::FakeServer &server) { router.failNext(Reply::json(Json{{"duration_s", 60}})); }, 0s,
         QStringLiteral("Маршрутът не се получи: route: "), true, true},
    };
    return cases;
}

class NavigationFailure : public NavigationFixture, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(NavigationFailure, ShowsItsTextAndRetriesOnlyWhereItMay)
{
    const FailureCase &c = failureCases()[GetParam()];
    startReady();
    // The answers must be in place before the navigation starts, because the position below sends
    // the request at once.
    c.script(router, server);
    NavLog log;
    open().start();
    fix(router.ayton());
    // Only the stalled case has a wait. Its request must have reached the server first, or the 75
    // s could pass before the request's own time limit had begun to run.
    if (c.wait > 0s) {
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("POST", "/v1/maps/route") == 1; }));
        sandbox.clock.advance(c.wait);
    }
    settle();
    ASSERT_TRUE(state().error);
    // Only the start is compared, since a text such as the one for an unreadable route goes on
    // with details. The second text counts only when it is set, as every string starts with an
    // empty one.
    EXPECT_TRUE(state().error->startsWith(c.text) || (!c.orText.isEmpty() && state().error->startsWith(c.orText)))
        << state().error->toStdString();
    EXPECT_FALSE(state().route);
    EXPECT_EQ(nav->retryPending(), c.retry);
    EXPECT_EQ(state().failures, c.retry ? 1 : 0);
    EXPECT_EQ(log.starting(QStringLiteral("route: ")) > 0, c.logged) << log.lines.join('\n').toStdString();
    // The logged case is a reply without a distance, and its error has to name the missing field
    // so that the cause can be found.
    if (c.logged) {
        EXPECT_TRUE(state().error->contains(QStringLiteral("distance_m")));
    }
}

// The end of the range is left out, so 0 to 7 covers the seven rows; a row added to the table is
// run only if this number grows too. The names become part of the test names and must be unique,
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, NavigationFailure, ::testing::Range<std::size_t>(0, 7),
                         [](const auto &info) { return std::string(failureCases()[info.param].name); });

class NavigationRequests : public NavigationFixture {};

TEST_F(NavigationRequests, WithoutAFixItWaitsAndTheFirstFixAsks)
{
    startReady();
    open().start();
    // Even 30 s without a position sends nothing and leaves no retry pending: the navigation waits
    // for the position, not for a timer.
    sandbox.clock.advance(30s);
    EXPECT_EQ(state().error, QStringLiteral("Чакам GPS позиция (тахограф или телефон)…"));
    EXPECT_EQ(server.count("POST", "/v1/maps/route"), 0);
    EXPECT_FALSE(nav->retryPending());
    fix(router.ayton());
    settle();
    EXPECT_EQ(server.count("POST", "/v1/maps/route"), 1);
    EXPECT_TRUE(state().route);
    EXPECT_FALSE(state().error);
}

TEST_F(NavigationRequests, FailuresInARowWaitLongerAndASuccessResets)
{
    startReady();
    std::vector<TimePoint> asked;
    // Notes the sandbox time at which each route request arrives, so the pauses can be worked out
    // exactly afterwards.
    QObject::connect(&server, &fakes::FakeServer::requestReceived, [&](const fakes::RecordedRequest &r) {
        if (r.path == "/v1/maps/route")
            asked.push_back(sandbox.clock.now());
    });
    for (int i = 0; i < 6; ++i)
        router.failNext(Reply::json(Json::object(), 503));
    open().start();
    fix(router.ayton(), 0);
    settle();
    // Goes forward one second at a time and settles in between, so each retry is sent and answered
    // before more time passes. The pauses add up to 125 s, well within the 200 steps; the limit
    // keeps a missing retry from looping forever.
    for (int step = 0; step < 200 && asked.size() < 7; ++step) {
        sandbox.clock.advance(1s);
        settle();
    }
    ASSERT_EQ(asked.size(), 7u);
    std::vector<long> waits;
    for (std::size_t i = 1; i < asked.size(); ++i)
        waits.push_back(long(std::chrono::duration_cast<std::chrono::seconds>(asked[i] - asked[i - 1]).count()));
    // Seven requests give six pauses: they double from 5 to 20 and then stay at 30. The success
    // afterwards sets the failure count back to 0.
    EXPECT_EQ(waits, (std::vector<long>{5, 10, 20, 30, 30, 30}));
    EXPECT_TRUE(state().route) << "the seventh request is answered";
    EXPECT_EQ(state().failures, 0);
}

TEST_F(NavigationRequests, AfterARefusalEachNewFixAsksAgainOneAtATime)
{
    startReady();
    router.failNext(Reply::json(Json{{"message", "Няма път"}}, 422));
    open().start();
    fix(router.ayton(), 0);
    settle();
    EXPECT_EQ(state().error, QStringLiteral("Няма път"));
    // After a refusal no timer is running, so the next request can come only from a new position.
    EXPECT_FALSE(nav->retryPending());
    // Holds the second answer back for 5 s of sandbox time, so that the third position surely
    // arrives while that request is still running.
    router.delayNext(5s);
    fix(router.ayton(), 0);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("POST", "/v1/maps/route") == 2; }));
    fix(router.ayton(), 0); // while it runs: nothing more
    sandbox.clock.advance(5s);
    settle();
    EXPECT_EQ(server.count("POST", "/v1/maps/route"), 2);
    EXPECT_TRUE(state().route);
}

TEST_F(NavigationRequests, TwoCallsWhileBusyMakeOneMore)
{
    startReady();
    router.delayNext(5s);
    open().start();
    fix(router.ayton());
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("POST", "/v1/maps/route") == 1; }));
    ASSERT_TRUE(state().busy);
    nav->calc();
    nav->calc();
    // Calls made while a request is running are kept as a single flag and not as a queue, so two
    // of them lead to one further request.
    EXPECT_TRUE(state().again);
    sandbox.clock.advance(5s);
    settle();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("POST", "/v1/maps/route") == 2; }));
    // Settles once more after the second request has arrived, so that a third one would show up in
    // the count below.
    settle();
    EXPECT_EQ(server.count("POST", "/v1/maps/route"), 2);
    EXPECT_FALSE(state().again);
}

TEST_F(NavigationRequests, BodiesByPurposeAlternativesAndVias)
{
    begin();
    auto bodies = routeBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["alternatives"], 2);
    EXPECT_EQ(bodies[0]["purpose"], "start");
    EXPECT_EQ(bodies[0]["heading"], 60.0);
    EXPECT_EQ(bodies[0]["points"].size(), 2u);

    drive();
    // The first request, sent by begin(), asked for alternatives; once under way the same call
    // counts as a reroute and asks for none.
    nav->calc();
    settle();
    bodies = routeBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_FALSE(bodies[1].contains("alternatives"));
    EXPECT_EQ(bodies[1]["purpose"], "reroute");

    // Two vias on the motorway: the route has three legs; the first two leg ends are kept.
    const auto &m = router.motorway();
    // Position, two vias and destination make the four points expected below, and so three legs.
    // The end of the last leg is the destination, which is why only the first two become alongs.
    nav->mutableState().vias = {{"p1", "A", m[300], std::nullopt}, {"p2", "B", m[600], std::nullopt}};
    nav->calc();
    settle();
    bodies = routeBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_FALSE(bodies[2].contains("alternatives"));
    EXPECT_EQ(bodies[2]["points"].size(), 4u);
    ASSERT_EQ(state().route->legEnds.size(), 3u);
    EXPECT_EQ(state().viaAlongs,
              (std::vector<double>{double(state().route->legEnds[0]), double(state().route->legEnds[1])}));
    // Index 300 at 20 per point lies 6000 along the motorway, so anything from 5940 to 6060
    // passes.
    EXPECT_NEAR(state().viaAlongs[0], 300 * 20.0, 60);
}

TEST_F(NavigationRequests, AFirstRequestWithAViaOffersNoChoice)
{
    startReady();
    open();
    // The via has to be in the state before start(), so that the very first request contains it.
    // The purpose is still "start", but without alternatives there is nothing to choose from and
    // the navigation starts straight away.
    nav->mutableState().vias = {{"p1", "A", router.motorway()[300], std::nullopt}};
    nav->start();
    fix(router.ayton());
    settle();
    const auto bodies = routeBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["purpose"], "start");
    EXPECT_FALSE(bodies[0].contains("alternatives"));
    EXPECT_FALSE(state().choices);
    EXPECT_TRUE(state().started);
}

} // namespace
