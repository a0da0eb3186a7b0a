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
    EXPECT_EQ(bodies[1]["purpose"], "reroute");
    EXPECT_TRUE(bodies[1].contains("end_heading"));
    EXPECT_FALSE(bodies[1].contains("alternatives"));
    EXPECT_NE(state().route, first);
    double fromMotorway = 1e9; // the spliced route starts on the slip road
    for (const auto &p : router.motorway())
        fromMotorway = std::min(fromMotorway, distanceM(p.lat, p.lng, state().route->polyline.front().lat,
                                                        state().route->polyline.front().lng));
    EXPECT_GT(fromMotorway, 40);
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
    s.viaAlongs = {15'000};
    s.lanes[12'000] = std::vector<QStringList>{{"left"}, {"straight"}};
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

    nav->rejoinWith(state().route, fresh, here, 2000, false);
    EXPECT_TRUE(state().lanes.empty()) << "a new road ahead forgets the lanes";
}

} // namespace
