#include "navigation_screen_window.h"
#include "touch_screen.h"

#include "i18n/lang.h"
#include "ui/navigation/nav_camera.h"
#include "ui/navigation/nav_guidance_model.h"
#include "ui/navigation_hooks.h"
#include "ui/navscreen/navigation_screen_model.h"
#include "ui/root_view.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "platform/tts.h"

#include <QCoroTask>

#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_ParkingPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_BansPlugin)

using namespace corvane;
using namespace corvane::test;
using ui::NavView;

namespace {

// The navigation screen in a window on the fake server's route from Ayton to Beeford, driven by
// real clicks and touches.
class NavigationScreenTest : public NavigationScreenWindow {
protected:
    NavigationScreenTest()
    {
        ui::NavCamera::lastView = NavView::tilt3d;
        ui::NavCamera::lastTilt = 0.6;
        Tts::setInstance(&tts);
        // A night ban over the whole drive, in force from an hour ago.
        const auto iso = [](TimePoint t) { return json::str(toDateTime(t).toUTC().toString(Qt::ISODate)); };
        const TimePoint now = sandbox.clock.now();
        server.on("POST", "/v1/maps/bans-along",
                  fakes::Reply::json(Json{{"bans", Json::array({Json{{"code", "bg-1"}, {"title", "Нощна забрана"},
                                                                     {"country", "BG"}, {"kind", "night"},
                                                                     {"from_m", 0}, {"to_m", 30'000},
                                                                     {"windows", Json::array({Json{{"start", iso(now - 1h)},
                                                                                                   {"end", iso(now + 8h)},
                                                                                                   {"from", "08:00"},
                                                                                                   {"to", "17:00"},
                                                                                                   {"offset_min", 120}}})},
                                                                     {"verified", "2026-02-20"}}})}}));
        openScreen();
    }
    ~NavigationScreenTest() override
    {
        root.reset();
        Tts::setInstance(nullptr);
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

    // A text item showing `text` anywhere in the window, pop-ups included.
    bool showsText(const QString &text) const
    {
        const std::function<bool(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return false;
            if (item->inherits("QQuickText") && item->property("text").toString() == text)
                return true;
            const auto children = item->childItems();
            return std::any_of(children.begin(), children.end(), walk);
        };
        QQuickItem *root = window ? window->contentItem() : nullptr;
        while (root && root->parentItem()) // pop-ups live in the overlay beside the content
            root = root->parentItem();
        return root && walk(root);
    }
    void hover(const QString &name)
    {
        QQuickItem *item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        QTest::mouseMove(window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        WindowTestKit::settle();
    }
    QPointingDevice *touch = test::touchScreen();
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

// The contrast of two opaque colours as readability guidelines count it: (L1 + 0.05) / (L2 + 0.05).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(NavigationScreenTest, TheChoosersStartButtonIsReadableInTheDarkSchemeAndShowsTheNavigationIcon)
{
    ASSERT_TRUE(model);
    ui::Theme::instance().setDark(true);
    WindowTestKit::settle();
    QQuickItem *go = find("go");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->property("iconName").toString(), "navigation");
    auto *background = go->property("background").value<QQuickItem *>();
    ASSERT_NE(background, nullptr);
    const QColor fill = background->property("color").value<QColor>();
    // The label: the text item that shows the button's text.
    QQuickItem *label = nullptr;
    const QString text = go->property("text").toString();
    ASSERT_FALSE(text.isEmpty());
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->inherits("QQuickText") && item->property("text").toString() == text)
            label = item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(go);
    ASSERT_NE(label, nullptr) << "no text item shows " << text.toStdString();
    const QColor ink = label->property("color").value<QColor>();
    EXPECT_EQ(ink, ui::Theme::instance().onPrimary());
    EXPECT_GE(contrast(ink, fill), 4.5) << ink.name().toStdString() << " on " << fill.name().toStdString();
}

TEST_F(NavigationScreenTest, ButtonsCompassAndViewMenu)
{
    ASSERT_TRUE(model);
    click("go");
    EXPECT_TRUE(nav().voiceOn);
    // The voice button silences at once and keeps the choice for the next navigation; turned on
    // again it checks the speech engine.
    const QString speakerOn = find("nav_voice")->property("iconName").toString();
    click("nav_voice");
    EXPECT_FALSE(nav().voiceOn);
    EXPECT_EQ(tts.calls.value(tts.calls.size() - 1), "stop");
    EXPECT_FALSE(QCoro::waitFor(tts.loadOn())) << "the choice is stored";
    EXPECT_NE(find("nav_voice")->property("iconName").toString(), speakerOn);
    tts.calls.clear();
    click("nav_voice");
    EXPECT_TRUE(nav().voiceOn);
    EXPECT_TRUE(QCoro::waitFor(tts.loadOn()));
    EXPECT_EQ(tts.calls, QStringList{"prepare"});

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

TEST_F(NavigationScreenTest, ChooserCardWarnsOfTheBansOnTheHighlightedRoute)
{
    ASSERT_TRUE(model);
    // The banner hides while it has nothing to show: looked up hidden or not.
    const auto bannerRoute = [this] {
        const auto *banner = root->findChild<QQuickItem *>("chooserBans");
        return banner ? banner->property("route").value<nav::RoutePtr>() : nav::RoutePtr();
    };
    // The card's banner takes the highlighted route and warns of its first ban.
    ASSERT_TRUE(settledUntil([this] { return find("banWarning") != nullptr; }));
    EXPECT_EQ(bannerRoute(), (*nav().choices)[std::size_t(nav().chosen)]);
    const QQuickItem *card = find("chooser");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isAncestorOf(find("banWarning")));
    if (nav().choices->size() > 1) {
        const int asked = server.count("POST", "/v1/maps/bans-along");
        click("choice_1");
        EXPECT_EQ(bannerRoute(), (*nav().choices)[1]) << "another route object, another store";
        ASSERT_TRUE(settledUntil([&] { return server.count("POST", "/v1/maps/bans-along") > asked; }));
        ASSERT_TRUE(settledUntil([this] { return find("banWarning") != nullptr; }));
    }

    // Banner → sheet → the ban map.
    click("banWarning");
    ASSERT_TRUE(settledUntil([this] { return find("openBanMap") != nullptr; }));
    EXPECT_TRUE(text("sheetNote").endsWith("Проверени: 2026-02-20"));
    const int depth = ui::Navigator::instance().depth();
    click("openBanMap");
    EXPECT_EQ(ui::Navigator::instance().depth(), depth + 1);
    ui::Navigator::instance().pop();
    ASSERT_TRUE(settledUntil([this] { return find("openBanMap") == nullptr; })) << "the sheet closes";

    // Driving: the card and its banner go.
    click("go");
    EXPECT_FALSE(nav().choices);
    EXPECT_EQ(find("banWarning"), nullptr);
    EXPECT_EQ(bannerRoute(), nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(NavigationScreenTest, PanelButtonsAndTooltips)
{
    ASSERT_TRUE(model);
    click("go");
    QQuickItem *screen = find("navScreen");
    QSignalSpy ends(screen, SIGNAL(endRequested()));
    QSignalSpy tasks(screen, SIGNAL(openTaskRequested()));

    // A free point and no menu anywhere: only the recalculation and the end in the icon row.
    EXPECT_TRUE(find("recalculate"));
    EXPECT_TRUE(find("navEnd"));
    EXPECT_EQ(find("panelMenu"), nullptr);
    EXPECT_EQ(find("navTask"), nullptr);
    EXPECT_EQ(find("arrived"), nullptr);
    EXPECT_EQ(text("destination"), "Склад Бийфорд");

    // Each icon names itself on hover.
    EXPECT_FALSE(showsText("Преизчисли"));
    hover("recalculate");
    EXPECT_TRUE(settledUntil([this] { return showsText("Преизчисли"); }));
    hover("navEnd");
    EXPECT_TRUE(settledUntil([this] { return showsText("Край на навигацията"); }));

    // The recalculation asks for the route again.
    const auto asked = server.count("POST", "/v1/maps/route");
    click("recalculate");
    EXPECT_TRUE(settledUntil([&] { return server.count("POST", "/v1/maps/route") > asked; }));
    ASSERT_TRUE(settledUntil([this] { return !nav().busy; }));

    // The app's menu adds its icon, which opens it.
    int menus = 0;
    const auto token = ui::NavigationScreen::menuHook.set([&menus] { ++menus; });
    qobject_cast<ui::NavGuidanceModel *>(model->guidance())->setHasMenu(true);
    ASSERT_TRUE(settledUntil([this] { return find("panelMenu") != nullptr; }));
    hover("panelMenu");
    EXPECT_TRUE(settledUntil([this] { return showsText("Меню"); }));
    click("panelMenu");
    EXPECT_EQ(menus, 1);
    ui::NavigationScreen::menuHook.clear(token);

    // A task stop as the destination: its type label, and the task bar that opens the task.
    auto &state = model->controller()->mutableState();
    StopModel task = destination(5);
    task.type = "unload";
    state.target = task;
    emit model->controller()->changed();
    ASSERT_TRUE(settledUntil([this] { return find("navTask") != nullptr; }));
    EXPECT_EQ(text("destination"), "Разтоварване: Склад Бийфорд");
    click("navTask");
    EXPECT_TRUE(settledUntil([&tasks] { return tasks.count() == 1; }));

    // Back to the free point, within its arrival radius: "ПРИСТИГНАХ" ends the navigation.
    state.target.reset();
    nav::Progress near = state.progress.value_or(nav::Progress{});
    near.remainingM = 120;
    state.progress = near;
    emit model->controller()->changed();
    ASSERT_TRUE(settledUntil([this] { return find("arrived") != nullptr; }));
    EXPECT_EQ(find("navTask"), nullptr);
    click("arrived");
    EXPECT_TRUE(settledUntil([&ends] { return ends.count() == 1; }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(NavigationScreenTest, EndButtonEndsTheNavigation)
{
    ASSERT_TRUE(model);
    QSignalSpy ends(find("navScreen"), SIGNAL(endRequested()));
    click("navEnd");
    EXPECT_TRUE(settledUntil([&ends] { return ends.count() == 1; }));
}

TEST_F(NavigationScreenTest, SignsInAColumnOrOnAShortWindowInARowAndTheSectionCard)
{
    ASSERT_TRUE(model);
    click("go");
    ui::NavState &st = model->controller()->mutableState();
    ASSERT_TRUE(st.progress && st.route);
    const double along = st.progress->along;
    const Json answer{{"cameras", Json::array({Json{{"along_m", along + 400}, {"maxspeed", 90}}})},
                      {"sections", Json::array()}};
    auto cameras = std::make_shared<nav::CamerasAhead>([answer](Json) -> QCoro::Task<Json> { co_return answer; },
                                                       st.route, sandbox.clock);
    run(cameras->update(0));
    st.cameras = cameras;
    nav::SpeedSection section;
    section.lengthM = 3000;
    st.section = nav::SectionRun{section, 80, 810, 36};
    emit model->controller()->changed();
    WindowTestKit::settle();

    ASSERT_TRUE(in("signs", "signColumn"));
    QQuickItem *limit = in("signs", "limitSign");
    QQuickItem *camera = in("signs", "cameraSign");
    ASSERT_TRUE(limit && camera);
    EXPECT_EQ(limit->width(), 82);
    EXPECT_GT(camera->mapToScene({}).y(), limit->mapToScene({}).y()) << "one under the other";
    EXPECT_EQ(text("cameraLabel"), "400 м");
    EXPECT_EQ(text("sectionCardTitle"), "Средна 81 км/ч");
    EXPECT_TRUE(in("topCentre", "sectionCard"));

    window->resize(800, 480);
    ASSERT_TRUE(settledUntil([this] { return in("signs", "signRow") != nullptr; }));
    limit = in("signs", "limitSign");
    camera = in("signs", "cameraSign");
    ASSERT_TRUE(limit && camera);
    EXPECT_EQ(limit->width(), 68);
    EXPECT_LT(camera->mapToScene({}).x(), limit->mapToScene({}).x()) << "the camera left of the limits";
    EXPECT_EQ(camera->mapToScene({}).y(), in("signs", "signRow")->mapToScene({}).y()) << "top-aligned";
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
        st.offerBase = nav().route;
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
    st.progress->along = st.progress->next->atM - 1200.0;
    st.anchorAlong = st.progress->along; // each frame glides the estimate toward the anchor
    st.estAlong = st.progress->along;
    st.lanes[st.progress->next->atM] = nav::Lanes{{"through"}, {"through"}, {"through", "slight_right"}};
    emit model->controller()->changed();
    ASSERT_TRUE(settledUntil([this] { return find("laneView") != nullptr; }));
    EXPECT_EQ(find("laneView")->width(), 180);
    EXPECT_EQ(find("laneView")->height(), 92);
    EXPECT_EQ(find("laneDistance")->property("text").toString(), "1.2 км");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The detour card and the traffic pill never cover the vehicle arrow: the vehicle's point moves up
// while a card shows, on a wide and on a narrow window.
TEST_F(NavigationScreenTest, TheCardsAtTheBottomLeaveTheVehicleInView)
{
    ASSERT_TRUE(model);
    const nav::RoutePtr other = nav().choices->back();
    click("go");
    ASSERT_TRUE(settledUntil([this] { return !model->controller()->state().choices; }));
    const auto sceneRect = [](QQuickItem *item) { return QRectF(item->mapToScene({}), item->size()); };
    ui::NavState &st = model->controller()->mutableState();
    for (const QSize size : {QSize(1280, 720), QSize(400, 800)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        st.offer = std::vector<nav::RoutePtr>{other};
        st.offerSavesS = 300;
        st.offerExtraM = 0;
        st.offerJam = nav::TrafficStretch{0, 0, 0, 0, true, 0, 1800};
        st.offerBase = st.route;
        emit model->controller()->changed();
        ASSERT_TRUE(settledUntil([this] { return find("detourTake") != nullptr; }));
        // The camera draws the vehicle over the map once a frame has placed it; a loaded machine
        // may need more turns of fake time than an idle one.
        ASSERT_TRUE(settledUntil([this] {
            sandbox.clock.advance(40ms);
            QQuickItem *shown = find("arrowOverlay");
            return shown && shown->isVisible();
        })) << "the vehicle drawn over the map while following";
        for (int i = 0; i < 30; ++i) { // frames for the camera to follow
            sandbox.clock.advance(40ms);
            WindowTestKit::settle();
        }
        QQuickItem *arrow = find("arrowOverlay");
        ASSERT_TRUE(arrow && arrow->isVisible()) << "the vehicle drawn over the map while following";
        const QRectF card = sceneRect(find("detourCard"));
        const QRectF vehicle = sceneRect(arrow);
        EXPECT_FALSE(card.intersects(vehicle)) << "card top " << card.top() << ", vehicle bottom " << vehicle.bottom();
        for (QQuickItem *b : find("buttonGrid")->childItems())
            if (b->isVisible() && b->objectName().startsWith("nav")) {
                EXPECT_FALSE(sceneRect(b).intersects(vehicle)) << b->objectName().toStdString();
            }
        EXPECT_TRUE(sceneRect(find("mapRegion")).contains(vehicle));
        st.offer.reset();
        emit model->controller()->changed();
        WindowTestKit::settle();
    }
}

} // namespace
