/*
 * Checks the camera calculations by projecting the result back to the screen. fitBounds() gets
 * bounds, a view size, padding and zoom limits, and boxOf() then shows where the corners land
 * under the camera it returns; centerFor() is checked by placing a camera at its answer and
 * looking where the point appears. The camera passed in supplies bearing and tilt, while its
 * centre and, for fitBounds(), its zoom are replaced. Without tilt the box must sit centred in the
 * padded area; with tilt it is enough that it stays inside and touches two sides.
 */
#include "map/camera_fit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane::map;

namespace {

// The screen box of the bounds' corners under a camera.
struct ScreenBox {
    // Starts inside out, so the first corner sets all four sides.
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
};

ScreenBox boxOf(const LatLngBounds &b, const Camera &cam, QSizeF size)
{
    const ViewProjection vp(cam, size);
    // Bounds from 175 to -178 become 175 to 182, which keeps east to the right of west and the box
    // 7 degrees wide.
    const double east = b.crossesAntimeridian() ? b.east + 360 : b.east;
    ScreenBox box;
    for (LatLng c : {LatLng{b.north, b.west}, LatLng{b.north, east}, LatLng{b.south, east}, LatLng{b.south, b.west}}) {
        const QPointF p = vp.worldToScreen(vp.project(c)); // no wrapping: the box stays whole
        box.left = std::min(box.left, p.x());
        box.right = std::max(box.right, p.x());
        box.top = std::min(box.top, p.y());
        box.bottom = std::max(box.bottom, p.y());
    }
    return box;
}

} // namespace

// The fitted box touches the padded area on one axis and stays inside it on the other.
TEST(FitBounds, FillsThePaddedArea)
{
    const struct Case {
        const char *name;
        LatLngBounds bounds;
        QSizeF size;
        Padding padding;
        double bearing;
    } cases[] = {
        {"europe, margin 8", {36.4, -5.5, 58.5, 32.5}, {1280, 720}, {8, 8, 8, 8}, 0},
        {"bans map, sheet below", {36.4, -5.5, 55.3, 30.5}, {400, 800}, {8, 8, 8, 320}, 0},
        {"turned map", {42.0, 22.0, 44.0, 28.0}, {1000, 600}, {36, 36, 36, 36}, 30},
        {"tall box in a wide view", {40, 20, 50, 21}, {1280, 400}, {0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        const Camera cam = fitBounds(c.bounds, c.size, {c.padding, 0, 22}, Camera{{0, 0}, 5, c.bearing, 0});
        const ScreenBox box = boxOf(c.bounds, cam, c.size);
        const double availW = c.size.width() - c.padding.left - c.padding.right;
        const double availH = c.size.height() - c.padding.top - c.padding.bottom;
        // Equal room left and right, and below equal room above and under, means centred in the
        // padded area and not in the view. With the sheet, 800 - 8 - 320 leaves 472 px of height,
        // so the middle of the box lies at 8 + 236 = 244 px, not at 400.
        EXPECT_NEAR(box.left - c.padding.left, c.size.width() - c.padding.right - box.right, 1e-6) << c.name;
        EXPECT_NEAR(box.top - c.padding.top, c.size.height() - c.padding.bottom - box.bottom, 1e-6) << c.name;
        EXPECT_GE(box.left, c.padding.left - 1e-6) << c.name;
        EXPECT_GE(box.top, c.padding.top - 1e-6) << c.name;
        // The axis that needs the smaller zoom fills its space; the tall box is limited by the 400
        // px of height and leaves room at the sides.
        const bool widthFull = std::abs((box.right - box.left) - availW) < 1e-6;
        const bool heightFull = std::abs((box.bottom - box.top) - availH) < 1e-6;
        EXPECT_TRUE(widthFull || heightFull) << c.name;
        EXPECT_DOUBLE_EQ(cam.bearing, c.bearing) << c.name;
    }
}

TEST(FitBounds, ZoomLimits)
{
    const QSizeF size(800, 600);
    // A small box would zoom in far: held at the maximum, centred on the box.
    const LatLngBounds small{42.69, 23.32, 42.70, 23.33};
    // At zoom 9 the world is 256 * 512 = 131072 px wide, so 0.01 degrees take under 4 px and the
    // limit decides, not the view.
    const Camera near = fitBounds(small, size, {{36, 36, 36, 36}, 2.5, 9}, {});
    EXPECT_DOUBLE_EQ(near.zoom, 9);
    EXPECT_NEAR(near.center.lat, 42.695, 1e-3);
    EXPECT_NEAR(near.center.lng, 23.325, 1e-9);
    // One point: the maximum zoom at the point.
    const Camera point = fitBounds({42.7, 23.3, 42.7, 23.3}, size, {{}, 2.5, 13}, {});
    EXPECT_DOUBLE_EQ(point.zoom, 13);
    EXPECT_NEAR(point.center.lat, 42.7, 1e-9);
    EXPECT_NEAR(point.center.lng, 23.3, 1e-9);
    // The whole world in a small view: held at the minimum.
    const Camera far = fitBounds({-80, -180, 80, 179.9}, {100, 100}, {{}, 2.5, 13}, {});
    EXPECT_DOUBLE_EQ(far.zoom, 2.5);
}

TEST(FitBounds, AcrossTheAntimeridianTheShortWay)
{
    const LatLngBounds fiji{-20, 175, -15, -178}; // 7 degrees wide across 180
    const Camera cam = fitBounds(fiji, {800, 800}, {}, {});
    // The middle is 175 + 3.5 = 178.5. The difference is wrapped so that a centre written a full
    // turn away counts as the same place.
    EXPECT_NEAR(wrapLng(cam.center.lng - 178.5), 0, 1e-9);
    // 7 degrees across 800 px.
    EXPECT_NEAR(std::exp2(cam.zoom) * 256 * 7 / 360, 800, 1e-6);
}

// Under tilt the box is fitted as the tilted map shows it: every corner inside the padded area,
// touching it on at least two sides, bearing and tilt kept.
TEST(FitBounds, UnderTilt)
{
    const struct Case {
        const char *name;
        LatLngBounds bounds;
        QSizeF size;
        Padding padding;
        double bearing, tilt, maxZoom;
        bool held; // at the maximum zoom, with room to spare
    } cases[] = {
        {"route, tilted 45", {42.0, 22.0, 44.0, 28.0}, {1000, 600}, {36, 36, 36, 36}, 0, 45, 22, false},
        {"turned and tilted 60", {42.0, 22.0, 44.0, 28.0}, {1280, 720}, {8, 8, 8, 8}, 30, 60, 22, false},
        {"tall box, sheet below", {40, 20, 50, 21}, {400, 800}, {8, 8, 8, 320}, -20, 30, 22, false},
        {"across 180", {-20, 175, -15, -178}, {800, 800}, {0, 0, 0, 0}, 0, 40, 22, false},
        {"small box held at 9", {42.69, 23.32, 42.70, 23.33}, {800, 600}, {36, 36, 36, 36}, 10, 45, 9, true},
    };
    for (const Case &c : cases) {
        const Camera cam = fitBounds(c.bounds, c.size, {c.padding, 0, c.maxZoom}, Camera{{0, 0}, 5, c.bearing, c.tilt});
        EXPECT_DOUBLE_EQ(cam.bearing, c.bearing) << c.name;
        EXPECT_DOUBLE_EQ(cam.tilt, c.tilt) << c.name;
        const ScreenBox box = boxOf(c.bounds, cam, c.size);
        // Room left on each side, negative where the box sticks out. Tilt draws the far part
        // smaller than the near part, so opposite sides need not have equal room and each is
        // checked by itself.
        const double slack[4] = {box.left - c.padding.left, box.top - c.padding.top,
                                 c.size.width() - c.padding.right - box.right,
                                 c.size.height() - c.padding.bottom - box.bottom};
        int touching = 0;
        for (double s : slack) {
            EXPECT_GE(s, -1e-4) << c.name;
            touching += std::abs(s) < 1e-4;
        }
        // At the maximum zoom the box is smaller than the padded area, so it must touch no side;
        // otherwise a box touching fewer than two sides would not be fitted tightly.
        if (c.held) {
            EXPECT_DOUBLE_EQ(cam.zoom, c.maxZoom) << c.name;
            EXPECT_EQ(touching, 0) << c.name;
        } else {
            EXPECT_GE(touching, 2) << c.name;
        }
    }
}

TEST(CenterFor, PutsThePointUnderTheScreenPosition)
{
    const QSizeF size(1280, 720);
    const LatLng point{42.7, 23.3};
    for (const Camera &cam : {Camera{{0, 0}, 15, 0, 0}, Camera{{0, 0}, 17, -40, 35}, Camera{{0, 0}, 3, 170, 60}}) {
        // The first position is the middle of the view, where the point itself is the centre. The
        // other two lie off it, so bearing and tilt affect the answer.
        for (QPointF screen : {QPointF(640, 360), QPointF(640, 0.81 * 720), QPointF(100, 600)}) {
            const auto centre = centerFor(point, screen, cam, size);
            ASSERT_TRUE(centre);
            Camera moved = cam;
            // Only the centre changes: the answer holds for the zoom, bearing and tilt it was
            // worked out with.
            moved.center = *centre;
            const QPointF at = ViewProjection(moved, size).mapToScreen(point);
            EXPECT_NEAR(at.x(), screen.x(), 1e-6);
            EXPECT_NEAR(at.y(), screen.y(), 1e-6);
        }
    }
}
