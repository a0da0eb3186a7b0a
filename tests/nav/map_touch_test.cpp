/*
 * Plays finger and mouse samples into MapTouch and looks at what the camera does. Gestures are
 * timed by the milliseconds in the samples, while the animations they start run on the fake clock,
 * so a case has to advance both where both matter. Most cases remember the map point under a
 * finger or midpoint, go on with the gesture, and then ask where that point is on the screen. This
 * catches jumps at the start of a gesture as well as drift during it.
 */
#include "nav/map_touch.h"

#include "core/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace corvane;
using namespace corvane::nav;
using namespace corvane::map;
using namespace std::chrono_literals;

namespace {

// Global positions are offset from local ones, so mixing the two shows.
const QPointF kWindowAt(100, 50);

struct MapTouchTest : ::testing::Test {
    MapTouchTest()
    {
        camera.setViewSize({800, 600});
        camera.move(Camera{{42.6977, 23.3219}, 10, 0, 0});
        // Connected after the first move, so the events of the setup are not recorded.
        QObject::connect(&camera, &MapCamera::event, [this](const MapEvent &e) { events.push_back(e); });
    }

    PointerSample sample(int id, QPointF p, int ms, PointerKind kind = PointerKind::Touch,
                         Qt::MouseButtons buttons = Qt::NoButton) const
    {
        // The last two fields are the local and the global position of the same point.
        return {id, kind, buttons, Millis(ms), p, p + kWindowAt};
    }
    void down(int id, QPointF p, int ms) { touch.pointerDown(sample(id, p, ms)); }
    void move(int id, QPointF p, int ms) { touch.pointerMove(sample(id, p, ms)); }
    void up(int id, QPointF p, int ms) { touch.pointerUp(sample(id, p, ms)); }

    // Where a map point is on the screen now.
    QPointF at(LatLng p) const { return camera.mapToScreen(p); }
    // The result is dereferenced unchecked, so ask only for screen points that have a map point
    // beneath them.
    LatLng under(QPointF screen) const { return *camera.screenToMap(screen); }

    // The order of these members matters: the camera is given the clock's address and the touch
    // layer the camera's, and members are built from top to bottom and destroyed the other way
    // round.
    FakeClock clock;
    MapCamera camera{nullptr, &clock};
    MapTouch touch{&camera};
    std::vector<MapEvent> events;
};

void expectNear(QPointF a, QPointF b, double tolerance = 0.01)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

} // namespace

// The finger strays 9 px, under the 10 px at which a touch becomes a pan, and lifts after 249 ms.
// The next press comes 151 ms after that and is taken as the second of a double tap. The last one
// comes 550 ms after the lift before it and is a plain press again.
TEST_F(MapTouchTest, AShortSmallTouchIsATapAndArmsTheDoubleTap)
{
    const Camera before = camera.camera();
    events.clear();
    down(1, {400, 300}, 0);
    move(1, {409, 300}, 100);
    up(1, {409, 300}, 249);
    EXPECT_EQ(camera.camera(), before);
    EXPECT_TRUE(events.empty());
    // The second press of a double tap, released without a drag, moves nothing here: the view zooms.
    down(1, {420, 310}, 400);
    EXPECT_EQ(touch.mode(), MapTouch::Mode::TapZoom);
    up(1, {420, 310}, 450);
    // A second on the clock would bring out an animation that the release had started.
    clock.advance(1s);
    EXPECT_EQ(camera.camera(), before);
    // Too late for a double tap.
    down(1, {400, 300}, 1000);
    EXPECT_EQ(touch.mode(), MapTouch::Mode::Pan);
}

// Only the left button alone drags with a mouse, and it needs 2 px where a finger needs 10.
TEST_F(MapTouchTest, PanStartsPastTheThresholdOfItsPointerAndHoldsTheMap)
{
    struct Case {
        const char *name;
        PointerKind kind;
        Qt::MouseButtons buttons;
        double step; // below the threshold when it is no pan
        bool pans;
    };
    const Case cases[] = {
        {"mouse past 2 px", PointerKind::Mouse, Qt::LeftButton, 2.5, true},
        {"mouse within 2 px", PointerKind::Mouse, Qt::LeftButton, 1.5, false},
        {"touch within 10 px", PointerKind::Touch, Qt::NoButton, 9, false},
        {"touch past 10 px", PointerKind::Touch, Qt::NoButton, 10.5, true},
        {"right button", PointerKind::Mouse, Qt::RightButton, 40, false},
        {"both buttons", PointerKind::Mouse, Qt::LeftButton | Qt::RightButton, 40, false},
    };
    int t = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        camera.move(Camera{{42.6977, 23.3219}, 10, 0, 0});
        const Camera before = camera.camera();
        const QPointF start(400, 300), crossed = start + QPointF(c.step, 0);
        // The pan is measured from the sample that crosses the threshold, not from the press. A
        // touch that crosses at 410.5 and goes on to 520 moves the map 109.5 px, not 120.
        const LatLng held = under(crossed);
        touch.pointerDown(sample(1, start, t, c.kind, c.buttons));
        touch.pointerMove(sample(1, crossed, t + 10, c.kind, c.buttons));
        EXPECT_EQ(camera.camera(), before); // the crossing itself does not jump
        if (!c.pans) {
            EXPECT_FALSE(touch.dragging());
        } else {
            touch.pointerMove(sample(1, {520, 250}, t + 20, c.kind, c.buttons));
            expectNear(at(held), {520, 250});
        }
        // The long rest before the lift keeps the pan from ending in a fling, and the next press
        // comes three seconds after it, too late for a double tap.
        touch.pointerUp(sample(1, {520, 250}, t + 2000, c.kind, c.buttons));
        clock.advance(2s);
        t += 5000;
    }
}

TEST_F(MapTouchTest, DoublingThePinchZoomsOneLevelAboutTheMidpoint)
{
    down(1, {300, 300}, 0);
    down(2, {500, 300}, 5);
    move(1, {290, 300}, 20); // 220 px apart: the pinch starts here
    move(2, {510, 300}, 25);
    ASSERT_TRUE(touch.dragging());
    // Read after the pinch has begun, because the zoom counts from the spread at that moment: 440
    // / 220 = 2 is one level.
    const double z0 = camera.camera().zoom;
    const LatLng held = under({400, 300});
    move(1, {230, 350}, 40);
    move(2, {670, 350}, 45); // 440 px apart, midpoint (450, 350)
    EXPECT_NEAR(camera.camera().zoom, z0 + 1, 1e-9);
    expectNear(at(held), {450, 350});
    // Between the last two moves the fingers stand at a slant of atan(50 / 280), about 0.18 rad.
    // That is under the 0.21 rad at which rotation starts, so the bearing stays exactly 0.
    EXPECT_EQ(camera.camera().bearing, 0);
}

TEST_F(MapTouchTest, RotationStartsFromZeroPastItsThreshold)
{
    const QPointF mid(400, 300);
    // Puts the fingers on opposite sides of mid, so turning them moves neither the midpoint nor,
    // at a fixed radius, the spread.
    auto place = [&](double angle, double radius, int ms) {
        const QPointF off(std::cos(angle) * radius, std::sin(angle) * radius);
        move(1, mid - off, ms);
        move(2, mid + off, ms + 1);
    };
    // Signed degrees of the camera's bearing.
    auto bearing = [&] {
        // The end of the turn is read as about 350.8 and folded to -9.2, so it can be compared
        // with a negative angle.
        const double b = camera.camera().bearing;
        return b > 180 ? b - 360 : b;
    };
    down(1, {300, 300}, 0);
    down(2, {500, 300}, 1);
    place(0, 120, 10); // a zoom starts the pinch, without rotation
    ASSERT_TRUE(touch.dragging());
    int ms = 20;
    // Turned in small steps, as fingers do.
    auto turnTo = [&](double from, double to) {
        // The small excess keeps the last step from being lost to the rounding that builds up in
        // a.
        for (double a = from + 0.01; a < to + 1e-9; a += 0.01)
            place(a, 120, ms += 10);
    };
    turnTo(0, 0.15);
    EXPECT_NEAR(bearing(), 0, 1e-9);
    // Past 0.21 rad the rotation starts, from zero rather than with a jump.
    const double deg = 180 / std::numbers::pi;
    turnTo(0.15, 0.22);
    // One step of 0.01 rad is 0.57 degrees, and rotation may start up to one step late, hence the
    // tolerance of 0.6.
    EXPECT_NEAR(bearing(), 0, 0.6);
    turnTo(0.22, 0.37);
    // Turning the fingers clockwise on the screen lowers the bearing. The first 0.21 rad are not
    // made up for: (0.37 - 0.21) rad is 9.2 degrees.
    EXPECT_NEAR(bearing(), -(0.37 - 0.21) * deg, 0.6);
}

// The fingers stray 2 and 3 px and are up after 150 ms. Their midpoint is the middle of the 800 by
// 600 view, so zooming out one level about it leaves the centre where it was.
TEST_F(MapTouchTest, ATwoFingerTapZoomsOutOverAQuarterSecond)
{
    const Camera before = camera.camera();
    down(1, {300, 300}, 0);
    down(2, {500, 300}, 10);
    up(1, {302, 300}, 100);
    up(2, {500, 303}, 150);
    ASSERT_TRUE(camera.isAnimating());
    clock.advance(125ms);
    EXPECT_LT(camera.camera().zoom, before.zoom);
    EXPECT_GT(camera.camera().zoom, before.zoom - 1);
    clock.advance(150ms);
    EXPECT_FALSE(camera.isAnimating());
    EXPECT_NEAR(camera.camera().zoom, before.zoom - 1, 1e-9);
    EXPECT_NEAR(camera.camera().center.lat, before.center.lat, 1e-9);
    EXPECT_NEAR(camera.camera().center.lng, before.center.lng, 1e-9);
    // Fingers that moved, or stayed long, are no tap.
    down(1, {300, 300}, 1000);
    down(2, {500, 300}, 1010);
    // Neither finger moves this time; it is the 400 ms on the glass that rules out a tap.
    up(1, {300, 300}, 1400);
    up(2, {500, 300}, 1410);
    EXPECT_FALSE(camera.isAnimating());
}

TEST_F(MapTouchTest, DoubleTapDragZoomsAboutTheSecondPress)
{
    down(1, {400, 300}, 0);
    up(1, {400, 300}, 50);
    down(1, {420, 320}, 300); // 250 ms later, 28 px away
    const LatLng held = under({420, 320});
    const double z0 = camera.camera().zoom;
    // 17 px down is not yet a drag.
    move(1, {420, 337}, 320);
    EXPECT_FALSE(touch.dragging());
    move(1, {420, 340}, 330); // 20 px: the drag starts here
    move(1, {420, 490}, 400); // 150 px further down
    // The zoom counts from where the drag started, not from the press: 490 - 340 = 150 px down is
    // one level in.
    EXPECT_NEAR(camera.camera().zoom, z0 + 1, 1e-9);
    expectNear(at(held), {420, 320});
    const Camera zoomed = camera.camera();
    up(1, {420, 490}, 450);
    clock.advance(1s);
    EXPECT_EQ(camera.camera(), zoomed);
}

namespace {
// Drags at a steady speed to the right and lets go; gives how far the map glided afterwards.
double glide(MapTouchTest &t, double speedPxPerS)
{
    t.camera.move(Camera{{42.6977, 23.3219}, 10, 0, 0});
    // Ten seconds are added per call, so the press of one glide cannot pair with the lift of the
    // glide before as a double tap.
    static int base = 0;
    base += 10000;
    QPointF p(100, 300);
    t.down(1, p, base);
    for (int i = 1; i <= 12; ++i) {
        // Samples are 8 ms apart, so 6000 px/s is 48 px a step.
        p.rx() += speedPxPerS * 0.008;
        t.move(1, p, base + 8 * i);
    }
    const LatLng held = t.under(p);
    t.up(1, p, base + 8 * 12 + 1);
    // Longer than the 1.65 s a glide lasts, so the map has come to rest when it is measured.
    t.clock.advance(2s);
    return t.at(held).x() - p.x();
}
} // namespace

TEST_F(MapTouchTest, FlingsAreCappedAt6000PxPerSecond)
{
    // The distance covered by a speed that decays with a time constant of 0.33 s and is cut off
    // after 1.65 s, about 1967 px. 8000 px/s must give the same because of the cap, and 300 px/s
    // is too slow to glide at all.
    const double expected = 6000 * 0.33 * (1 - std::exp(-1.65 / 0.33));
    EXPECT_NEAR(glide(*this, 6000), expected, 2);
    EXPECT_NEAR(glide(*this, 8000), expected, 2);
    EXPECT_NEAR(glide(*this, 300), 0, 1e-6);
}

TEST_F(MapTouchTest, AnAppMoveStopsAFling)
{
    QPointF p(100, 300);
    down(1, p, 0);
    for (int i = 1; i <= 12; ++i) {
        p.rx() += 30;
        move(1, p, 8 * i);
    }
    up(1, p, 100);
    ASSERT_TRUE(camera.isAnimating());
    clock.advance(100ms);
    const Camera follow{{42.0, 23.0}, 12, 0, 0};
    // The fling, started at 3750 px/s, has run for 100 ms here. If it were still alive, the next
    // two seconds would carry the camera away from follow.
    camera.move(follow, MoveSource::MapController);
    clock.advance(2s);
    EXPECT_FALSE(camera.isAnimating());
    EXPECT_EQ(camera.camera(), follow);
}

TEST_F(MapTouchTest, TwoFingersMovingUpTiltOnlyWithTiltCallbacks)
{
    for (const bool tilt : {false, true}) {
        SCOPED_TRACE(tilt);
        camera.move(Camera{{42.6977, 23.3219}, 10, 0, 0});
        std::vector<QString> calls;
        // Declared after calls, which its callbacks write to, so the list outlives the layer. A
        // layer per pass is needed because one has the callbacks and the other does not.
        MapTouch layer(&camera);
        if (tilt)
            layer.setTiltCallbacks({[&] { calls.push_back("start"); },
                                    [&](double dy) { calls.push_back(QString::number(dy)); },
                                    [&] { calls.push_back("end"); }});
        const Camera before = camera.camera();
        const LatLng held = under({400, 300});
        auto both = [&](double dy, int ms) {
            layer.pointerMove(sample(1, {300, 300 + dy}, ms));
            layer.pointerMove(sample(2, {500, 300 + dy}, ms + 1));
        };
        layer.pointerDown(sample(1, {300, 300}, 0));
        layer.pointerDown(sample(2, {500, 300}, 1));
        both(-12, 20);
        both(-16, 30);
        both(-40, 40);
        layer.pointerUp(sample(1, {300, 260}, 300));
        layer.pointerUp(sample(2, {500, 260}, 301));
        if (tilt) {
            // The fingers report one after the other, so their mean goes -12, -14, -16, -28, -40.
            // The tilt starts at -12 and passes on the total since then, not the change since the
            // last call: -2, -4, -16, -28.
            EXPECT_EQ(calls, (std::vector<QString>{"start", "-2", "-4", "-16", "-28", "end"}));
            EXPECT_EQ(camera.camera(), before);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(camera.camera().zoom, before.zoom);
            // Without callbacks the same move pans, starting when the mean reaches -16, so 24 of
            // the 40 px reach the map.
            EXPECT_NEAR(at(held).y(), 300 - 40 + 16, 0.01); // from where the move started
        }
    }
}

TEST_F(MapTouchTest, APinchThatLosesAFingerPansOnWithoutAJump)
{
    down(1, {300, 300}, 0);
    down(2, {500, 300}, 1);
    move(1, {280, 300}, 20);
    move(2, {520, 300}, 21);
    ASSERT_TRUE(touch.dragging());
    move(2, {560, 300}, 30);
    const Camera pinched = camera.camera();
    up(2, {560, 300}, 40);
    EXPECT_EQ(camera.camera(), pinched);
    EXPECT_EQ(touch.mode(), MapTouch::Mode::Pan);
    // The remaining finger stands at (280, 300), and the pan must take hold there and not at the
    // old midpoint.
    const LatLng held = under({280, 300});
    move(1, {283, 304}, 50); // under the touch threshold, and still it moves
    expectNear(at(held), {283, 304});
}
