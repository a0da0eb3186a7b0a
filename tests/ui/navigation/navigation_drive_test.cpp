/*
 * Replays streams of simulated fixes and checks, from the route requests the fake server received
 * and the state left behind, how the navigation recovers when the vehicle leaves its route. The
 * tests open with begin(), which sends the first route request, so index 0 of routeBodies() is the
 * start and later entries come from the drive. fix() moves the fake clock and sends the position;
 * settle() then waits for the answers, so a new route is in place before the next position is
 * judged. One test skips the replay and calls rejoinWith directly to check the arithmetic of a
 * splice.
 */
#include "navigation_fixture.h"

#include "drive_streams.h"
#include "location/distance.h"

using namespace corvane;
using namespace corvane::test;
using Way = fakes::FakeRouter::Way;

namespace {

class NavigationDrive : public NavigationFixture {
protected:
    // Drives the way at 25 m/s, one fix a second through the position service.
    void driveAlong(Way way)
    {
        const auto fixes = nav::streams::replay(router.drive(way), [](double) { return 25.0; }, 2.0, 7);
        for (const auto &f : fixes) {
            fix(f.pos, f.speedMps, f.headingDeg);
            settle();
        }
    }
};

TEST_F(NavigationDrive, TheSlipRoadIsRejoinedWithoutAFullRequest)
{
    begin();
    const nav::RoutePtr first = state().route;
    driveAlong(Way::slipRoad);
    const auto bodies = routeBodies();
    ASSERT_EQ(bodies.size(), 2u) << "the start and one rejoin";
    // Rejoins and full reroutes share this purpose, so the tests tell them apart by end_heading,
    // which is present on a rejoin and absent on a full request.
    EXPECT_EQ(bodies[1]["purpose"], "reroute");
    EXPECT_TRUE(bodies[1].contains("end_heading"));
    EXPECT_FALSE(bodies[1].contains("alternatives"));
    EXPECT_NE(state().route, first);
    double fromMotorway = 1e9; // the spliced route starts on the slip road
    // Takes the smallest distance from the new route's first point to a motorway vertex. A full 40
    // m from the nearest one shows that the new polyline begins where the vehicle is and not on
    // the old line.
    for (const auto &p : router.motorway())
        fromMotorway = std::min(fromMotorway, distanceM(p.lat, p.lng, state().route->polyline.front().lat,
                                                        state().route->polyline.front().lng));
    EXPECT_GT(fromMotorway, 40);
    // Compares pointers, not contents: a loader still holding the old route would go on answering
    // for distances along a road that is no longer driven.
    EXPECT_EQ(state().stops->route(), state().route) << "the loaders were handed over";
    EXPECT_EQ(state().cameras->route(), state().route);
    EXPECT_EQ(state().overtaking->route(), state().route);
    ASSERT_TRUE(state().progress);
    EXPECT_LT(state().progress->remainingM, 30) << "at the destination";
    EXPECT_FALSE(state().offRouteSince);
    EXPECT_TRUE(state().started);
}

TEST_F(NavigationDrive, TheRoadAwayCannotBeRejoinedSoAFullRouteIsTaken)
{
    begin();
    driveAlong(Way::roadAway);
    const auto bodies = routeBodies();
    // The refused rejoin costs one extra request: index 1 is the attempt with end_heading, index 2
    // the full request that replaces it.
    ASSERT_EQ(bodies.size(), 3u) << "the start, a refused rejoin and a full request";
    EXPECT_TRUE(bodies[1].contains("end_heading"));
    EXPECT_FALSE(bodies[2].contains("end_heading"));
    EXPECT_EQ(bodies[2]["purpose"], "reroute");
    EXPECT_FALSE(bodies[2].contains("alternatives"));
    ASSERT_TRUE(state().progress);
    EXPECT_LT(state().progress->remainingM, 30) << "at the destination";
    EXPECT_EQ(state().failures, 0);
}

TEST_F(NavigationDrive, ASpliceMovesTheViasAndTheLanesWithTheRoadAhead)
{
    begin();
    drive();
    const nav::RoutePtr old = state().route;
    auto &s = nav->mutableState();
    // The values are distances along the old route. The splice replaces its first 10 000 m by 1000
    // m, a shift of -9000, so the via at 15 000 must end at 6000 and the lanes at 12 000 and 13
    // 000 at 3000 and 4000.
    s.viaAlongs = {15'000};
    s.lanes[12'000] = std::vector<QStringList>{{"left"}, {"straight"}};
    // An empty optional is still an answer, namely that there are no lanes here. It keeps its key
    // and moves with the road, while 14 000 was asked without any entry here and is dropped, so
    // that it can be asked again.
    s.lanes[13'000] = std::nullopt;
    s.lanesAsked = {12'000, 13'000, 14'000};
    s.lanesSaid = {12'000};
    const auto &m = router.motorway();
    nav::RouteDraft d; // 1000 m from here to the old route's 10 000 m
    d.distanceM = 1000;
    d.durationS = 40;
    d.polyline = {m[0], m[500]};
    const nav::RoutePtr fresh = nav::RouteData::build(d);
    Fix here;
    here.lat = m[0].lat;
    here.lng = m[0].lng;
    nav->rejoinWith(old, fresh, here, 10'000, true);
    const double shift = 1000 - 10'000;
    EXPECT_EQ(state().viaAlongs, std::vector<double>{15'000 + shift});
    EXPECT_EQ(state().lanes.count(3000), 1u);
    EXPECT_EQ(state().lanes.count(4000), 1u);
    EXPECT_EQ(state().lanesAsked, (std::set<int>{3000, 4000})) << "asked without an answer is forgotten";
    EXPECT_EQ(state().lanesSaid, std::set<int>{3000});
    EXPECT_EQ(state().route->distanceM, old->distanceM + int(shift));

    // The flag is now false, so the road beyond the joint does not count as the old one and lane
    // answers cannot be carried over by a shift.
    nav->rejoinWith(state().route, fresh, here, 2000, false);
    EXPECT_TRUE(state().lanes.empty()) << "a new road ahead forgets the lanes";
}

// The driver turns round on the motorway 2 km from Ayton and drives 1.5 km back along the route:
// every fix lies on the line, yet the vehicle is going the wrong way.
TEST_F(NavigationDrive, TurningRoundOnTheRouteCountsAsLeavingIt)
{
    begin();
    drive();
    const auto &m = router.motorway();
    // Vertices 0 to 100 go out, then 99 back down to 25, so the vehicle retraces 75 vertex gaps of
    // the same line.
    std::vector<nav::Point> line(m.begin(), m.begin() + 101);
    for (int k = 99; k >= 25; --k)
        line.push_back(m[std::size_t(k)]);
    // The length up to index 100 is the path distance of the turning point, the measure that
    // trueGeomM and the speed function use.
    const double turnM = nav::streams::lengths(line)[100];
    // Slows to 5 m/s from 60 m before the turn to 30 m after it, and drives at 25 m/s elsewhere.
    const auto fixes = nav::streams::replay(
        line, [&](double s) { return s > turnM - 60 && s < turnM + 30 ? 5.0 : 25.0; }, 2.0, 7);
    const auto requestsBefore = routeBodies().size();
    std::optional<double> turnedAt, offAt, reroutedAt;
    for (const auto &f : fixes) {
        fix(f.pos, f.speedMps, f.headingDeg);
        settle();
        // Must be set before the check at the end of the loop: the first fix beyond the turn is
        // already allowed to count as off the route, while those before it are not.
        if (f.trueGeomM > turnM && !turnedAt)
            turnedAt = f.timeS;
        if (state().offRouteSince && !offAt)
            offAt = f.timeS;
        if (routeBodies().size() > requestsBefore && !reroutedAt)
            reroutedAt = f.timeS;
        if (!turnedAt) {
            ASSERT_FALSE(state().offRouteSince) << "at " << f.timeS << " s";
        }
    }
    ASSERT_TRUE(turnedAt);
    ASSERT_TRUE(offAt) << "the wrong way was never noticed";
    EXPECT_LE(*offAt, *turnedAt + 10);
    ASSERT_TRUE(reroutedAt);
    EXPECT_LE(*reroutedAt, *turnedAt + 20) << "a reroute by the usual rules";
    EXPECT_EQ(routeBodies()[requestsBefore]["purpose"], "reroute");
}

// A tunnel of 20 km without a fix: the first fix beyond it lies on the route, nothing is asked.
TEST_F(NavigationDrive, TwentyKilometresWithoutFixesEndOnTheRouteWithNoRequest)
{
    const auto line = nav::streams::motorwayLine(30'000);
    Json polyline = Json::array();
    for (const auto &p : line)
        polyline.push_back(Json::array({p.lat, p.lng}));
    const double lengthM = nav::streams::lengths(line).back();
    // Despite its name, failNext here queues a successful answer for the next route request, so it
    // has to come before begin(). The duration matches the 25 m/s of the replay.
    router.failNext(fakes::Reply::json(
        Json{{"distance_m", int(lengthM)}, {"duration_s", int(lengthM / 25)}, {"polyline", polyline}}));
    begin();
    drive();
    ASSERT_NEAR(state().route->distanceM, lengthM, 1);
    const auto inTunnel = [](double s) { return s > 2000 && s < 22'000; };
    const auto fixes = nav::streams::replay(line, [](double) { return 25.0; }, 2.0, 3, inTunnel);
    const auto requests = routeBodies().size();
    double lastTime = 0;
    bool beyond = false;
    for (const auto &f : fixes) {
        if (f.trueGeomM > 25'000)
            break;
        // The clock moves by the real gap between two fixes instead of the default second. Across
        // the tunnel that is about 20 000 / 25 = 800 s, which the navigation must take without
        // leaving the route.
        fix(f.pos, f.speedMps, f.headingDeg, 5, std::chrono::milliseconds(std::lround((f.timeS - lastTime) * 1000)));
        lastTime = f.timeS;
        settle();
        if (f.trueGeomM >= 22'000 && !beyond) {
            beyond = true;
            EXPECT_NEAR(state().progress->along, f.trueGeomM, 30) << "the first fix beyond the tunnel";
        }
        ASSERT_FALSE(state().offRouteSince) << "at " << f.trueGeomM << " m";
    }
    // Without this the test could pass on a stream that ended before the far side of the tunnel.
    EXPECT_TRUE(beyond);
    EXPECT_EQ(routeBodies().size(), requests) << "no route was asked for";
}

} // namespace
