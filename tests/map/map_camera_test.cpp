/*
 * Moves a MapCamera through immediate moves, timed animations, fits and flings, and checks where
 * it ends up and which events it sends. Time comes from the sandbox's clock, which stands still
 * until a test advances it, so an animation can be looked at halfway and again after its end. In
 * the tests that check events, a recorder connected to the camera collects them in order, and the
 * set-up moves come before it where they must not be counted. The view size is set first wherever
 * screen points are used, as the conversions between screen and map need it.
 */
#include "map/map_camera.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <cmath>

using namespace corvane;
using namespace corvane::map;

namespace {

// Keeps a copy of each event the camera sends from the moment of construction. The connection's
// lambda holds this and has no context object to end it, so the recorder must not be copied or
// moved, and the camera must send nothing once it is gone.
struct Recorder {
    explicit Recorder(MapCamera &cam)
    {
        QObject::connect(&cam, &MapCamera::event, [this](const MapEvent &e) { events.push_back(e); });
    }
    std::vector<MapEvent> events;
};

} // namespace

TEST(MapCamera, ImmediateMoveIsConstrainedAndTagged)
{
    // Declared before the camera, which holds a pointer to its clock, so that the clock is
    // destroyed last.
    test::Sandbox sandbox;
    MapCamera cam(nullptr, &sandbox.clock);
    cam.setZoomLimits(2.5, 13);
    Recorder rec(cam);
    // Each value lies outside its range: zoom 20 is cut to 13, latitude 89 to the Mercator limit
    // and tilt 80 to the maximum, while longitude 190 wraps to -170 and bearing -30 to 330.
    cam.move({{89, 190}, 20, -30, 80}, MoveSource::Drag);
    EXPECT_DOUBLE_EQ(cam.camera().zoom, 13);
    EXPECT_DOUBLE_EQ(cam.camera().center.lat, mercator::kMaxLat);
    EXPECT_DOUBLE_EQ(cam.camera().center.lng, -170);
    EXPECT_DOUBLE_EQ(cam.camera().bearing, 330);
    EXPECT_DOUBLE_EQ(cam.camera().tilt, kMaxTilt);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].kind, MapEvent::Kind::Move);
    EXPECT_EQ(rec.events[0].source, MoveSource::Drag);
    EXPECT_TRUE(rec.events[0].byUser());
    // The same camera again is no event.
    cam.move(cam.camera(), MoveSource::MapController);
    EXPECT_EQ(rec.events.size(), 1u);
}

TEST(MapCamera, AnimationStepsOnTheClockAndEnds)
{
    test::Sandbox sandbox;
    MapCamera cam(nullptr, &sandbox.clock);
    cam.setViewSize({800, 600});
    cam.move({{42, 23}, 10, 350, 0});
    // Made after the set-up move, so that the first event recorded is the animation's start.
    Recorder rec(cam);
    cam.animateTo({{43, 24}, 12, 10, 0}, Millis(250), MoveSource::DoubleTapZoomAnimation);
    EXPECT_TRUE(cam.isAnimating());
    // Eight steps of 16 ms, about half of the 250 ms.
    sandbox.clock.advance(Millis(128));
    const double midBearing = cam.camera().bearing;
    // The short way through north.
    EXPECT_TRUE(midBearing > 350 || midBearing < 10) << midBearing;
    EXPECT_GT(cam.camera().zoom, 10);
    EXPECT_LT(cam.camera().zoom, 12);
    // 328 ms in all, past the end of the animation.
    sandbox.clock.advance(Millis(200));
    EXPECT_FALSE(cam.isAnimating());
    EXPECT_NEAR(cam.camera().center.lat, 43, 1e-9);
    EXPECT_NEAR(cam.camera().center.lng, 24, 1e-9);
    EXPECT_DOUBLE_EQ(cam.camera().zoom, 12);
    EXPECT_NEAR(cam.camera().bearing, 10, 1e-9);
    // At least a start, one step and an end.
    ASSERT_GE(rec.events.size(), 3u);
    EXPECT_EQ(rec.events.front().kind, MapEvent::Kind::MoveStart);
    EXPECT_EQ(rec.events.back().kind, MapEvent::Kind::MoveEnd);
    for (const MapEvent &e : rec.events)
        EXPECT_EQ(e.source, MoveSource::DoubleTapZoomAnimation);
}

TEST(MapCamera, AMoveStopsAnAnimation)
{
    test::Sandbox sandbox;
    MapCamera cam(nullptr, &sandbox.clock);
    cam.setViewSize({800, 600});
    Recorder rec(cam);
    cam.animateTo({{10, 10}, 8, 0, 0}, Millis(1000), MoveSource::FlingAnimation);
    sandbox.clock.advance(Millis(100));
    cam.move({{1, 1}, 5, 0, 0}, MoveSource::MapController);
    EXPECT_FALSE(cam.isAnimating());
    // Far past the 1000 ms the fling animation would have taken: a step still pending would pull
    // the latitude from 1 towards 10.
    sandbox.clock.advance(Millis(2000));
    EXPECT_DOUBLE_EQ(cam.camera().center.lat, 1);
    // The animation's end is told with its own source, before the app's move.
    auto end = std::find_if(rec.events.begin(), rec.events.end(), [](const MapEvent &e) { return e.kind == MapEvent::Kind::MoveEnd; });
    ASSERT_NE(end, rec.events.end());
    EXPECT_EQ(end->source, MoveSource::FlingAnimation);
    EXPECT_EQ(rec.events.back().source, MoveSource::MapController);
}

// A listener that answers the last step of an animation with a new one (a compass turning the map
// after a fit, say) keeps it: the old animation's end does not stop the new one.
TEST(MapCamera, AnimationStartedFromAStepRunsOn)
{
    test::Sandbox sandbox;
    MapCamera cam(nullptr, &sandbox.clock);
    cam.setViewSize({800, 600});
    Recorder rec(cam);
    // The second animation stays at zoom 8, so its own steps meet the condition too; without this
    // flag each of them would start it over.
    bool chained = false;
    QObject::connect(&cam, &MapCamera::event, [&](const MapEvent &e) {
        if (!chained && e.kind == MapEvent::Kind::Move && e.camera.zoom >= 8) {
            chained = true;
            cam.animateTo({{20, 20}, 8, 90, 0}, Millis(500), MoveSource::MapController);
        }
    });
    cam.animateTo({{10, 10}, 8, 0, 0}, Millis(200), MoveSource::FitCamera);
    // The first animation ends after about 200 ms, which leaves the second some 100 ms into its
    // 500.
    sandbox.clock.advance(Millis(300));
    ASSERT_TRUE(chained);
    EXPECT_TRUE(cam.isAnimating());
    sandbox.clock.advance(Millis(600));
    EXPECT_FALSE(cam.isAnimating());
    EXPECT_NEAR(cam.camera().center.lat, 20, 1e-9);
    EXPECT_NEAR(cam.camera().bearing, 90, 1e-9);
    // Each animation ended once.
    const auto ends = std::count_if(rec.events.begin(), rec.events.end(),
                                    [](const MapEvent &e) { return e.kind == MapEvent::Kind::MoveEnd; });
    EXPECT_EQ(ends, 2);
}

TEST(MapCamera, FitBeforeTheViewHasASizeWaitsForIt)
{
    test::Sandbox sandbox;
    MapCamera cam(nullptr, &sandbox.clock);
    cam.setZoomLimits(2.5, 13);
    // Without a view size there is no projection to answer with: the conversion gives no value and
    // the move is refused.
    EXPECT_FALSE(cam.screenToMap({0, 0}));
    EXPECT_FALSE(cam.moveToScreenPoint({1, 1}, {0, 0}));
    // The zoom range asked for, 0 to 22, is wider than the camera's own; the expected fit below
    // uses the camera's 2.5 to 13.
    cam.fitBounds({36.4, -5.5, 58.5, 32.5}, {{8, 8, 8, 8}, 0, 22});
    // Must listen before the size is set, since that call is what makes the camera ready.
    QSignalSpy ready(&cam, &MapCamera::ready);
    cam.setViewSize({1280, 720});
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(cam.isReady());
    const Camera expected = fitBounds({36.4, -5.5, 58.5, 32.5}, {1280, 720}, {{8, 8, 8, 8}, 2.5, 13}, Camera{{0, 0}, 2, 0, 0});
    EXPECT_NEAR(cam.camera().zoom, expected.zoom, 1e-9);
    EXPECT_NEAR(cam.camera().center.lat, expected.center.lat, 1e-9);
}

TEST(MapCamera, ZoomAroundKeepsThePointUnderTheCursor)
{
    test::Sandbox sandbox;
    MapCamera cam(nullptr, &sandbox.clock);
    cam.setViewSize({1000, 800});
    cam.move({{42.7, 23.3}, 12, 40, 30});
    // Well off the centre (500, 400), so that zooming about the wrong point shows: on a flat map,
    // one level about the centre would double the offset of 300 by 250 pixels.
    const QPointF cursor(800, 650);
    const LatLng under = *cam.screenToMap(cursor);
    cam.zoomAround(cursor, 1, Millis(250), MoveSource::DoubleTap);
    sandbox.clock.advance(Millis(120));
    const QPointF mid = cam.mapToScreen(under);
    EXPECT_NEAR(mid.x(), cursor.x(), 1e-6);
    EXPECT_NEAR(mid.y(), cursor.y(), 1e-6);
    sandbox.clock.advance(Millis(200));
    EXPECT_DOUBLE_EQ(cam.camera().zoom, 13);
    const QPointF end = cam.mapToScreen(under);
    EXPECT_NEAR(end.x(), cursor.x(), 1e-6);
    EXPECT_NEAR(end.y(), cursor.y(), 1e-6);
}

TEST(EaseOut, Ends)
{
    EXPECT_DOUBLE_EQ(easeOut(0), 0);
    EXPECT_NEAR(easeOut(1), 1, 1e-9);
    EXPECT_GT(easeOut(0.5), 0.5); // fast start, slow end
    // An input past 1 stays at the end value. Steps of 16 ms pass a 250 ms duration at 256 ms, a
    // fraction of 1.024.
    EXPECT_NEAR(easeOut(2), 1, 1e-9);
}

TEST(MapCamera, FlingGlidesAndSlowsDown)
{
    test::Sandbox sandbox;
    MapCamera cam(nullptr, &sandbox.clock);
    cam.setViewSize({800, 600});
    // Turned by 25 degrees but not tilted: the glide must follow the screen's axes, not the map's,
    // and a pixel covers the same distance all over the view.
    cam.move({{42.7, 23.3}, 14, 25, 0});
    const QPointF from(400, 300);
    const LatLng grabbed = *cam.screenToMap(from);
    // Too slow: no glide.
    EXPECT_FALSE(cam.fling(from, {300, 0}));
    // 8000 px/s is held at 6000: 0.33 s worth is about 1980 px in all.
    Recorder rec(cam);
    ASSERT_TRUE(cam.fling(from, {8000, 0}));
    sandbox.clock.advance(Millis(320)); // 20 steps of 16 ms
    const QPointF early = cam.mapToScreen(grabbed);
    // The speed decays with a time constant of 0.33 s, so the way covered after t is 1980 * (1 -
    // exp(-t / 0.33)): about 1229 px at 0.32 s.
    EXPECT_NEAR(early.x() - from.x(), 6000 * 0.33 * (1 - std::exp(-0.32 / 0.33)), 1e-3);
    sandbox.clock.advance(Millis(2000));
    EXPECT_FALSE(cam.isAnimating());
    const QPointF end = cam.mapToScreen(grabbed);
    // The glide is cut off after five time constants, 1.65 s, at about 1967 of the 1980 px. The
    // last step need not fall exactly there, hence the tolerance of a whole pixel.
    EXPECT_NEAR(end.x() - from.x(), 6000 * 0.33 * (1 - std::exp(-5.0)), 1);
    EXPECT_NEAR(end.y(), from.y(), 1e-6);
    EXPECT_EQ(rec.events.back().kind, MapEvent::Kind::MoveEnd);
    EXPECT_EQ(rec.events.back().source, MoveSource::FlingAnimation);
}
