#include "navigation_fixture.h"
#include "window_test_kit.h"

#include "i18n/lang.h"
#include "ui/navigation/nav_camera.h"
#include "ui/navscreen/navigation_screen_model.h"
#include "ui/root_view.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_NavigationPlugin)

using namespace corvane;
using namespace corvane::test;
using ui::NavView;

namespace {

// The navigation screen in a window on the fake server's route from Ayton to Beeford, driven by
// real clicks and touches.
class NavigationScreenTest : public NavigationFixture, protected WindowTestKit {
protected:
    NavigationScreenTest()
    {
        Lang::instance().set(Lang::kBulgarian);
        ui::NavCamera::lastView = NavView::tilt3d;
        ui::NavCamera::lastTilt = 0.6;
        startReady();
        RootView::setAppSession(session.get());
        root = openWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import Corvane.Navigation
ApplicationWindow {
    width: 1280; height: 800; visible: true
    NavigationScreen { anchors.fill: parent; embedded: true }
}
)", QUrl("qrc:/nav_screen_test.qml"), warnings);
        fix(router.ayton(), 0, std::nullopt);
        QQuickItem *screen = find("navScreen");
        EXPECT_NE(screen, nullptr) << warnings.join('\n').toStdString();
        if (!screen)
            return;
        screen->setProperty("stop", QVariant::fromValue(destination()));
        model = qobject_cast<ui::NavigationScreenModel *>(screen->property("model").value<QObject *>());
        EXPECT_TRUE(settledUntil([this] { return model->controller() && model->controller()->state().choices; }))
            << "no routes offered";
    }
    ~NavigationScreenTest() override
    {
        root.reset();
        RootView::setAppSession(nullptr);
    }

    const ui::NavState &nav() const { return model->controller()->state(); }
    // Two fingers side by side from `a` and `b` moved up by `up` px in small steps (as a screen
    // reports them), each step delivered with a frame.
    void twoFingersUp(QPoint a, QPoint b, int up, bool release = true)
    {
        QTest::touchEvent(window, touch).press(0, a).press(1, b);
        for (int dy = 4; dy <= up; dy += 4) {
            QTest::touchEvent(window, touch).move(0, a - QPoint(0, dy)).move(1, b - QPoint(0, dy));
            window->update();
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(window, &request);
        }
        if (release)
            QTest::touchEvent(window, touch).release(0, a - QPoint(0, up)).release(1, b - QPoint(0, up));
        WindowTestKit::settle();
    }

    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<QObject> root;
    ui::NavigationScreenModel *model = nullptr;
    QPointingDevice *touch = QTest::createTouchDevice();
};

TEST_F(NavigationScreenTest, ChoosingARouteThenTiltingWithTwoFingers)
{
    ASSERT_TRUE(model);
    ASSERT_GE(nav().choices->size(), 1u);
    EXPECT_EQ(find("nav_addPoint"), nullptr); // no adding while choosing
    // Two fingers up while choosing do not tilt.
    const QPoint a(500, 400), b(700, 400);
    twoFingersUp(a, b, 260);
    EXPECT_EQ(model->tilt(), 0);

    if (nav().choices->size() > 1) {
        click("choice_1");
        EXPECT_EQ(nav().chosen, 1);
    }
    click("go");
    EXPECT_FALSE(nav().choices);
    EXPECT_NE(find("nav_addPoint"), nullptr);

    // In the flat view, an upward drag of 260 px with two fingers leans the map all the way.
    model->setView("heading2d");
    WindowTestKit::settle();
    twoFingersUp(a, b, 260, false);
    EXPECT_NEAR(model->tilt(), 0.8, 0.04);
    QTest::touchEvent(window, touch).release(0, a - QPoint(0, 260)).release(1, b - QPoint(0, 260));
    WindowTestKit::settle();
    EXPECT_EQ(nav().view, NavView::tilt3d);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(NavigationScreenTest, ButtonsCompassAndViewMenu)
{
    ASSERT_TRUE(model);
    click("go");
    EXPECT_TRUE(nav().voiceOn);
    click("nav_voice");
    EXPECT_FALSE(nav().voiceOn);

    // The compass shows in the heading-up views; its tap turns the map north up.
    ASSERT_TRUE(settledUntil([this] { return find("compass") != nullptr; }));
    click("compass");
    EXPECT_EQ(nav().view, NavView::north2d);

    // A drag on the map stops following; "my location" brings it back.
    QTest::mousePress(window, Qt::LeftButton, {}, {400, 300});
    for (int x = 410; x <= 600; x += 10)
        QTest::mouseMove(window, {x, 320});
    QTest::mouseRelease(window, Qt::LeftButton, {}, {600, 320});
    WindowTestKit::settle();
    EXPECT_FALSE(nav().follow);
    // The glide after the drag runs on the fixture's fake time: the driver waits for it to end.
    auto *camera = qobject_cast<map::MapCamera *>(find("navMap")->property("controller").value<QObject *>());
    ASSERT_TRUE(camera);
    camera->stopAnimation();
    click("nav_myLocation");
    EXPECT_TRUE(nav().follow);

    // The view menu: no traffic row without a traffic URL; "Север" then "По движението" is flat.
    click("nav_layers");
    ASSERT_TRUE(settledUntil([this] { return find("viewStyle") != nullptr; }));
    EXPECT_EQ(find("viewTraffic"), nullptr);
    EXPECT_TRUE(find("viewParkings") != nullptr);
    click("viewDirection", 0.25);
    EXPECT_EQ(nav().view, NavView::heading2d);
    click("viewDimension", 0.75);
    EXPECT_EQ(nav().view, NavView::tilt3d);
    click("viewParkings");
    EXPECT_FALSE(nav().showParkings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(NavigationScreenTest, DetourCardChoicesAndTheLaneStrip)
{
    ASSERT_TRUE(model);
    ASSERT_GE(nav().choices->size(), 2u) << "the fake router offers the slip road too";
    const nav::RoutePtr other = nav().choices->back();
    click("go");
    ui::NavState &st = model->controller()->mutableState();
    const auto offer = [&] {
        st.offer = std::vector<nav::RoutePtr>{other};
        st.offerSavesS = 300;
        st.offerExtraM = 0;
        st.offerJam.reset();
        st.offerJoinAlong.reset();
        emit model->controller()->changed();
        EXPECT_TRUE(settledUntil([this] { return find("detourTake") != nullptr; }));
        EXPECT_EQ(find("trafficPill"), nullptr); // hidden beside the card
        EXPECT_EQ(find("detourTitle")->property("text").toString(), "Друг път напред: 5 мин по-бързо");
        EXPECT_EQ(find("detourDetail")->property("text").toString(), "0 м по-къс");
    };
    // "ОСТАНИ" and the close icon leave the route as it is.
    const nav::RoutePtr before = nav().route;
    offer();
    click("detourStay");
    EXPECT_FALSE(nav().offer);
    EXPECT_EQ(find("detourCard"), nullptr);
    offer();
    click("detourClose");
    EXPECT_FALSE(nav().offer);
    EXPECT_EQ(nav().route, before);
    // "МИНИ ОТТАМ" takes the offered route.
    offer();
    QString snack;
    QObject scope;
    QObject::connect(model, &ui::NavigationScreenModel::snack, &scope, [&snack](const QString &text) { snack = text; });
    EXPECT_EQ(find("detourTake")->width(), 2 * find("detourStay")->width());
    click("detourTake");
    EXPECT_FALSE(nav().offer);
    EXPECT_EQ(nav().route, other);
    EXPECT_EQ(snack, "Нов маршрут – по-бързият път");

    // Lanes for the next maneuver: the strip under the board, its view 60 a lane and 92 high.
    st.progress->next = other->actions.size() > 1 ? other->actions[1] : other->actions.back();
    st.progress->next->type = QStringLiteral("turn");
    st.progress->next->direction = QStringLiteral("right");
    st.estAlong = st.progress->next->atM - 1200.0;
    st.lanes[st.progress->next->atM] = nav::Lanes{{"through"}, {"through"}, {"through", "slight_right"}};
    emit model->controller()->changed();
    ASSERT_TRUE(settledUntil([this] { return find("laneView") != nullptr; }));
    EXPECT_EQ(find("laneView")->width(), 180);
    EXPECT_EQ(find("laneView")->height(), 92);
    EXPECT_EQ(find("laneDistance")->property("text").toString(), "1.2 км");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
