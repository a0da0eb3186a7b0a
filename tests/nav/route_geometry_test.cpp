/*
 * Checks the geometry of a built route: cutting out a stretch, reading the time at a distance, and
 * thinning a window of vertices to a point budget. Callers give distances in route metres, which
 * can differ from the length of the drawn line. `cum()` holds the line's own metres at each vertex
 * and `scale()` turns them into route metres, so the tests multiply the two to get expected
 * positions. The last test takes that scale to 0, where the way back cannot be a division.
 */
#include "nav_test_support.h"
#include "nav/route_follower.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;
using namespace corvane::nav::navtest;

namespace {

// 11 vertices 100 m apart, route metres twice the geometric ones.
RoutePtr doubledRoute() { return routeOver(straightLine(11, 100.0), 2.0); }

TEST(RouteSlice, InterpolatesItsEndsAndKeepsTheVerticesStrictlyBetween)
{
    const auto r = doubledRoute();
    const auto &v = r->polyline;
    // Gives the middle of segment i in route metres. For segment 1 that is 150 m on the line,
    // doubled to 300.
    const auto mid = [&](int i) { return (r->cum()[std::size_t(i)] + r->cum()[std::size_t(i) + 1]) / 2 * r->scale(); };
    // Runs from 300 to 900 route metres: the start point, vertices 2, 3 and 4, and the end point,
    // five in all.
    const auto s = r->slice(mid(1), mid(4)); // halfway along segments 1 and 4
    ASSERT_EQ(s.size(), 5u);
    expectSamePoint(s[0], lerp(v[1], v[2], 0.5));
    EXPECT_EQ(s[1], v[2]);
    EXPECT_EQ(s[3], v[4]);
    expectSamePoint(s[4], lerp(v[4], v[5], 0.5));
    // To the route's end: the last vertex once.
    const auto toEnd = r->slice(mid(8), r->distanceM);
    ASSERT_EQ(toEnd.size(), 3u);
    EXPECT_EQ(toEnd[1], v[9]);
    EXPECT_EQ(toEnd[2], v[10]);
}

TEST(RouteSlice, ClampsToTheLineAndNeedsTwoVertices)
{
    const auto r = doubledRoute();
    const auto &v = r->polyline;
    // The route is 2000 m long, so both distances clamp to its end. The slice still has two
    // points, the shape of a line without length.
    EXPECT_EQ(r->slice(5000, 6000), (std::vector<Point>{v.back(), v.back()})); // the last vertex twice
    EXPECT_EQ(r->slice(-50, -10), (std::vector<Point>{v.front(), v.front()}));
    // Beyond both ends the end vertices come twice: once as a vertex, once as the clamped end.
    EXPECT_EQ(r->slice(-50, 1e9).size(), v.size() + 2);
    // With fewer than two vertices there is no segment to interpolate on, so the slice is empty
    // instead of holding a lone point.
    EXPECT_TRUE(routeOver(straightLine(1))->slice(0, 100).empty());
    EXPECT_TRUE(routeOver({})->slice(0, 100).empty());
}

struct TimeCase {
    double x;
    double seconds;
};

TEST(RouteTime, IsLinearWithoutTraffic)
{
    const auto r = routeOfLength(10000, 600);
    // 5000 of 10'000 m is half of the 600 s. Beyond the end the time stays at 600 and does not
    // grow further.
    for (const TimeCase c : {TimeCase{0, 0}, {5000, 300}, {2500, 150}, {10000, 600}, {12000, 600}})
        EXPECT_DOUBLE_EQ(r->timeAt(c.x), c.seconds) << c.x;
}

TEST(RouteTime, FollowsTheTrafficStretches)
{
    RouteDraft d;
    d.distanceM = 10000;
    d.durationS = 600;
    // The stretch from 2000 to 3000 m is entered at 100 s and left at 400 s. Time is linear on
    // each of the three parts: 1000 m gives 50 s, 2500 m gives 250 s, and beyond the stretch the
    // remaining 200 s spread over 7000 m, so 4400 m gives 440 s.
    d.traffic = {{2000, 3000, 100, 400, true, 10, 0}};
    const auto r = RouteData::build(d);
    const auto beyond = [](double x) { return 400 + 200 * (x - 3000) / 7000; };
    for (const TimeCase c : {TimeCase{1000, 50}, {2000, 100}, {2500, 250}, {3000, 400}, {4400, beyond(4400)},
                             {6500, beyond(6500)}, {9999, beyond(9999)}, {10000, 600}, {15000, 600}})
        EXPECT_NEAR(r->timeAt(c.x), c.seconds, 1e-9) << c.x;
}

TEST(RouteTime, AStretchOfNoLengthHoldsTheEarlierTime)
{
    RouteDraft d;
    d.distanceM = 1000;
    d.durationS = 100;
    // Start and end share one metre, so the time jumps there from 40 to 70 s and there is no
    // length to divide by. At 500 m the earlier value counts; at 750 m it is 70 plus half of the
    // last 30 s, which is 85.
    d.traffic = {{500, 500, 40, 70, false, 0, 0}};
    const auto r = RouteData::build(d);
    EXPECT_DOUBLE_EQ(r->timeAt(250), 20);
    EXPECT_DOUBLE_EQ(r->timeAt(500), 40);
    EXPECT_DOUBLE_EQ(r->timeAt(750), 85);
}

TEST(RouteWindow, SimplifiesAStraightLineToItsEnds)
{
    const auto r = routeOver(straightLine(500), 1.03);
    const auto points = r->alongPoints(0, r->distanceM);
    // The vertices in between lie on the chord, within the tolerance, so two points describe 500
    // vertices. The last one carries the route's own length as its distance.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (AlongPoint{r->polyline.front().lat, r->polyline.front().lng, 0}));
    EXPECT_EQ(points[1].along, r->distanceM);
    EXPECT_EQ(points[1].lat, r->polyline.back().lat);
}

TEST(RouteWindow, TakesTheVerticesWithinAMetreOfTheWindow)
{
    const auto r = routeOver(straightLine(50, 20.0), 1.02);
    const auto along = [&](int k) { return r->cum()[std::size_t(k)] * r->scale(); };
    struct Case {
        double a, b;
        int first, last; // vertices expected at the ends; -1: no points
    };
    // Vertices are about 20.4 route metres apart. A start 0.9 m past vertex 5 still takes it, 1.1
    // m past begins at vertex 6. The window from 2 m past vertex 5 to 2 m past vertex 6 holds only
    // vertex 6, and fewer than two vertices give no points.
    for (const Case &c : {Case{along(5), along(10), 5, 10}, {along(5) + 0.9, along(9) - 0.9, 5, 9},
                          {along(5) + 1.1, along(9) + 0.9, 6, 9}, {along(5) + 1.1, along(6) - 1.1, -1, -1},
                          {along(5) + 2, along(6) + 2, -1, -1}, {-50, along(3), 0, 3}, {along(47), 1e6, 47, 49}}) {
        std::vector<double> alongs;
        for (const AlongPoint &p : r->alongPoints(c.a, c.b))
            alongs.push_back(p.along);
        if (c.first < 0)
            EXPECT_TRUE(alongs.empty()) << c.a << " .. " << c.b;
        else
            EXPECT_EQ(alongs, (std::vector<double>{std::round(along(c.first)), std::round(along(c.last))}))
                << c.a << " .. " << c.b;
    }
}

TEST(RouteWindow, AnEqualDistanceKeepsTheFirstVertex)
{
    // Two middle vertices the same distance off the chord; the tolerance keeps just one.
    RouteDraft d;
    // Both middle vertices lie about 11 m off the chord, beyond the 10 m tolerance. Once the first
    // is kept, the second is only about 4.5 m from the new chord and is dropped.
    d.polyline = {{45.0, 10.0}, {45.0001, 10.0001}, {45.0001, 10.0002}, {45.0, 10.0003}};
    d.distanceM = 100;
    const auto r = RouteData::build(d);
    const auto points = r->alongPoints(0, 100, {.toleranceM = 10});
    ASSERT_EQ(points.size(), 3u);
    // Keeping the second vertex instead would also leave three points, so the count does not
    // settle which one won; the longitude does.
    EXPECT_EQ(points[1].lng, 10.0001);
}

// A zig-zag of `count` vertices 20 m apart along, swinging 60 m either side.
RoutePtr zigZag(int count)
{
    std::vector<Point> line;
    Point base{47.0, 8.0};
    for (int i = 0; i < count; ++i) {
        // The swing is measured from `base`, which stays on the axis, so the offsets do not add
        // up. Neighbouring vertices end up 120 m apart across the line.
        line.push_back(streams::offset(base, 0, i % 2 ? 60.0 : -60.0));
        base = streams::offset(base, 20.0, 0);
    }
    return routeOver(std::move(line));
}

TEST(RouteWindow, DoublesTheToleranceUntilThePointsFitTheBudget)
{
    const auto r = zigZag(1500);
    // A budget too large to matter shows what the starting tolerance alone keeps. It must exceed
    // 1200, or the default budget would be met without any doubling.
    const auto all = r->alongWindow(0, r->distanceM, {.toleranceM = 8, .maxPoints = 100000});
    ASSERT_GT(all.points.size(), 1200u);
    EXPECT_EQ(all.doublings, 0);

    const auto fitted = r->alongWindow(0, r->distanceM);
    EXPECT_LE(fitted.points.size(), 1200u);
    EXPECT_GT(fitted.doublings, 0);
    // The tolerance grows only by doubling from 8 m: four doublings, for example, make it 128.
    EXPECT_DOUBLE_EQ(fitted.toleranceM, 8.0 * (1 << fitted.doublings));
    // Half the final tolerance would still have been too many.
    const auto before = r->alongWindow(0, r->distanceM, {.toleranceM = fitted.toleranceM / 2, .maxPoints = 100000});
    EXPECT_GT(before.points.size(), 1200u);
    EXPECT_EQ(r->alongPoints(0, r->distanceM), fitted.points);
}

TEST(RouteWindow, KeepsWhatASimplificationAtTheFinalToleranceKeeps)
{
    // Bends of several sizes, so that each doubling drops some points, not all.
    const auto line = streams::walkLine({45.0, 10.0}, 60'000, 20, [](double s) {
        return 40 * std::sin(s / 300) + 70 * std::sin(s / 2100) + 25 * std::sin(s / 97);
    });
    const auto r = routeOver(line, 1.01);
    // The budgets run from generous to barely more than the two ends, so the fit stops after
    // different numbers of doublings.
    for (int budget : {1200, 300, 40, 5}) {
        const auto fitted = r->alongWindow(1000, 50'000, {.toleranceM = 3, .maxPoints = budget});
        EXPECT_LE(fitted.points.size(), std::size_t(budget)) << budget;
        // One run at the final tolerance, with no budget in the way, must give the same points.
        // Doubling may therefore not leave behind traces of the finer passes.
        const auto direct = r->alongWindow(1000, 50'000, {.toleranceM = fitted.toleranceM, .maxPoints = 1'000'000});
        EXPECT_EQ(fitted.points, direct.points) << budget;
        // Without a doubling the starting tolerance already fits, and half of it says nothing.
        // After one, the previous step must have been over budget, or the line was thinned more
        // than needed.
        if (fitted.doublings > 0) {
            const auto half = r->alongWindow(1000, 50'000, {.toleranceM = fitted.toleranceM / 2, .maxPoints = 1'000'000});
            EXPECT_GT(half.points.size(), std::size_t(budget)) << budget;
        }
    }
}

TEST(RouteWindow, EndsForEveryBudgetAndTolerance)
{
    const auto r = zigZag(400);
    // The two ends are kept whatever the tolerance, so a budget below 2 cannot be met and the
    // doubling has to stop by another rule. With a budget of 3 the zig-zag also comes down to its
    // ends.
    for (int budget : {-3, 0, 1, 2, 3}) {
        const auto w = r->alongWindow(0, r->distanceM, {.toleranceM = 8, .maxPoints = budget});
        EXPECT_EQ(w.points.size(), 2u) << budget;
    }
    // Doubling does not help these values: 0 stays 0, -5 moves further below zero and NaN stays
    // NaN. The budget can be met only if the search goes on from a positive tolerance.
    for (double tolerance : {0.0, -5.0, std::nan("")}) {
        const auto w = r->alongWindow(0, r->distanceM, {.toleranceM = tolerance, .maxPoints = 10});
        EXPECT_LE(w.points.size(), 10u) << tolerance;
        EXPECT_GE(w.points.size(), 2u) << tolerance;
    }
}

TEST(RouteWindow, NeedsTwoVertices)
{
    EXPECT_TRUE(routeOver(straightLine(1))->alongPoints(0, 100).empty());
    EXPECT_TRUE(routeOver({})->alongPoints(0, 100).empty());
}

// A route whose length in route metres is 0 while its line has length: the scale is 0.
TEST(RouteOfNoLength, MapsAlongDistancesToTheLineEnds)
{
    auto line = straightLine(20, 20.0);
    const auto r = routeOver(line, 0.0, 100);
    ASSERT_EQ(r->distanceM, 0);
    EXPECT_EQ(r->scale(), 0.0);
    // Dividing by a scale of 0 would give infinity, or NaN for a distance of 0. Instead, 0 and
    // below map to the start of the line and anything above to its end.
    EXPECT_EQ(r->toGeom(-10), 0.0);
    EXPECT_EQ(r->toGeom(0), 0.0);
    EXPECT_EQ(r->toGeom(5), r->geomLength());

    EXPECT_EQ(r->slice(-5, 0), (std::vector<Point>{line.front(), line.front()}));
    const auto atEnd = r->slice(10, 20);
    ASSERT_EQ(atEnd.size(), 2u);
    expectSamePoint(atEnd[0], line.back());
    expectSamePoint(atEnd[1], line.back());
    // With this scale each vertex lies at 0 route metres, so a window from 0 to 0 takes in the
    // whole line and thins it to its two ends.
    const auto window = r->alongPoints(0, 0);
    ASSERT_EQ(window.size(), 2u);
    EXPECT_EQ(window[1].along, 0.0);

    RouteFollower f(r);
    const Progress p = f.update(line[7].lat, line[7].lng);
    EXPECT_EQ(p.along, 0.0);
    EXPECT_EQ(p.remainingS, 0);
    // The match itself is made in the line's own metres, so the offset stays a number although the
    // distance along is 0 wherever the fix lies.
    EXPECT_FALSE(std::isnan(p.offRouteM));
    EXPECT_EQ(f.pointAt(0).point, line.front());
    expectSamePoint(f.pointAt(50).point, line.back());
    // The line has 20 vertices, so its last segment is 18, where any positive distance puts the
    // cursor.
    EXPECT_EQ(f.cursor(), 18);
}

} // namespace
