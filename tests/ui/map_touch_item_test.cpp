/*
 * Sends synthetic touches, mouse drags and wheel turns through a real QQuickView and checks what
 * the gesture item makes of them on the map camera. The fixture builds a scene of a map view with
 * the item inside; under() and at() turn screen points into map points and back, so a test can
 * follow the spot beneath a finger. Moves take effect only when a frame is handled, which moveTo()
 * sees to, and whatever runs on time needs the sandbox clock advanced by hand. In the drag tests
 * the first move only gets the gesture recognised, and distances count from there.
 */
#include "map/map_view.h"
#include "test_support.h"
#include "touch_screen.h"
#include "ui/map/map_touch_item.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

// Statically linked QML plugins have to be named in the code, or the linker may drop them and the
// imports of the scene fail. One place per binary is enough, so the other scenes in this binary
// rely on these lines too.
Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)
Q_IMPORT_QML_PLUGIN(CorvanePlugin)

using namespace corvane;
using namespace corvane::map;

namespace {

const char *kScene = R"(
import QtQuick
import Corvane.Map
import Corvane
MapView {
    width: 800; height: 600
    latitude: 42.7; longitude: 23.3; zoom: 12
    MapTouch { objectName: "touch" }
}
)";

// Real touches on an offscreen map view with the gesture layer.
struct MapTouchItemTest : ::testing::Test {
    void SetUp() override
    {
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(view.engine());
        component.setData(kScene, QUrl());
        auto *root = qobject_cast<QQuickItem *>(component.create());
        ASSERT_NE(root, nullptr) << component.errorString().toStdString();
        view.setContent(QUrl(), &component, root);
        view.resize(800, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
        map = qobject_cast<MapView *>(root);
        touch = root->findChild<ui::MapTouchItem *>("touch");
        // The camera has to be ready before a test starts, because under() dereferences its result
        // without a check.
        ASSERT_TRUE(map && touch && map->isReady());
    }

    // Touch moves wait for the next frame (the window merges them until then): draw one now.
    void frame()
    {
        view.update();
        QEvent request(QEvent::UpdateRequest);
        // sendEvent() handles the request before it returns, so the camera can be read on the next
        // line of the test.
        QCoreApplication::sendEvent(&view, &request);
    }
    // Sends a touch move and lets it through.
    void moveTo(std::initializer_list<std::pair<int, QPointF>> points)
    {
        auto sequence = QTest::touchEvent(&view, device);
        for (const auto &[id, p] : points)
            sequence.move(id, p.toPoint());
        // A sequence used as a temporary commits itself at the end of its statement. This one has
        // a name and would live past frame(), so it is committed by hand; otherwise the frame
        // would be drawn before the move was sent.
        sequence.commit();
        frame();
    }

    LatLng under(QPointF p) const { return *map->mapCamera()->screenToMap(p); }
    QPointF at(LatLng p) const { return map->mapCamera()->mapToScreen(p); }

    // Declared before the view and therefore destroyed after it, so the clock outlives the map.
    test::Sandbox sandbox;
    QPointingDevice *device = test::touchScreen();
    QQuickView view;
    MapView *map = nullptr;
    ui::MapTouchItem *touch = nullptr;
};

void expectNear(QPointF a, QPointF b, double tolerance = 0.01)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

} // namespace

TEST_F(MapTouchItemTest, OneFingerPansAndIsNoTap)
{
    QSignalSpy tapped(map, &MapView::tapped);
    // The spot is taken at x = 412, not at the press at 400: the first 12 pixels go into
    // recognising the pan. From there the map follows by 88 pixels right and 40 down, to (500,
    // 340).
    const LatLng held = under({412, 300});
    QTest::touchEvent(&view, device).press(0, {400, 300});
    moveTo({{0, {412, 300}}});
    moveTo({{0, {500, 340}}});
    expectNear(at(held), {500, 340});
    QTest::touchEvent(&view, device).release(0, {500, 340});
    EXPECT_EQ(tapped.count(), 0);
    // A short touch is a tap for the view, and the map stays.
    const Camera before = map->mapCamera()->camera();
    QTest::touchEvent(&view, device).press(0, {300, 300});
    // Five pixels are still within what a tap may wander, so no pan starts and the camera stays
    // exactly equal.
    moveTo({{0, {305, 300}}});
    QTest::touchEvent(&view, device).release(0, {305, 300});
    EXPECT_EQ(tapped.count(), 1);
    EXPECT_EQ(map->mapCamera()->camera(), before);
}

TEST_F(MapTouchItemTest, DoublingAPinchZoomsOneLevel)
{
    QTest::touchEvent(&view, device).press(0, {300, 300}).press(1, {500, 300});
    moveTo({{0, {290, 300}}, {1, {510, 300}}});
    // Read after the first move, when the fingers are 220 pixels apart. The next move takes them
    // to 440, twice as far, and log2(440 / 220) = 1 level. Their middle stays at (400, 300), so
    // the spot there must not move.
    const double z0 = map->zoom();
    const LatLng held = under({400, 300});
    moveTo({{0, {180, 300}}, {1, {620, 300}}});
    EXPECT_NEAR(map->zoom(), z0 + 1, 1e-9);
    expectNear(at(held), {400, 300});
    QTest::touchEvent(&view, device).release(0, {180, 300}).release(1, {620, 300});
    // A second later the zoom is unchanged: nothing runs on after the fingers lift.
    sandbox.clock.advance(Millis(1000));
    EXPECT_NEAR(map->zoom(), z0 + 1, 1e-9);
}

TEST_F(MapTouchItemTest, TwoFingersUpTiltWhenEnabled)
{
    QSignalSpy started(touch, &ui::MapTouchItem::tiltStarted);
    QSignalSpy moved(touch, &ui::MapTouchItem::tiltMoved);
    QSignalSpy ended(touch, &ui::MapTouchItem::tiltEnded);
    touch->setTiltEnabled(true);
    const Camera before = map->mapCamera()->camera();
    QTest::touchEvent(&view, device).press(0, {300, 300}).press(1, {500, 300});
    moveTo({{0, {300, 285}}, {1, {500, 285}}});
    moveTo({{0, {300, 250}}, {1, {500, 250}}});
    QTest::touchEvent(&view, device).release(0, {300, 250}).release(1, {500, 250});
    EXPECT_EQ(started.count(), 1);
    ASSERT_FALSE(moved.isEmpty());
    // Counted from the move that started the tilt, 250 - 285 = -35 pixels; up is negative. The
    // last signal is read because it holds the whole distance.
    EXPECT_DOUBLE_EQ(moved.last().at(0).toDouble(), -35);
    EXPECT_EQ(ended.count(), 1);
    // The item only reports a tilt through its signals and leaves the camera alone.
    EXPECT_EQ(map->mapCamera()->camera(), before);
}

TEST_F(MapTouchItemTest, TwoFingerTapZoomsOut)
{
    const double z0 = map->zoom();
    QTest::touchEvent(&view, device).press(0, {300, 300}).press(1, {500, 300});
    // The fingers lift one after the other, as real ones do; the second has to be reported as
    // stationary to stay in the touch.
    QTest::touchEvent(&view, device).release(0, {300, 300}).stationary(1);
    QTest::touchEvent(&view, device).release(1, {500, 300});
    // The zoom out is animated, so the clock must move on before the full level is reached.
    sandbox.clock.advance(Millis(300));
    EXPECT_NEAR(map->zoom(), z0 - 1, 1e-9);
}

TEST_F(MapTouchItemTest, DoubleTapDragZoomsOnceAndThePlainDoubleTapStaysWithTheView)
{
    const double z0 = map->zoom();
    const LatLng held = under({400, 300});
    QTest::touchEvent(&view, device).press(0, {400, 300});
    QTest::touchEvent(&view, device).release(0, {400, 300});
    QTest::touchEvent(&view, device).press(0, {400, 300});
    moveTo({{0, {400, 320}}});
    // The drag counts from y = 320, where it was recognised: 150 pixels down make one level,
    // around the spot of the tap.
    moveTo({{0, {400, 470}}});
    EXPECT_NEAR(map->zoom(), z0 + 1, 1e-9);
    expectNear(at(held), {400, 300});
    QTest::touchEvent(&view, device).release(0, {400, 470});
    // If the release also passed for a double tap, the map would gain another level within this
    // second.
    sandbox.clock.advance(Millis(1000));
    EXPECT_NEAR(map->zoom(), z0 + 1, 1e-9);

    // A plain double tap zooms in through the view.
    sandbox.clock.advance(Millis(1000));
    QTest::touchEvent(&view, device).press(0, {200, 200});
    QTest::touchEvent(&view, device).release(0, {200, 200});
    QTest::touchEvent(&view, device).press(0, {200, 200});
    QTest::touchEvent(&view, device).release(0, {200, 200});
    sandbox.clock.advance(Millis(1000));
    EXPECT_NEAR(map->zoom(), z0 + 2, 1e-9);
}

TEST_F(MapTouchItemTest, TheWheelStillZooms)
{
    const double z0 = map->zoom();
    // An angle delta of 120 is one notch of a common mouse wheel, worth half a level here. The
    // clock is not advanced, so the zoom must apply at once.
    QWheelEvent wheel(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_NEAR(map->zoom(), z0 + 0.5, 1e-9);
}

TEST_F(MapTouchItemTest, TakingTheGrabAwayEndsTheGesture)
{
    int ended = 0;
    QObject::connect(map->mapCamera(), &MapCamera::event, map, [&](const MapEvent &e) {
        if (e.kind == MapEvent::Kind::MoveEnd)
            ++ended;
    });
    // A touch pan, then another item takes the touch away.
    QTest::touchEvent(&view, device).press(0, {400, 300});
    moveTo({{0, {420, 300}}});
    moveTo({{0, {480, 300}}});
    EXPECT_EQ(ended, 0);
    // Stands in for another item taking over: the finger is still down, yet the pan must end
    // exactly once.
    map->ungrabTouchPoints();
    EXPECT_EQ(ended, 1);
    const Camera after = map->mapCamera()->camera();
    QTest::touchEvent(&view, device).release(0, {600, 300});
    sandbox.clock.advance(Millis(1000));
    // The late release at x = 600 belongs to no gesture any more, so it neither moves the map nor
    // starts it gliding.
    EXPECT_EQ(map->mapCamera()->camera(), after);

    // The same for a mouse drag.
    QTest::mousePress(&view, Qt::LeftButton, {}, {400, 300});
    QTest::mouseMove(&view, {420, 300});
    QTest::mouseMove(&view, {480, 300});
    // The count is taken just before the grab goes, so that only an end caused by losing it is
    // measured.
    const int before = ended;
    map->ungrabMouse();
    EXPECT_EQ(ended, before + 1);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {480, 300});
}
