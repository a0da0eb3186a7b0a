/*
 * Pins down how the drive view leans the map, smooths position and heading, picks its zoom and
 * places the camera. The projection, smoother and zoom rules are tested as plain calculations.
 * NavCamera then runs on the fixture's navigation state: a test writes the fix and the view there,
 * calls frame() with a time in seconds, and reads back the state or the map camera. The last view
 * and tilt are static and outlive each NavCamera.
 */
#include "navigation_fixture.h"

#include "ui/navigation/nav_camera.h"

#include <cmath>
#include <numbers>

using namespace corvane;
using namespace corvane::test;
using ui::FrameSmoother;
using ui::NavCamera;
using ui::NavProjection;
using ui::NavView;

namespace {

// A straight route due north from (42, 23), a vertex every 100 m.
nav::RoutePtr cameraRoute(int lengthM = 5000)
{
    nav::RouteDraft d;
    d.distanceM = lengthM;
    d.durationS = lengthM / 25;
    // One degree of latitude is about 111,195 m, so distance along the route equals distance north
    // of 42. lengthM should be a multiple of 100, or the line stops short of distanceM.
    for (int m = 0; m <= lengthM; m += 100)
        d.polyline.push_back({42.0 + m / 111'195.0, 23.0});
    return nav::RouteData::build(std::move(d));
}

TEST(NavProjection, LeansTheEnlargedMapSoTheFarEdgeAndTheVehicleLandWhereMeant)
{
    const struct {
        double tilt;
        double width, height, dy;
    } cases[] = {
        {0.4, 1290.09, 791.11, 266.06},
        {0.8, 2049.72, 1559.38, 596.33},
    };
    for (const auto &c : cases) {
        // At tilt 0.4 the map is enlarged to 1290 wide, yet its far edge shows 1006 wide and 568.2
        // above the bottom. The vehicle stays 486 below the top at both tilts.
        const NavProjection p{{1000, 600}, c.tilt};
        EXPECT_NEAR(p.mapSize().width(), c.width, 0.01) << c.tilt;
        EXPECT_NEAR(p.mapSize().height(), c.height, 0.01) << c.tilt;
        EXPECT_NEAR(p.headingUpDy(), c.dy, 0.01) << c.tilt;
        const QSizeF m = p.mapSize();
        // The vehicle, dy below the map's centre, shows at 81 % of the area's height.
        EXPECT_NEAR(p.toArea({m.width() / 2, m.height() / 2 + p.headingUpDy()}).y(), 0.81 * 600, 0.01) << c.tilt;
        // The map's far edge shows (1 − 0.1325 t)·H above the bottom, and (1 + 0.015 t)·W wide.
        const QPointF farLeft = p.toArea({0, 0});
        const QPointF farRight = p.toArea({m.width(), 0});
        EXPECT_NEAR(600 - farLeft.y(), (1 - 0.1325 * c.tilt) * 600, 0.01) << c.tilt;
        EXPECT_NEAR(farRight.x() - farLeft.x(), (1 + 0.015 * c.tilt) * 1000, 0.01) << c.tilt;
        // The matrix that QML applies draws every point where toArea says.
        const QMatrix4x4 matrix = p.matrix();
        // The matrix works from the map's own corner, so the map's origin in the area is added
        // before comparing. QMatrix4x4 stores floats, hence the looser 0.05.
        for (const QPointF pt : {QPointF(0, 0), QPointF(m.width() / 3, m.height() / 2), QPointF(m.width(), m.height())}) {
            const QPointF drawn = matrix.map(pt) + p.mapOrigin();
            EXPECT_NEAR(drawn.x(), p.toArea(pt).x(), 0.05) << c.tilt;
            EXPECT_NEAR(drawn.y(), p.toArea(pt).y(), 0.05) << c.tilt;
        }
    }
    const NavProjection flat{{1000, 600}, 0};
    EXPECT_EQ(flat.mapSize(), QSizeF(1000, 600));
    EXPECT_TRUE(flat.matrix().isIdentity());
    EXPECT_NEAR(flat.headingUpDy(), 0.31 * 600, 1e-9);

    // Lifted above a card at the bottom, the vehicle lands at its new height in every view.
    for (double tilt : {0.0, 0.4, 0.8}) {
        // The third argument is the share of the height left below the vehicle: (1 − 0.4) · 600 =
        // 360, instead of the usual 486.
        const NavProjection lifted{{1000, 600}, tilt, 0.4};
        const QSizeF m = lifted.mapSize();
        EXPECT_NEAR(lifted.vehicleY(), 360, 1e-9);
        EXPECT_NEAR(lifted.toArea({m.width() / 2, m.height() / 2 + lifted.headingUpDy()}).y(), 360, 0.01) << tilt;
    }
}

TEST(FrameSmoother, SkipsFramesCloserThan30MsAndTurnsTheShortWay)
{
    FrameSmoother gate;
    ASSERT_TRUE(gate.step(1.0));
    EXPECT_FALSE(gate.step(1.020));
    // Time is measured from the last accepted frame. Counted from the skipped one at 1.020 it
    // would be 15 ms, and this frame would be dropped too.
    const auto dt = gate.step(1.035);
    ASSERT_TRUE(dt);
    EXPECT_NEAR(*dt, 0.035, 1e-9);

    const struct {
        double from, to, turn;
    } turns[] = {{350, 10, 20}, {10, 350, -20}, {0, 180, -180}, {90, 270, -180}, {359, 1, 2}, {180, 179, -1}};
    for (const auto &t : turns)
        EXPECT_NEAR(FrameSmoother::shortestTurn(t.from, t.to), t.turn, 1e-9) << t.from << " → " << t.to;
    // A turn from 350° to 10° passes through 0°, never back through 180°.
    double h = 350;
    for (int i = 0; i < 20; ++i) {
        h = FrameSmoother::turnToward(h, 10, 0.1);
        EXPECT_TRUE(h >= 350 || h <= 10) << h;
    }
    EXPECT_NEAR(h, 10, 1);
}

TEST(NavCameraRules, ZoomFollowsTheSmoothedSpeed)
{
    // Zoom is flat up to 15 km/h and from 85 km/h, with straight lines between that bend at 50. So
    // 32.5, halfway from 15 to 50, gives 17.55, halfway from 18 to 17.1.
    const struct {
        double kmh, zoom;
    } cases[] = {{0, 18}, {15, 18}, {32.5, 17.55}, {50, 17.1}, {67.5, 16.5}, {85, 15.9}, {130, 15.9}};
    for (const auto &c : cases)
        EXPECT_NEAR(NavCamera::zoomFor(c.kmh), c.zoom, 1e-9) << c.kmh;
}

class NavCameraTest : public NavigationFixture {
protected:
    NavCameraTest()
    {
        // NavCamera copies these two into the state when it is built, so they are set first; nav
        // must also be open before *nav is handed over.
        NavCamera::lastView = NavView::tilt3d;
        NavCamera::lastTilt = 0.6;
        startReady();
        open();
        cam = std::make_unique<NavCamera>(*nav);
        QObject::connect(&camera, &map::MapCamera::event, [this](const map::MapEvent &) { ++moves; });
    }
    ~NavCameraTest() override { cam.reset(); }

    ui::NavState &st() { return nav->mutableState(); }
    // On a route due north, the last fix `along` metres in at `speedMps`, just now.
    void onRoute(double along, double speedMps = 0)
    {
        st().route = cameraRoute();
        // The order matters: the follower is built on the route, and progress and anchor position
        // come from the follower. With anchorAt at the present and the clock standing still,
        // nothing is reckoned past `along`.
        st().follower = std::make_shared<nav::RouteFollower>(st().route);
        st().progress = st().follower->progressAt(along);
        st().anchorAlong = along;
        st().anchorPos = st().follower->peek(along).point;
        st().anchorAt = sandbox.clock.now();
        st().fixSpeed = speedMps;
    }

    std::unique_ptr<NavCamera> cam;
    int moves = 0;
};

TEST_F(NavCameraTest, StartsInTheRememberedViewAndTilt)
{
    EXPECT_EQ(st().view, NavView::tilt3d);
    EXPECT_DOUBLE_EQ(st().tilt, 0.6);
    NavCamera::lastView = NavView::north2d;
    NavCamera::lastTilt = 0.3;
    NavCamera other(*nav);
    EXPECT_EQ(st().view, NavView::north2d);
    EXPECT_DOUBLE_EQ(st().tilt, 0.3);
}

TEST_F(NavCameraTest, AShortStepBackIsHeldALongerOneEasesBack)
{
    onRoute(1000);
    st().estAlong = 1020; // the fix now says 20 m behind what is shown
    cam->frame(1.0);
    EXPECT_DOUBLE_EQ(*st().estAlong, 1020);
    st().estAlong = 1030; // 30 m behind
    cam->frame(1.1);
    EXPECT_LT(*st().estAlong, 1030);
    EXPECT_GT(*st().estAlong, 1000);
    // Ahead it always moves on, by the share of the step.
    st().estAlong = 990;
    cam->frame(1.2);
    EXPECT_NEAR(*st().estAlong, 990 + 10 * FrameSmoother::positionShare(0.1), 1e-6);
    // A frame 20 ms later changes nothing; one 35 ms after the last handled one does.
    const double before = *st().estAlong;
    cam->frame(1.22);
    EXPECT_DOUBLE_EQ(*st().estAlong, before);
    cam->frame(1.235);
    // The step is 35 ms, from 1.2 to 1.235; the skipped frame at 1.22 must not shorten it to 15
    // ms.
    EXPECT_NEAR(*st().estAlong, before + (1000 - before) * FrameSmoother::positionShare(0.035), 1e-6);
}

TEST_F(NavCameraTest, TheVehicleSitsLowInHeadingUpViewsAndCentredNorthUp)
{
    cam->setAreaSize({1000, 600});
    st().view = NavView::heading2d;
    EXPECT_NEAR(cam->truckDy(), 0.31 * 600, 1e-9);
    st().view = NavView::tilt3d;
    st().tilt = 0.4;
    EXPECT_NEAR(cam->truckDy(), 266.06, 0.01);
    st().view = NavView::north2d;
    EXPECT_EQ(cam->truckDy(), 0);
    st().view = NavView::heading2d;
    st().choices = std::vector<nav::RoutePtr>{cameraRoute()};
    EXPECT_EQ(cam->truckDy(), 0);
}

TEST_F(NavCameraTest, TheCameraPutsTheVehicleBelowTheCentreAndMovesOnlyOnAVisibleChange)
{
    // The map and NavCamera get the same size, or the screen point below would not match. The
    // vehicle belongs at 300 + 186 = 486, which is 81 % of 600.
    camera.setViewSize({1000, 600});
    cam->setMap(&camera);
    cam->setAreaSize({1000, 600});
    st().view = NavView::heading2d;
    onRoute(1000, 20);
    cam->frame(1.0);
    ASSERT_TRUE(st().shownPos);
    const QPointF at = camera.mapToScreen({st().shownPos->lat, st().shownPos->lng});
    EXPECT_NEAR(at.x(), 500, 0.5);
    EXPECT_NEAR(at.y(), 300 + 0.31 * 600, 0.5);
    EXPECT_NEAR(camera.camera().bearing, st().shownHeading, 1e-6);
    const int after = moves;
    cam->camera(); // nothing changed since
    EXPECT_EQ(moves, after);
    EXPECT_TRUE(st().follow);
    camera.moveStarted(map::MoveSource::Drag); // the driver takes the map
    EXPECT_FALSE(st().follow);
    cam->followAgain();
    EXPECT_TRUE(st().follow);
    EXPECT_FALSE(st().camPos);
}

TEST_F(NavCameraTest, ATiltLetGoNearlyFlatGoesBackToTheFlatViewAndKeepsTheLastTilt)
{
    // The limit is 0.12. Let go at 0.11, the view from before the drag returns with its tilt of
    // 0.6; at 0.12 the tilted view and the new tilt are kept.
    const struct {
        NavView from;
        double tilt;
        NavView view;
        double kept;
    } cases[] = {
        {NavView::heading2d, 0.11, NavView::heading2d, 0.6},
        {NavView::north2d, 0.11, NavView::north2d, 0.6},
        {NavView::heading2d, 0.12, NavView::tilt3d, 0.12},
        {NavView::north2d, 0.5, NavView::tilt3d, 0.5},
    };
    for (const auto &c : cases) {
        NavCamera::lastTilt = 0.6;
        st().view = c.from;
        st().tilt = 0.6;
        cam->tiltStart();
        EXPECT_EQ(st().view, NavView::tilt3d);
        // A drag of 260 px is worth 0.8, so tilt 0.5 takes −162.5. It counts from flat, not from
        // the stored 0.6, because the drag began in a flat view.
        EXPECT_NEAR(cam->tiltBy(-c.tilt / 0.8 * 260), c.tilt, 1e-9);
        cam->tiltEnd();
        EXPECT_EQ(st().view, c.view) << c.tilt;
        EXPECT_EQ(NavCamera::lastView, c.view) << c.tilt;
        EXPECT_NEAR(st().tilt, c.kept, 1e-9) << c.tilt;
        EXPECT_NEAR(NavCamera::lastTilt, c.kept, 1e-9) << c.tilt;
    }
    // Dragging upward by 260 px leans from flat to the most, 0.8; further changes nothing.
    st().view = NavView::heading2d;
    cam->tiltStart();
    EXPECT_NEAR(cam->tiltBy(-260), 0.8, 1e-9);
    EXPECT_NEAR(cam->tiltBy(-400), 0.8, 1e-9);
}

TEST_F(NavCameraTest, ViewsAndTheCompassTap)
{
    cam->setView(NavView::north2d); // "Север"
    // From north-up this gives the flat heading view, even though the tilted one was in use
    // before; called in the tilted view, it changes nothing.
    cam->headingView();             // then "По движението"
    EXPECT_EQ(st().view, NavView::heading2d);
    cam->setView(NavView::tilt3d);
    cam->headingView();
    EXPECT_EQ(st().view, NavView::tilt3d);
    cam->north(); // the compass in a heading-up view
    EXPECT_EQ(st().view, NavView::north2d);
    EXPECT_EQ(NavCamera::lastView, NavView::north2d);
    cam->north(); // in north2d it changes nothing
    EXPECT_EQ(st().view, NavView::north2d);
}

} // namespace
