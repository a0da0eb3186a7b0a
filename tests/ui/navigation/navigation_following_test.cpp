/*
 * Pins down the numeric rules for leaving and rejoining a route, first on the static functions
 * with plain values, then by placing fixes by hand on or beside the motorway, one a second. The
 * driving tests call startReady() once and fresh() for a new navigation, so a table of cases can
 * share one session. Scripted answers are queued on the router before the fix that makes the
 * navigation ask, because they go to the next route request. The outcome is read from the state
 * and from the bodies of the requests sent.
 */
#include "navigation_fixture.h"

#include "drive_streams.h"

#include <cmath>
#include <numbers>

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;
using ui::NavigationController;

namespace {

// `p` moved `metres` to the right of the motorway at vertex `i`.
nav::Point beside(const std::vector<nav::Point> &line, int i, double metres)
{
    // Turns the bearing to the next vertex by 90° and splits it into east (sine) and north
    // (cosine) parts. On a road due north the angle is 90°, giving all of the metres to the east,
    // the right-hand side. Vertex i + 1 must exist, so the last vertex cannot be passed.
    const double h = (nav::bearingDeg(line[std::size_t(i)], line[std::size_t(i + 1)]) + 90) * std::numbers::pi / 180;
    return nav::streams::offset(line[std::size_t(i)], std::sin(h) * metres, std::cos(h) * metres);
}

Fix fixWith(std::optional<double> accuracy)
{
    Fix f;
    f.accuracyM = accuracy;
    return f;
}

TEST(NavigationRules, LateralLimitFollowsTheAccuracy)
{
    // The limit is one and a half times the accuracy but at least 40: 10 would give 15 and is
    // raised to 40, 30 gives 45 and 50 gives 75. A missing accuracy gets the minimum.
    EXPECT_EQ(NavigationController::lateralLimit(fixWith(std::nullopt)), 40);
    EXPECT_EQ(NavigationController::lateralLimit(fixWith(10)), 40);
    EXPECT_EQ(NavigationController::lateralLimit(fixWith(30)), 45);
    EXPECT_EQ(NavigationController::lateralLimit(fixWith(50)), 75);
    // The spacing grows with the index and stays at 300 from index 4 on.
    const std::vector<int> spacing{10, 30, 60, 120, 300, 300, 300};
    for (std::size_t i = 0; i < spacing.size(); ++i)
        EXPECT_EQ(NavigationController::rerouteSpacing(int(i)).count(), spacing[i]) << i;
}

// Sets no polyline, only a length, a duration at 25 m/s and the maneuvers, which is enough for
// rules that work purely on distances along the route.
nav::RoutePtr lineRoute(int distanceM, std::vector<int> maneuversAt)
{
    nav::RouteDraft d;
    d.distanceM = distanceM;
    d.durationS = distanceM / 25;
    for (int at : maneuversAt) {
        nav::Maneuver m;
        m.type = "turn";
        m.atM = at;
        d.actions.push_back(m);
    }
    return nav::RouteData::build(std::move(d));
}

TEST(NavigationRules, RejoinTargetKeepsClearOfManeuversAndTheEnd)
{
    // Attempts 1, 2 and 3 aim 1500, 5000 and 15 000 m ahead of 10 000, but no nearer to the end
    // than 1500 m, hence 18 500 on a route of 20 000. A target closer than 150 m to a maneuver
    // moves on in steps of 100: with turns at 11 400 and 11 700, the spots from 11 500 to 11 800
    // fail and 11 900 holds. In the crowded case no spot is clear and the search settles for 12
    // 500. A length of 12 300 leaves 10 800, just the 800 m required; 12 299 falls short.
    const struct {
        int lengthM;
        std::vector<int> maneuvers;
        int attempt;
        std::optional<double> target;
    } cases[] = {
        {30'000, {}, 1, 11'500},
        {30'000, {11'400}, 1, 11'600},
        {30'000, {11'650}, 1, 11'500}, // 150 m away is clear
        {30'000, {11'400, 11'700}, 1, 11'900},
        {30'000, {11'349}, 1, 11'500},
        {30'000, {}, 2, 15'000},
        {30'000, {}, 3, 25'000},
        {20'000, {}, 3, 18'500},
        {13'000, {11'400, 11'700, 12'000, 12'300, 12'600}, 1, 12'500},
        {12'299, {}, 1, std::nullopt}, // the end comes before 800 m
        {12'300, {}, 1, 10'800},
        {30'000, {}, 4, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NavigationController::rejoinTarget(*lineRoute(c.lengthM, c.maneuvers), 10'000, c.attempt), c.target)
            << c.lengthM << " attempt " << c.attempt;
}

class NavigationFollowing : public NavigationFixture {
protected:
    const std::vector<nav::Point> &m = router.motorway();

    // A new session driving from Ayton; the route taken at the first fix.
    void fresh()
    {
        // Needs a session made by startReady(), which begin() would also set up. Closing the
        // chooser here means the cases start from a route already being driven.
        open().start();
        fix(m[0]);
        settle();
        drive();
    }
};

TEST_F(NavigationFollowing, ReroutesAfterTwoOffRouteFixesOverThreeSecondsWhileMoving)
{
    startReady();
    // Leaving at +11 gives a reroute three seconds later, at +14. Leaving at +1 would by that rule
    // give +4, but the request waits until +11 because the route is still new.
    const struct {
        const char *name;
        int offFrom;       // seconds after the route was taken
        double speedMps;   // of the off-route fixes; negative: none
        std::optional<int> reroutedAt;
    } cases[] = {
        {"leaves at +11", 11, 25, 14},
        {"off from the start", 1, 25, 11},
        {"standing at 4 km/h", 1, 4 / 3.6, std::nullopt},
        {"no speed counts as moving", 1, -1, 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const TimePoint t0 = state().routedAt;
        std::optional<int> reroutedAt;
        for (int s = 1; s <= 30 && !reroutedAt; ++s) {
            if (s < c.offFrom)
                fix(m[std::size_t(s)], 25, 60);
            else
                fix(beside(m, s, 100), c.speedMps, 60);
            // Read before settle(), so the time noted is when the reroute was asked for, not when
            // its answer arrived.
            if (state().reroutes == 1)
                reroutedAt = int(std::chrono::duration_cast<std::chrono::seconds>(sandbox.clock.now() - t0).count());
            settle();
        }
        EXPECT_EQ(reroutedAt, c.reroutedAt);
        // open() builds the next controller before the old one is destroyed, so without this close
        // two open navigations would exist at once.
        nav->close();
    }
}

TEST_F(NavigationFollowing, AFixSeenAgainIsIgnored)
{
    startReady();
    fresh();
    fix(beside(m, 1, 100));
    EXPECT_EQ(state().offRouteFixes, 1);
    // Repeats the notification without a new position. Counting it again would reach two off-route
    // fixes from a single measurement.
    nav->onPosition();
    nav->onPosition();
    EXPECT_EQ(state().offRouteFixes, 1);
    EXPECT_FALSE(state().anchorAlong) << "off the route the anchor has no along-distance";
    fix(m[3]);
    EXPECT_EQ(state().offRouteFixes, 0);
    EXPECT_TRUE(state().anchorAlong);
    EXPECT_EQ(state().onRouteAlong, state().progress->along);
}

// A route of the motorway planned at 1 s per 5 m, so that the 1500 m ahead take 300 s.
Json slowMotorway(const fakes::FakeRouter &router)
{
    Json body{{"points", Json::array({Json{{"lat", router.ayton().lat}, {"lng", router.ayton().lng}},
                                      Json{{"lat", router.beeford().lat}, {"lng", router.beeford().lng}}})}};
    Json route = router.answer(body);
    // Keeps the router's own polyline and overrides just the totals: 20 000 m in 4000 s is 5 m/s,
    // so 1500 m take 300 s.
    route["distance_m"] = 20'000;
    route["duration_s"] = 4'000;
    return route;
}

Json rejoinAnswer(nav::Point from, nav::Point to, int distanceM, int durationS)
{
    return Json{{"distance_m", distanceM},
                {"duration_s", durationS},
                {"polyline", Json::array({Json::array({from.lat, from.lng}), Json::array({to.lat, to.lng})})}};
}

TEST_F(NavigationFollowing, ARejoinWithinTheBypassedTimeIsSplicedElseAFullRouteFollows)
{
    startReady();
    // The bypassed stretch is planned at 300 s; a rejoin of 420 s is still taken and one of 421 s
    // refused.
    const struct {
        int durationS;
        bool accepted;
    } cases[] = {{400, true}, {420, true}, {421, false}, {430, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.durationS);
        server.clearRequests();
        router.failNext(Reply::json(slowMotorway(router)));
        fresh();
        const nav::RoutePtr before = state().route;
        ASSERT_NEAR(before->timeAt(1500) - before->timeAt(0), 300, 1);
        for (int s = 1; s <= 11; ++s) {
            // The fixes leave the road at second 8, so the three seconds are up at 11 and this
            // answer meets the rejoin request. A full request after it finds no script and gets
            // the router's normal answer.
            if (s == 11)
                router.failNext(Reply::json(rejoinAnswer(beside(m, 16, 100), m[90], 1600, c.durationS)));
            fix(s < 8 ? m[std::size_t(s)] : beside(m, s, 100));
            settle();
        }
        const auto bodies = routeBodies();
        ASSERT_GE(bodies.size(), 2u);
        EXPECT_TRUE(bodies[1].contains("end_heading")) << "a rejoin first";
        EXPECT_EQ(bodies[1]["purpose"], "reroute");
        if (c.accepted) {
            EXPECT_EQ(bodies.size(), 2u);
            EXPECT_NE(state().route, before);
            // A new follower on the old route, fed the last vertex driven on it, yields the
            // distance the rejoin was measured from. If that is 140 m and the target 1640 m, the
            // spliced length is 1600 + 20 000 - 1640 = 19 960 m.
            nav::RouteFollower probe(before);
            const double a = probe.update(m[7].lat, m[7].lng).along;
            const double target = *NavigationController::rejoinTarget(*before, a, 1);
            EXPECT_NEAR(state().route->distanceM, 1600 + before->distanceM - target, 1.0);
            EXPECT_EQ(state().failures, 0);
        } else {
            ASSERT_EQ(bodies.size(), 3u);
            EXPECT_FALSE(bodies[2].contains("end_heading"));
            EXPECT_EQ(bodies[2]["purpose"], "reroute");
            EXPECT_NEAR(bodies[2]["points"].back()["lat"].get<double>(), router.beeford().lat, 1e-9);
        }
        nav->close();
    }
}

} // namespace
