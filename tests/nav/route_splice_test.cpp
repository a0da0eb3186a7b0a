/*
 * Checks two operations on finished routes: rejoin, which puts a fresh route in front of what
 * remains of the current one, and keepsTo, which tells whether a route follows a stretch of
 * another. The rejoin tests build both routes by hand and work out each expected position and time
 * from the join point x. The comparison tests cut candidates out of a long straight route, then
 * shift, bend or relabel them, so that each case probes one condition. Positions are in route
 * metres, which need not equal the metres measured along the line.
 */
#include "nav_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;
using namespace corvane::nav::navtest;

namespace {

// The instruction records the original position, so a maneuver can still be recognised after
// rejoin has moved its atM.
Maneuver spliceManeuver(const char *type, int atM)
{
    Maneuver m;
    m.type = QString::fromLatin1(type);
    m.atM = atM;
    m.instruction = QStringLiteral("i") + QString::number(atM);
    return m;
}

std::vector<int> atsOf(const std::vector<Maneuver> &actions)
{
    std::vector<int> out;
    for (const Maneuver &m : actions)
        out.push_back(m.atM);
    return out;
}

// 2000 route metres over about 1000 m of line (11 vertices), 200 s.
RoutePtr current()
{
    RouteDraft d;
    // Ten gaps of 100 m carry 2000 route metres, so the scale is about 2 and vertex i lies near
    // route metre 200 * i.
    d.polyline = straightLine(11, 100.0);
    d.distanceM = 2000;
    d.durationS = 200;
    d.trafficDelayS = 15;
    d.actions = {spliceManeuver("depart", 0), spliceManeuver("turn", 1100), spliceManeuver("turn", 1500),
                 spliceManeuver("arrive", 2000)};
    d.speedLimits = {{0, 90}, {800, 70}, {1600, std::nullopt}};
    d.notices = {"A", "B"};
    // The second stretch spans the join point 1100 used below, so it has to be clipped there and
    // also gives the travel time at that point.
    d.traffic = {{200, 400, 20, 45, false, 0, 0}, {500, 1200, 50, 130, true, 20, 30}};
    RoadWorks early, late;
    early.startM = 100;
    early.endM = 300;
    late.startM = 900;
    late.endM = 1150;
    late.title = "bridge";
    d.roadWorks = {early, late};
    d.legEnds = {800, 2000};
    return RouteData::build(d);
}

// 300 m from elsewhere to the current route.
RoutePtr fresh()
{
    RouteDraft d;
    // Starts at another place than the current line, so vertices of the two routes cannot be
    // mistaken for each other.
    d.polyline = straightLine(3, 100.0, {44.99, 10.0});
    d.distanceM = 300;
    d.durationS = 40;
    // Differs clearly from the 15 of the current route, so the test can tell which of the two
    // values the result carries.
    d.trafficDelayS = 99;
    d.actions = {spliceManeuver("depart", 0), spliceManeuver("arrive", 300)};
    d.speedLimits = {{0, 50}};
    d.notices = {"B", "C"};
    d.traffic = {{100, 200, 10, 20, false, 0, 0}};
    RoadWorks w;
    w.startM = 50;
    w.endM = 60;
    d.roadWorks = {w};
    d.legEnds = {300};
    // Present so that the test can see it dropped: the spliced route has no alternatives.
    d.alternatives = {routeOfLength(1, 1)};
    return RouteData::build(d);
}

TEST(RouteRejoin, SplicesTheFreshRouteOntoTheRemainder)
{
    const auto cur = current();
    const auto f = fresh();
    // The point x lies inside the jam from 500 to 1200 m, which takes from 50 to 130 s. The time
    // there is interpolated: 600 of 700 m are done, so c is about 118.6 s.
    const double x = 1100; // shift = 300 - 1100 = -800; time there 50 + 80 * 600 / 700
    const double c = 50 + 80.0 * 600 / 700;
    const auto r = cur->rejoin(*f, x);

    // 300 fresh metres plus the 2000 - 1100 = 900 that remain. The time follows the same pattern:
    // 40 + 200 - 118.6 gives 121 s.
    EXPECT_EQ(r->distanceM, 1200);
    EXPECT_EQ(r->durationS, int(std::lround(40 + 200 - c)));
    EXPECT_EQ(r->trafficDelayS, 15);
    // The maneuver at x and the fresh route's arrival are gone.
    EXPECT_EQ(atsOf(r->actions), (std::vector<int>{0, 700, 1200}));
    // The turn at 1500 moved by the shift of -800 to 700 and kept its text.
    EXPECT_EQ(r->actions[1].instruction, "i1500");
    EXPECT_EQ(r->actions.back().type, "arrive");
    // The 70 set at 800 is still in force at x, so it is restated at the join, 300. The change at
    // 1600 moves to 800.
    EXPECT_EQ(r->speedLimits, (std::vector<SpeedLimit>{{0, 50}, {300, 70}, {800, std::nullopt}}));
    // Fresh notices come first, then those of the current route that are not there yet, so B
    // appears once.
    EXPECT_EQ(r->notices, (QStringList{"B", "C", "A"}));

    ASSERT_EQ(r->traffic.size(), 2u);
    // Fresh stretches are taken over unshifted. The current stretch from 200 to 400 ends before x
    // and is gone.
    EXPECT_EQ(r->traffic[0], f->traffic[0]);
    // The jam is cut at x, so it starts at 1100 - 800 = 300 and ends at 1200 - 800 = 400. Its
    // times move by 40 - c, which puts its start at the fresh route's 40 s.
    EXPECT_DOUBLE_EQ(r->traffic[1].startM, 300);
    EXPECT_DOUBLE_EQ(r->traffic[1].endM, 400);
    EXPECT_DOUBLE_EQ(r->traffic[1].startS, 40);
    EXPECT_DOUBLE_EQ(r->traffic[1].endS, 130 + 40 - c);
    EXPECT_TRUE(r->traffic[1].jam);
    // The delay stays whole although part of the jam was cut off.
    EXPECT_EQ(r->traffic[1].delayS, 30);

    ASSERT_EQ(r->roadWorks.size(), 2u);
    // The works from 900 to 1150 are cut at x in the same way, giving 300 to 350. Those from 100
    // to 300 lie behind x and are dropped.
    EXPECT_DOUBLE_EQ(r->roadWorks[1].startM, 300);
    EXPECT_DOUBLE_EQ(r->roadWorks[1].endM, 350);
    EXPECT_EQ(r->roadWorks[1].title, "bridge");
    // The join is not a leg end: the fresh 300 is dropped, and so is the current 800 behind x. The
    // end at 2000 becomes 1200.
    EXPECT_EQ(r->legEnds, (std::vector<int>{1200}));
    EXPECT_TRUE(r->alternatives.empty());

    // The fresh line, then the current line beyond x (v6 .. v10).
    ASSERT_EQ(r->polyline.size(), 8u);
    EXPECT_EQ(r->polyline[2], f->polyline[2]);
    EXPECT_EQ(r->polyline[3], cur->polyline[6]);
    expectSamePoint(r->polyline[7], cur->polyline[10]);
    ASSERT_EQ(r->cum().size(), 8u);
    // The running lengths are laid anew along the joined line, so absolute values differ, but the
    // distance between the same vertices must not.
    EXPECT_NEAR(r->cum()[7] - r->cum()[3], cur->cum()[10] - cur->cum()[6], 1e-6);
}

TEST(RouteRejoin, AtTheStartKeepsTheWholeCurrentRoute)
{
    const auto cur = current();
    const auto f = fresh();
    // A point before the start acts like the start itself, so nothing is counted twice: 300 + 2000
    // = 2300 for both values.
    for (double x : {0.0, -50.0}) {
        const auto r = cur->rejoin(*f, x);
        EXPECT_EQ(r->distanceM, 2300);
        EXPECT_EQ(r->durationS, 240);
        // The three fresh vertices are followed by vertices 1 to 10; vertex 0 lies at the join
        // point and is left out.
        EXPECT_EQ(r->polyline.size(), 3 + 10u);
        expectSamePoint(r->polyline.back(), cur->polyline.back());
        EXPECT_EQ(r->polyline[3], cur->polyline[1]);
        EXPECT_EQ(atsOf(r->actions), (std::vector<int>{0, 1400, 1800, 2300})); // the current depart at x is dropped
        EXPECT_EQ(r->speedLimits, (std::vector<SpeedLimit>{{0, 50}, {300, 90}, {1100, 70}, {1900, std::nullopt}}));
    }
}

TEST(RouteRejoin, PastTheEndKeepsOnlyTheLastVertex)
{
    const auto cur = current();
    const auto r = cur->rejoin(*fresh(), 5000);
    EXPECT_EQ(r->distanceM, 300);
    EXPECT_EQ(r->polyline.size(), 4u);
    expectSamePoint(r->polyline.back(), cur->polyline.back());
    // No limit has been in force since 1600, and that state is restated at the join even though no
    // metres remain.
    EXPECT_EQ(r->speedLimits.back(), (SpeedLimit{300, std::nullopt}));
}

// A 12 km straight route with vertices every 20 m; route metres equal geometric ones.
RoutePtr straightRoute() { return routeOver(straightLine(601, 20.0)); }

// The part of `other` from a to b, moved `northM` to the side, as a route of `distanceM`.
RoutePtr candidate(const RouteData &other, double a, double b, int distanceM, double northM = 30)
{
    RouteDraft d;
    // The length given to the route is separate from the geometry, so a case can fail on its
    // length while its line fits, or the reverse.
    for (const Point &p : other.slice(a, b))
        d.polyline.push_back(streams::offset(p, 0, northM));
    d.distanceM = distanceM;
    return RouteData::build(d);
}

TEST(RouteComparison, KeepsToAStretchWithinItsLengthAndDistance)
{
    const auto other = straightRoute();
    const double a = 3000, b = 9000; // 6 km: lengths within 500 m pass
    struct Case {
        const char *what;
        RoutePtr cand;
        bool keeps;
    };
    // The candidate already runs 30 m beside the other route, so northM adds to that: bent(0, 25)
    // puts the first vertex 55 m off.
    auto bent = [&](int index, double northM) {
        RouteDraft d;
        d.polyline = candidate(*other, a, b, 6000)->polyline;
        d.polyline[std::size_t(index)] = streams::offset(d.polyline[std::size_t(index)], 0, northM);
        d.distanceM = 6000;
        return RouteData::build(d);
    };
    const auto lastOff = bent(int(candidate(*other, a, b, 6000)->polyline.size()) - 1, 30);
    RouteDraft empty;
    // The length matches the stretch, so this case can fail just for want of vertices.
    empty.distanceM = 6000;
    const auto noVertices = RouteData::build(empty);
    // The cases stand in pairs on either side of a limit: 250 m longer passes and 501 m shorter
    // fails, 30 m aside passes and 45 m fails. Moving a limit means moving its pair.
    for (const Case &c : {
             Case{"600 m longer", candidate(*other, a, b, 6600), false},
             Case{"250 m longer, 30 m beside", candidate(*other, a, b, 6250), true},
             Case{"501 m shorter", candidate(*other, a, b, 5499), false},
             Case{"45 m beside", candidate(*other, a, b, 6000, 45), false},
             Case{"from 900 m before a", candidate(*other, a - 900, b - 900, 6000), true},
             Case{"from 1100 m before a", candidate(*other, a - 1100, b - 1100, 6000), false},
             Case{"to 290 m beyond b", candidate(*other, a + 290, b + 290, 6000), true},
             Case{"to 350 m beyond b", candidate(*other, a + 350, b + 350, 6000), false},
             Case{"a tested vertex 55 m off", bent(0, 25), false},
             Case{"only the last vertex 60 m off", lastOff, false},
             Case{"no vertices", noVertices, false},
         })
        EXPECT_EQ(c.cand->keepsTo(*other, a, b), c.keeps) << c.what;
}

TEST(RouteComparison, ChecksAboutThirtyVerticesOnly)
{
    const auto other = straightRoute();
    // Vertex 1 of 501 lies far off, but only every 16th vertex and the last are tested.
    RouteDraft d;
    // 10 km with a vertex every 20 m gives 501 vertices, and 501 / 30 cut to a whole number is the
    // step of 16. Vertex 1 falls between the tested ones.
    d.polyline = candidate(*other, 1000, 11000, 10000, 0)->polyline;
    // Guards the premise: with few vertices the step could fall to 1, and then vertex 1 would be
    // tested.
    ASSERT_GT(d.polyline.size(), 400u);
    d.polyline[1] = streams::offset(d.polyline[1], 0, 500);
    d.distanceM = 10000;
    EXPECT_TRUE(RouteData::build(d)->keepsTo(*other, 1000, 11000));
}

TEST(RouteComparison, IsFalseAgainstARouteWithoutALine)
{
    const auto other = routeOfLength(12000, 600);
    // Cut from the straight route, since slicing needs a line; the candidate has one, and the
    // route it is compared with does not.
    EXPECT_FALSE(candidate(*straightRoute(), 1000, 11000, 10000)->keepsTo(*other, 1000, 11000));
}

} // namespace
