/*
 * Checks both directions of following a route. `update()` matches a fix to a segment near the
 * previous match and reports progress, while `progressAt()` derives what remains, the limit and
 * the next maneuver from a distance along the route. `pointAt()` and `peek()` go the other way,
 * from a distance to a point and its bearing. The follower keeps a matched segment and a cursor
 * between calls, so the order of calls within a test matters.
 */
#include "nav/route_follower.h"
#include "nav_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace corvane::nav {
// Reaches the follower's match index for the cases no fix could make.
class RouteFollowerProbe {
public:
    // The index goes in unchecked, so a test can put the match beyond the end of the line, where
    // no fix would take it.
    static void setSeg(RouteFollower &f, int seg) { f.m_seg = seg; }
};
} // namespace corvane::nav

using namespace corvane;
using namespace corvane::nav;
using namespace corvane::nav::navtest;

namespace {

// The line stays empty: limits and maneuvers are looked up by distance along the route alone, so
// these tests need no geometry.
RoutePtr routeWith(std::vector<Maneuver> actions, std::vector<SpeedLimit> limits, int distanceM = 10000,
                   int durationS = 600)
{
    RouteDraft d;
    d.distanceM = distanceM;
    d.durationS = durationS;
    d.actions = std::move(actions);
    d.speedLimits = std::move(limits);
    return RouteData::build(std::move(d));
}

Maneuver at(int atM)
{
    Maneuver m;
    m.type = QStringLiteral("turn");
    m.atM = atM;
    return m;
}

TEST(ProgressAt, GivesWhatRemains)
{
    struct Case {
        int distanceM, durationS;
        double along;
        double remainingM;
        int remainingS;
    };
    // The time left is the route's duration scaled by the share of distance left, rounded: 601 ×
    // 7500 / 10000 = 450.75 gives 451. Past the end both values stop at 0, but before the start
    // they are not capped: at -100 m there are 10'100 m and 606 s to go. A route of length 0 gives
    // 0 s, where a plain division would fail.
    for (const Case &c : {Case{10000, 600, 2500, 7500, 450}, {10000, 600, 10500, 0, 0}, {10000, 600, 0, 10000, 600},
                          {10000, 601, 2500, 7500, 451}, {10000, 600, -100, 10100, 606}, {0, 600, 0, 0, 0}}) {
        RouteFollower f(routeOfLength(c.distanceM, c.durationS));
        // The second argument is the distance off the route, which is passed through to the result
        // unchanged.
        const Progress p = f.progressAt(c.along, 7.5);
        EXPECT_EQ(p.along, c.along);
        EXPECT_EQ(p.offRouteM, 7.5);
        EXPECT_DOUBLE_EQ(p.remainingM, c.remainingM) << c.along;
        EXPECT_EQ(p.remainingS, c.remainingS) << c.along;
    }
}

TEST(ProgressAt, GivesTheLimitInForce)
{
    struct Case {
        std::vector<SpeedLimit> limits;
        double along;
        std::optional<int> kmh;
    };
    // A limit holds from its own metre onwards, and an entry without a value ends the one before
    // it: 80 still applies at 999 m, nothing at 1000.
    const std::vector<SpeedLimit> endsAt1000{{0, 80}, {1000, std::nullopt}};
    // Before the first entry there is no limit, as at 100 m when the list starts at 200. In the
    // unsorted case the walk meets 2000 first and stops there, so 80 stays in force at 1500 m
    // although the entry at 1000 m comes later in the list.
    for (const Case &c : {Case{endsAt1000, 999, 80}, {endsAt1000, 1000, std::nullopt}, {endsAt1000, 0, 80},
                          {{{200, 60}}, 100, std::nullopt}, {{{200, 60}}, 200, 60}, {{}, 500, std::nullopt},
                          // Out of order: the walk stops at the first limit beyond.
                          {{{0, 80}, {2000, 60}, {1000, 50}}, 1500, 80}}) {
        RouteFollower f(routeWith({}, c.limits));
        EXPECT_EQ(f.progressAt(c.along).limitKmh, c.kmh) << c.along;
    }
}

TEST(ProgressAt, TakesTheNextManeuverMoreThanFiveMetresAhead)
{
    struct Case {
        std::vector<int> ats;
        double along;
        std::optional<int> next;
    };
    // The five metres are exclusive: from 1000 m, a maneuver at 1005 counts as passed and the one
    // at 1006 is next. From 40 m, the one at 44 is skipped for the one at 46.
    for (const Case &c : {Case{{1004, 1200}, 1000, 1200}, {{1005, 1200}, 1000, 1200}, {{1006, 1200}, 1000, 1006},
                          {{1004}, 1000, std::nullopt}, {{}, 0, std::nullopt}, {{0, 44, 46}, 40, 46},
                          // Out of order: the first in list order wins.
                          {{1200, 500}, 0, 1200}}) {
        std::vector<Maneuver> actions;
        for (int a : c.ats)
            actions.push_back(at(a));
        RouteFollower f(routeWith(actions, {}));
        const Progress p = f.progressAt(c.along);
        // The maneuver and the distance to it are either both present or both absent, so a caller
        // may test just one of them.
        if (!c.next) {
            EXPECT_FALSE(p.next) << c.along;
            EXPECT_FALSE(p.nextInM);
        } else {
            ASSERT_TRUE(p.next) << c.along;
            EXPECT_EQ(p.next->atM, *c.next);
            EXPECT_EQ(p.nextInM, *c.next - c.along);
        }
    }
}

TEST(ProgressAt, ArrivesAtTheLocalTimeNowPlusWhatRemains)
{
    // The clock stands at midnight UTC, which is 02:00 in Sofia in winter. With 7500 of 10'000 m
    // left, 450 of the 600 s remain, so the arrival is 7 min 30 s later.
    FakeClock clock(TimePoint(std::chrono::seconds(1'735'689'600)), QTimeZone("Europe/Sofia"));
    RouteFollower f(routeOfLength(10000, 600));
    const QDateTime eta = f.progressAt(2500).eta(clock);
    EXPECT_EQ(eta, clock.nowLocal().addSecs(450));
    EXPECT_EQ(eta.toString(Qt::ISODate), "2025-01-01T02:07:30+02:00");
}

TEST(FollowerUpdate, MatchesAFixOnAVertex)
{
    const auto r = routeOver(straightLine(50), 1.5, 900);
    RouteFollower f(r);
    const Point v10 = r->polyline[10];
    const Progress p = f.update(v10.lat, v10.lng);
    EXPECT_NEAR(p.offRouteM, 0, 1e-6);
    EXPECT_NEAR(p.along, r->cum()[10] * r->scale(), 1e-6);
    // Segment k runs from vertex k to vertex k + 1, so vertex 10 lies on segments 9 and 10 at the
    // same distance. On a tie the earlier match is kept.
    EXPECT_EQ(f.seg(), 9); // the first of the two segments that meet there
    EXPECT_NEAR(p.remainingM, r->distanceM - p.along, 1e-9);
}

TEST(FollowerUpdate, SearchesFromThirtyBehindToTwoHundredAhead)
{
    const auto r = routeOver(straightLine(600));
    RouteFollower f(r);
    // Puts the match at segment 0, from which the window below is counted.
    f.update(r->polyline[0].lat, r->polyline[0].lng);

    // 300 segments ahead, 10 m beside: the window ends at segment 199.
    const Point ahead = streams::offset(r->polyline[300], 0, 10);
    Progress p = f.update(ahead.lat, ahead.lng);
    // From segment 0 the window covers segments 0 to 199. The nearest point in it is the far end
    // of segment 199, which is vertex 200, so the reported offset is mostly the road still missing
    // up to vertex 300.
    EXPECT_EQ(f.seg(), 199);
    const auto along = [&](int k) { return r->cum()[std::size_t(k)] * r->scale(); };
    EXPECT_NEAR(p.along, along(200), 1e-6);
    EXPECT_NEAR(p.offRouteM, r->cum()[300] - r->cum()[200], 3.0); // flat and great-circle metres differ a little
    // The next fix there reaches it.
    p = f.update(ahead.lat, ahead.lng);
    EXPECT_NEAR(p.along, along(300), 1e-6);
    EXPECT_NEAR(p.offRouteM, 10, 0.05);

    // 50 segments back: the window starts 30 behind.
    const Point back = r->polyline[250];
    p = f.update(back.lat, back.lng);
    // The match stood at segment 299, the first of the two that meet at vertex 300. Thirty back is
    // 269, so the nearest point is the start of that segment, still 19 vertices short of the fix.
    EXPECT_EQ(f.seg(), 269);
    EXPECT_NEAR(p.along, along(269), 1e-6);
}

TEST(FollowerUpdate, FallsBackOnALineOfFewerThanTwoVertices)
{
    RouteDraft d;
    d.distanceM = 1000;
    d.durationS = 90;
    d.polyline = {{45.0, 10.0}};
    d.actions = {at(500)};
    d.speedLimits = {{0, 50}};
    // The one-vertex case has to come first, because the second pass clears the shared draft's
    // line. Each build works on a copy, so the draft stays usable.
    for (bool empty : {false, true}) {
        if (empty)
            d.polyline.clear();
        RouteFollower f(RouteData::build(d));
        const Progress p = f.update(45.001, 10.0);
        EXPECT_EQ(p.along, 0);
        EXPECT_EQ(p.offRouteM, 0);
        // With one vertex the distance left is the straight line from the fix to it: 0.001° of
        // latitude is about 111.19 m. With none it is 0. The time left is the full duration, and
        // the draft's maneuver and limit are not reported.
        EXPECT_NEAR(p.remainingM, empty ? 0.0 : 111.19, 0.01);
        EXPECT_EQ(p.remainingS, 90);
        EXPECT_FALSE(p.next);
        EXPECT_FALSE(p.nextInM);
        EXPECT_FALSE(p.limitKmh);
        EXPECT_EQ(f.pointAt(100).point, empty ? Point{} : d.polyline.front());
        EXPECT_EQ(f.peek(100).bearing, 0);
    }
}

TEST(FollowerUpdate, AnEmptyWindowKeepsTheMatchAndReportsNoDistance)
{
    const auto r = routeOver(straightLine(50));
    RouteFollower f(r);
    // A line of 50 vertices has segments 0 to 48, so a window that starts 30 behind 1000 holds
    // none of them. No distance is measured and the offset stays infinite, while the distance
    // along is clamped to the route's end and remains usable.
    RouteFollowerProbe::setSeg(f, 1000);
    const Progress p = f.update(r->polyline[5].lat, r->polyline[5].lng);
    EXPECT_EQ(f.seg(), 1000);
    EXPECT_TRUE(std::isinf(p.offRouteM));
    EXPECT_TRUE(std::isfinite(p.along));
    EXPECT_NEAR(p.along, r->distanceM, 1e-6);
}

TEST(FollowerPoint, GivesTheBearingOfTheSegment)
{
    const Point o{45.0, 10.0};
    struct Case {
        double east, north, bearing;
    };
    // Bearings run clockwise from north within 0 to just under 360. West is the case that needs
    // wrapping: it must come out as 270, not -90.
    for (const Case &c : {Case{100, 0, 90}, {0, 100, 0}, {0, -100, 180}, {-100, 0, 270}, {100, 100, 45}}) {
        RouteFollower f(routeOver({o, streams::offset(o, c.east, c.north)}));
        const double b = f.pointAt(10).bearing;
        EXPECT_NEAR(b, c.bearing, 0.3) << c.east << "," << c.north;
        EXPECT_GE(b, 0);
        EXPECT_LT(b, 360);
    }
}

TEST(FollowerPoint, ClampsToTheLineEnds)
{
    const auto line = streams::walkLine({45.0, 10.0}, 2000, 20, [](double s) { return s / 20; });
    const auto r = routeOver(line, 1.2);
    RouteFollower f(r);
    const RoutePoint end = f.pointAt(1e9);
    EXPECT_EQ(end.point, line.back());
    EXPECT_DOUBLE_EQ(end.bearing, bearingDeg(line[line.size() - 2], line.back()));
    // At the far end the cursor rests on the last segment, not on the last vertex, so there are
    // still two vertices to take a bearing from.
    EXPECT_EQ(f.cursor(), int(line.size()) - 2);
    const RoutePoint start = f.pointAt(-100);
    EXPECT_EQ(start.point, line.front());
    EXPECT_DOUBLE_EQ(start.bearing, bearingDeg(line[0], line[1]));
    // The cursor also moves backwards, here from the last segment to the first in one call.
    EXPECT_EQ(f.cursor(), 0);
    // Halfway along segment 3.
    const double mid = (r->cum()[3] + r->cum()[4]) / 2 * r->scale();
    expectSamePoint(f.pointAt(mid).point, lerp(line[3], line[4], 0.5), 1e-9);
    EXPECT_EQ(f.cursor(), 3);
}

TEST(FollowerPoint, AJumpLandsWhereAWalkWould)
{
    const auto line = streams::motorwayLine(40'000);
    const auto r = routeOver(line, 1.04);
    // Both followers share one route but each has its own cursor, so only the way they reach the
    // target differs.
    RouteFollower walker(r), jumper(r);
    for (double x = 0; x <= 5000; x += 25) {
        walker.pointAt(x);
        jumper.pointAt(x);
    }
    for (double x = 5000; x <= 25000; x += 25)
        walker.pointAt(x);
    // The extra 7.3 m keep the target off the 25 m grid, so the walker has not stood at this very
    // point before.
    const double target = 25000.0 + 7.3;
    const RoutePoint walked = walker.pointAt(target);
    const RoutePoint jumped = jumper.pointAt(target); // 20 km from the cursor
    EXPECT_EQ(jumper.cursor(), walker.cursor());
    // The points are compared exactly, not within a tolerance: a jump must end on the same segment
    // and interpolate in the same way as a walk.
    EXPECT_EQ(jumped.point, walked.point);
    EXPECT_EQ(jumped.bearing, walked.bearing);
    // And back again.
    EXPECT_EQ(jumper.pointAt(1000).point, walker.peek(1000).point);
}

TEST(FollowerPoint, PeekKeepsTheCursor)
{
    const auto r = routeOver(streams::motorwayLine(20'000));
    RouteFollower f(r);
    f.pointAt(3000);
    const int cursor = f.cursor();
    // The peek has to come before `pointAt(12000)`, which moves the cursor. The final check shows
    // that the two distances lie on different segments, without which an unchanged cursor would
    // prove nothing.
    const RoutePoint peeked = f.peek(12000);
    EXPECT_EQ(f.cursor(), cursor);
    EXPECT_EQ(peeked.point, f.pointAt(12000).point);
    EXPECT_NE(f.cursor(), cursor);
}

} // namespace
