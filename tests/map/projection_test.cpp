#include "map/camera.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane::map;

namespace {

double lngDiff(double a, double b) { return std::abs(wrapLng(a - b)); }

} // namespace

TEST(Mercator, KnownPoints)
{
    const QPointF origin = mercator::project({0, 0});
    EXPECT_DOUBLE_EQ(origin.x(), 0.5);
    EXPECT_NEAR(origin.y(), 0.5, 1e-12);
    // The latitude limit is the top and bottom edge of the square world.
    EXPECT_NEAR(mercator::project({mercator::kMaxLat, -180}).y(), 0, 1e-9);
    EXPECT_NEAR(mercator::project({-mercator::kMaxLat, 180}).y(), 1, 1e-9);
    // Beyond the limit the position is held at the edge.
    EXPECT_NEAR(mercator::project({89.9, 0}).y(), 0, 1e-9);
    EXPECT_NEAR(mercator::project({-90, 0}).y(), 1, 1e-9);
    // Sofia at zoom 10 lies in tile 578/377 (computed by hand from the tile formulas).
    const QPointF sofia = mercator::project({42.6977, 23.3219}) * (1 << 10);
    EXPECT_NEAR(sofia.x(), 578.33785, 1e-4);
    EXPECT_NEAR(sofia.y(), 377.44093, 1e-4);
}

TEST(Mercator, WrapLongitude)
{
    const struct { double in, out; } cases[] = {
        {0, 0}, {179.5, 179.5}, {180, -180}, {-180, -180}, {190, -170}, {-190, 170}, {540, -180}, {-725, -5},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(wrapLng(c.in), c.out) << c.in;
}

// Screen to map and back, for flat, turned and tilted cameras, at the latitude limit and on both
// sides of the antimeridian.
// The runs of a path within a window, against projecting every point and keeping the steps whose
// box meets the window. The windows' edges lie between the paths' points.
TEST(Mercator, RunsInAWindowAreThoseOfTheWholeProjectedPath)
{
    const auto expected = [](const Path &path, const QRectF &window) {
        const std::vector<QPointF> all = mercator::projectPath(path);
        std::vector<std::vector<QPointF>> runs;
        bool open = false;
        for (std::size_t i = 1; i < all.size(); ++i) {
            const QRectF box = QRectF(all[i - 1], all[i]).normalized();
            if (box.right() < window.left() || box.left() > window.right() || box.bottom() < window.top()
                || box.top() > window.bottom()) {
                open = false;
                continue;
            }
            if (!open)
                runs.push_back({all[i - 1]});
            open = true;
            runs.back().push_back(all[i]);
        }
        return runs;
    };
    // Around the world's unit point (x, y), half as wide and high as given.
    const auto around = [](double lat, double lng, double half) {
        const QPointF c = mercator::project({lat, lng});
        return QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half);
    };
    Path wavy; // in and out of the window's band of latitudes on its way east
    for (int i = 0; i < 2000; ++i)
        wavy.push_back({42.7 + 0.3 * std::sin(i * 0.05), 23.0 + i * 0.0011});
    Path eastward; // across the antimeridian from 170 E to 170 W
    for (int i = 0; i <= 200; ++i)
        eastward.push_back({10 + i * 0.013, wrapLng(170.00003 + i * 0.1)});
    Path polar; // north past the latitude limit and back
    for (int i = 0; i <= 100; ++i)
        polar.push_back({80.00007 + 9.8 * std::sin(i * 0.0314), 5 + i * 0.01});
    const struct {
        const char *name;
        Path path;
        QRectF window;
    } cases[] = {
        {"a band the route winds through", wavy, around(42.7, 23.8, 0.0004)},
        {"a window beside the route", wavy, around(40, 23.8, 0.0004)},
        {"a window over the antimeridian", eastward, around(11.3, 180, 0.002)},
        {"past it, where the route goes on", eastward, around(11.93, 185, 0.002)},
        {"the copy of the world west of it", eastward, around(11.3, 180, 0.002).translated(-1, 0)},
        {"a window reaching past the top", polar, QRectF(0.5141, -0.2, 0.002, 0.3)},
        {"a window below the limit", polar, around(82, 5.5, 0.004)},
    };
    const auto same = [](const std::vector<std::vector<QPointF>> &runs, const std::vector<std::vector<QPointF>> &want) {
        ASSERT_EQ(runs.size(), want.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_EQ(runs[r].size(), want[r].size()) << r;
            for (std::size_t i = 0; i < runs[r].size(); ++i) {
                EXPECT_NEAR(runs[r][i].x(), want[r][i].x(), 1e-12);
                EXPECT_NEAR(runs[r][i].y(), want[r][i].y(), 1e-12);
            }
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        same(mercator::projectRunsIn(LinePoints(c.path), c.window), expected(c.path, c.window));
        // A stretch of the path shared with others, with ends of its own halfway along its first
        // and last steps, is drawn as the same points given whole.
        const auto shared = std::make_shared<const SharedPath>(c.path);
        const auto half = [&](std::size_t i) {
            return LatLng{(c.path[i].lat + c.path[i + 1].lat) / 2, (c.path[i].lng + c.path[i + 1].lng) / 2};
        };
        const LinePoints stretch(shared, 5, c.path.size() - 5, half(4), half(c.path.size() - 5));
        same(mercator::projectRunsIn(stretch, c.window), expected(stretch.toPath(), c.window));
    }
    // Some cases must find something, or they compare nothing.
    EXPECT_GT(mercator::projectRunsIn(LinePoints(wavy), around(42.7, 23.8, 0.0004)).size(), 1u);
    EXPECT_EQ(mercator::projectRunsIn(LinePoints(eastward), around(11.3, 180, 0.002)).size(), 1u);
    EXPECT_EQ(mercator::projectRunsIn(LinePoints(eastward), around(11.93, 185, 0.002)).size(), 1u);
    EXPECT_EQ(mercator::projectRunsIn(LinePoints(polar), QRectF(0.5141, -0.2, 0.002, 0.3)).size(), 1u);
    EXPECT_TRUE(mercator::projectRunsIn(LinePoints(), QRectF(0, 0, 1, 1)).empty());
}

TEST(LinePoints, StretchesOfASharedPathReadAndCompareAsTheirPoints)
{
    Path points;
    for (int i = 0; i < 300; ++i)
        points.push_back({42 + i * 0.001, 23 + i * 0.002});
    const auto shared = std::make_shared<const SharedPath>(points);
    const LatLng head{41.9995, 22.999}, tail{42.5, 23.9};
    const LinePoints stretch(shared, 10, 200, head, tail);
    ASSERT_EQ(stretch.size(), 192u);
    EXPECT_EQ(stretch.front(), head);
    EXPECT_EQ(stretch[1], points[10]);
    EXPECT_EQ(stretch[190], points[199]);
    EXPECT_EQ(stretch.back(), tail);
    Path expected{head};
    expected.insert(expected.end(), points.begin() + 10, points.begin() + 200);
    expected.push_back(tail);
    EXPECT_EQ(stretch.toPath(), expected);
    EXPECT_EQ(LinePoints(shared, 0, 1000).size(), 300u); // clamped to the path

    const struct {
        const char *name;
        LinePoints other;
        bool equal;
    } cases[] = {
        {"the same stretch", LinePoints(shared, 10, 200, head, tail), true},
        {"its points as a path of their own", LinePoints(expected), true},
        {"the head moved along the same step", LinePoints(shared, 10, 200, LatLng{41.9996, 22.999}, tail), false},
        {"the tail moved", LinePoints(shared, 10, 200, head, LatLng{42.5, 23.91}), false},
        {"the head taken from the shared path", LinePoints(shared, 9, 200, std::nullopt, tail), false},
        {"one point more", LinePoints(shared, 10, 201, head, tail), false},
        {"the same points from another copy", LinePoints(std::make_shared<const SharedPath>(points), 10, 200, head, tail), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stretch == c.other, c.equal) << c.name;
    // A head that happens to be the shared point before the stretch is the same line.
    EXPECT_EQ(LinePoints(shared, 10, 200, points[9], tail), LinePoints(shared, 9, 200, std::nullopt, tail));
    EXPECT_TRUE(LinePoints().empty());
    EXPECT_EQ(LinePoints(), LinePoints(Path()));
}

TEST(ViewProjection, RoundTrips)
{
    const Camera cameras[] = {
        {{0, 0}, 3, 0, 0},
        {{42.7, 23.3}, 12.4, 30, 0},
        {{42.7, 23.3}, 15, -75, 45},
        {{84.9, 10}, 6, 0, 0},
        {{-84.9, -170}, 6, 200, 30},
        {{10, 179.99}, 14, 30, 50},
        {{-20, -179.999}, 9, 0, 60},
    };
    const QSizeF size(1280, 720);
    for (const Camera &cam : cameras) {
        const ViewProjection vp(cam, size);
        for (double sx : {0.0, 333.0, 640.0, 1279.0}) {
            for (double sy : {40.0, 360.0, 719.0}) {
                const auto p = vp.screenToMap({sx, sy});
                ASSERT_TRUE(p) << sx << "," << sy;
                const QPointF back = vp.mapToScreen(*p);
                if (std::abs(p->lat) < mercator::kMaxLat - 1e-9) {
                    EXPECT_NEAR(back.x(), sx, 1e-5) << cam.center.lat << " " << cam.center.lng;
                    EXPECT_NEAR(back.y(), sy, 1e-5) << cam.center.lat << " " << cam.center.lng;
                }
                EXPECT_GE(p->lng, -180);
                EXPECT_LT(p->lng, 180);
            }
        }
        // The centre of the view is the camera centre.
        const auto mid = vp.screenToMap({640, 360});
        ASSERT_TRUE(mid);
        EXPECT_NEAR(mid->lat, mercator::clampLat(cam.center.lat), 1e-9);
        EXPECT_NEAR(lngDiff(mid->lng, cam.center.lng), 0, 1e-9);
    }
}

TEST(ViewProjection, PointsBeyondTheLatitudeLimitLandOnTheEdge)
{
    const Camera cam{{80, 0}, 4, 0, 0};
    const ViewProjection vp(cam, {800, 600});
    const QPointF pole = vp.mapToScreen({90, 0});
    const QPointF limit = vp.mapToScreen({mercator::kMaxLat, 0});
    EXPECT_NEAR(pole.y(), limit.y(), 1e-9);
    const auto back = vp.screenToMap(limit);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->lat, mercator::kMaxLat, 1e-9);
}

TEST(ViewProjection, AcrossTheAntimeridianTheNearCopyIsShown)
{
    const Camera cam{{0, 179.9}, 10, 0, 0};
    const ViewProjection vp(cam, {1000, 1000});
    // 0.2 degrees east of the camera, written as a western longitude.
    const QPointF east = vp.mapToScreen({0, -179.9});
    const double pxPerDeg = mercator::worldSize(10) / 360;
    EXPECT_NEAR(east.x(), 500 + 0.2 * pxPerDeg, 1e-6);
    const auto back = vp.screenToMap(east);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->lng, -179.9, 1e-9);
}

TEST(ViewProjection, BearingTurnsTheMap)
{
    // Facing east: a point east of the centre is straight up, north is to the left.
    const ViewProjection vp({{0, 0}, 5, 90, 0}, {400, 400});
    const QPointF east = vp.mapToScreen({0, 1});
    EXPECT_NEAR(east.x(), 200, 1e-6);
    EXPECT_LT(east.y(), 200);
    const QPointF north = vp.mapToScreen({1, 0});
    EXPECT_LT(north.x(), 200);
    EXPECT_NEAR(north.y(), 200, 1e-6);
}

TEST(ViewProjection, TiltShrinksTheFarSideAndKeepsTheCentre)
{
    const ViewProjection flat({{0, 0}, 10, 0, 0}, {800, 600});
    const ViewProjection tilted({{0, 0}, 10, 0, 45}, {800, 600});
    EXPECT_DOUBLE_EQ(tilted.scaleAt({400, 300}), 1);
    EXPECT_LT(tilted.scaleAt({400, 0}), 1);
    EXPECT_GT(tilted.scaleAt({400, 600}), 1);
    // A square north of the centre looks narrower and flatter than on the flat map.
    const QPointF a = tilted.mapToScreen({0.05, -0.05}), b = tilted.mapToScreen({0.05, 0.05});
    const QPointF fa = flat.mapToScreen({0.05, -0.05}), fb = flat.mapToScreen({0.05, 0.05});
    EXPECT_LT(b.x() - a.x(), fb.x() - fa.x());
    EXPECT_GT(a.y(), fa.y());
}

// The scene-graph matrix draws every vertex where the projection puts it.
TEST(ViewProjection, MatrixAgreesWithProjection)
{
    const Camera cams[] = {{{42.7, 23.3}, 13.3, 30, 40}, {{-33, 151}, 8, -120, 0}, {{0, 0}, 2, 0, 60}};
    for (const Camera &cam : cams) {
        const ViewProjection vp(cam, {1280, 720});
        const QPointF origin = vp.centerWorld() + QPointF(123.5, -77.25);
        const QMatrix4x4 m = vp.matrix(origin);
        for (QPointF local : {QPointF(0, 0), QPointF(300, -200), QPointF(-500, 100), QPointF(10, 400)}) {
            const QPointF expected = vp.worldToScreen(origin + local);
            const QVector4D v = m * QVector4D(float(local.x()), float(local.y()), 0, 1);
            EXPECT_NEAR(v.x() / v.w(), expected.x(), 0.05);
            EXPECT_NEAR(v.y() / v.w(), expected.y(), 0.05);
        }
    }
}
