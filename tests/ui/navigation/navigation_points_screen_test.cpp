/*
 * Plays the editing of a route by hand in a window: reordering and removing vias, finding a point
 * by search or paste, and giving it a role. Tests seed the vias straight into the controller's
 * state, act through named items, and then compare the controller's state, the items on show and
 * the requests the fake server counted. Clicks and drags take effect through the event loop, so
 * each result that takes time is waited for before the next step builds on it. Each test first
 * asserts that the model exists and ends by checking that no warnings were collected.
 */
#include "navigation_screen_window.h"

#include "ui/navigation/nav_camera.h"
#include "ui/navigation/navigation_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// The route points' sheets on the navigation screen in a window, on the fake server's route from
// Ayton to Beeford, driven by real clicks, drags and typing.
class NavigationPointsScreen : public NavigationScreenWindow {
protected:
    NavigationPointsScreen()
    {
        // The last view is static and outlives the screen, so it is set before openScreen() and
        // put back in the destructor; otherwise the view chosen here would leak into tests that
        // run later in the same process.
        ui::NavCamera::lastView = ui::NavView::north2d;
        openScreen();
        // Two items come back but only the first has coordinates, so a search is expected to show
        // pointResult0 and no pointResult1.
        server.on("GET", "/v1/maps/geocode",
                  fakes::Reply::json(Json{{"items", Json::array({Json{{"label", "Пловдив"}, {"lat", 42.14}, {"lng", 24.75}},
                                                                 Json{{"label", "Без място"}}})}}));
    }
    ~NavigationPointsScreen() override { ui::NavCamera::lastView = ui::NavView::tilt3d; }

    // Dereferences the model and its controller without a check, which is why the tests assert the
    // model before they use this or nav().
    ui::NavigationController &controller() const { return *model->controller(); }
    const ui::NavState &nav() const { return controller().state(); }
    QStringList viaNames() const
    {
        QStringList out;
        for (const auto &w : nav().vias)
            out << w.name;
        return out;
    }
    // Places the vias 2000 apart along the motorway: three names land at 2000, 4000 and 6000. The
    // name doubles as the id, so an item name such as "dragHandle-Първа" matches whichever of the
    // two it is built from.
    void setVias(const QStringList &names)
    {
        auto &s = controller().mutableState();
        s.vias.clear();
        double at = 2000;
        for (const QString &name : names) {
            s.vias.push_back(ui::Waypoint{name, name, router.onMotorway(at), std::nullopt});
            s.viaAlongs.push_back(at);
            at += 2000;
        }
        // Writing through mutableState() goes around the controller's own methods, so the change
        // is announced by hand; without it the screen would not learn of the new vias.
        emit controller().changed();
        idle();
    }
    // The window's events, until no route request of the screen's navigation is running.
    void idle()
    {
        WindowTestKit::settle();
        // A model that has no controller any more counts as idle, so the wait also ends when the
        // navigation has gone away. A timeout is reported but does not stop the test.
        EXPECT_TRUE(settledUntil([this] { return !model->controller() || !nav().busy; }));
    }
    bool shown(const QString &name) const
    {
        // An item that does not exist and one that is hidden both give false; tests that must tell
        // them apart compare find() with nullptr.
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    // Drags `from` (a point in the window) down by `dy` in small steps.
    void dragDown(QPoint at, int dy, bool pressed = false)
    {
        // With `pressed` the caller has already pressed the button at this point, and a second
        // press would start another gesture.
        if (!pressed)
            QTest::mousePress(window, Qt::LeftButton, {}, at);
        // Moves in whole steps of 5, so the distance is rounded up: a `dy` of 74 takes 15 steps
        // and ends 75 lower. Settling after each step lets the rows react before the pointer moves
        // on.
        for (int moved = 0; moved < dy; moved += 5) {
            at.ry() += 5;
            QTest::mouseMove(window, at);
            idle();
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        idle();
    }
    static QPoint centre(QQuickItem *item)
    {
        // Scene coordinates are what the mouse events on the window take. The point holds only for
        // the item's present place, so it is worked out again after rows have moved.
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    QString lastSnack() const { return snacksSeen.isEmpty() ? QString() : snacksSeen.back(); }

    // Stays empty unless a test connects the controller's snack signal to it, as the first test
    // does.
    QStringList snacksSeen;
};

TEST_F(NavigationPointsScreen, TheSheetReordersAndRemovesViasAndClosesWithTheLast)
{
    ASSERT_TRUE(model);
    QObject::connect(&controller(), &ui::NavigationController::snack,
                     [this](const QString &text, int, bool) { snacksSeen << text; });
    click("go");
    setVias({"Първа", "Втора", "Трета"});
    click("viaChip");
    ASSERT_TRUE(settledUntil([this] { return shown("pointsAdd"); }));
    EXPECT_TRUE(shown("pointsHint"));
    EXPECT_TRUE(shown("dragHandle-Първа"));
    EXPECT_EQ(text("pointBadge-Първа"), "");
    QQuickItem *badge = find("pointBadge-Втора");
    ASSERT_TRUE(badge);

    // The first via's handle dragged down past the second row: the second via comes first.
    server.clearRequests();
    dragDown(centre(find("dragHandle-Първа")), 64 + 10);
    EXPECT_EQ(viaNames(), QStringList({"Втора", "Първа", "Трета"}));
    EXPECT_EQ(lastSnack(), "Нов ред на точките – маршрутът се смята наново");
    idle();
    // The requests were cleared before the drag, so this shows that the whole gesture, many mouse
    // moves long, asked for one new route and not one per step.
    EXPECT_EQ(server.count("POST", "/v1/maps/route"), 1);

    // A long press on a row drags it too: "Трета" up to the top.
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(30);
    QQuickItem *third = find("rowDrag-Трета");
    ASSERT_TRUE(third);
    QPoint at = centre(third) - QPoint(200, 0);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    // The moves may begin only once the row reports the hold; before that they would not belong to
    // a long press. The interval was cut to 30 ms to keep this wait short.
    ASSERT_TRUE(settledUntil([third] { return third->property("holding").toBool(); }));
    // Written out because dragDown() only goes down. The limit of 148 gives 30 steps, 150 upwards,
    // which carries the last row over both others.
    for (int moved = 0; moved < 2 * 64 + 20; moved += 5) {
        at.ry() -= 5;
        QTest::mouseMove(window, at);
        idle();
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    idle();
    EXPECT_EQ(viaNames(), QStringList({"Трета", "Втора", "Първа"}));

    // Removing down to one via: no hint and no handle; removing the last closes the sheet.
    click("removePoint-Трета");
    EXPECT_EQ(lastSnack(), "Точката е махната");
    click("removePoint-Втора");
    idle();
    EXPECT_EQ(viaNames(), QStringList({"Първа"}));
    EXPECT_FALSE(shown("pointsHint"));
    EXPECT_FALSE(shown("dragHandle-Първа"));
    EXPECT_TRUE(shown("pointBadge-Първа"));
    click("removePoint-Първа");
    EXPECT_TRUE(settledUntil([this] { return !shown("pointsAdd"); })) << "closed with the last via";
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(NavigationPointsScreen, APointFoundBecomesTheNextViaOrTheDestination)
{
    ASSERT_TRUE(model);
    click("go");
    setVias({"Първа"});

    // Searched on the server near the fix: the placed result, then its role "Следваща точка".
    click("nav_addPoint");
    ASSERT_TRUE(settledUntil([this] { return shown("pointQuery"); }));
    server.clearRequests();
    type("pointQuery", "x");
    click("pointFind");
    EXPECT_EQ(server.count("GET", "/v1/maps/geocode"), 0) << "one character does nothing";
    type("pointQuery", "Пловдив");
    click("pointFind");
    ASSERT_TRUE(settledUntil([this] { return shown("pointResult0"); }));
    EXPECT_EQ(find("pointResult1"), nullptr) << "an item without a place is left out";
    click("pointResult0");
    // Picking a result swaps the sheets: the choice of role opens, the search closes, and the
    // point is held as a preview while the map stops following.
    ASSERT_TRUE(settledUntil([this] { return shown("choiceNext"); }));
    EXPECT_TRUE(settledUntil([this] { return !shown("pointQuery"); }));
    ASSERT_TRUE(nav().preview);
    EXPECT_FALSE(nav().follow);
    EXPECT_TRUE(shown("marker_preview"));
    // The cast gives null if the property holds another kind of object, so the assert below guards
    // the reads of zoom and centre.
    auto *camera = qobject_cast<map::MapCamera *>(find("navMap")->property("controller").value<QObject *>());
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->camera().zoom, 15);
    EXPECT_NEAR(camera->camera().center.lat, 42.14, 1e-9);
    click("choiceNext");
    ASSERT_TRUE(settledUntil([this] { return !shown("choiceNext"); }));
    idle();
    // The new point goes in front of the existing via, since it is to be the next one reached.
    EXPECT_EQ(viaNames(), QStringList({"Пловдив", "Първа"}));
    EXPECT_FALSE(nav().preview);
    EXPECT_TRUE(nav().follow);
    EXPECT_EQ(find("marker_preview"), nullptr);

    // Pasted coordinates, then the choice swiped away: nothing changes, the map follows again.
    click("nav_addPoint");
    ASSERT_TRUE(settledUntil([this] { return shown("pointQuery"); }));
    // The spaces around the coordinates are part of the case: the name expected below has none,
    // and no geocode request may be sent.
    QGuiApplication::clipboard()->setText(" 42.69751, 23.32415 ");
    server.clearRequests();
    click("pointPaste");
    ASSERT_TRUE(settledUntil([this] { return shown("choiceNext"); }));
    EXPECT_EQ(server.count("GET", "/v1/maps/geocode"), 0);
    EXPECT_EQ(model->points()->pickedName(), "42.69751, 23.32415");
    QQuickItem *sheet = find("choiceNext");
    // Climbs from the button to the root item of its popup. That Qt class is private, so it is
    // recognised by name; if no parent matches, the loop ends on null and the assert stops the
    // test.
    while (sheet && !sheet->inherits("QQuickPopupItem"))
        sheet = sheet->parentItem();
    ASSERT_TRUE(sheet);
    dragDown(sheet->mapToScene(QPointF(sheet->width() / 2, 14)).toPoint(), 250); // the grip swiped down
    ASSERT_TRUE(settledUntil([this] { return !shown("choiceNext"); }));
    EXPECT_EQ(viaNames(), QStringList({"Пловдив", "Първа"}));
    EXPECT_EQ(nav().target, std::nullopt);
    EXPECT_FALSE(nav().preview);
    EXPECT_TRUE(nav().follow);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(NavigationPointsScreen, ANewDestinationStopsTheCountdownAndClosesTheChooser)
{
    ASSERT_TRUE(model);
    // "go" is not clicked in this test, so the chooser is still open and counting down when the
    // destination changes.
    ASSERT_TRUE(controller().countdownActive());
    EXPECT_EQ(find("nav_addPoint"), nullptr) << "no adding from the buttons while choosing";
    setVias({"Първа"});
    click("viaChip");
    ASSERT_TRUE(settledUntil([this] { return shown("pointsAdd"); }));
    click("pointsAdd");
    ASSERT_TRUE(settledUntil([this] { return shown("pointQuery"); }));
    EXPECT_TRUE(settledUntil([this] { return !shown("pointsAdd"); }));
    type("pointQuery", "42.5, 23.4");
    key(Qt::Key_Return);
    ASSERT_TRUE(settledUntil([this] { return shown("choiceNext"); }));
    EXPECT_EQ(model->points()->insteadText(), "Вместо Склад Бийфорд");
    server.clearRequests();
    click("choiceDestination");
    ASSERT_TRUE(settledUntil([this] { return !shown("choiceNext"); }));
    idle();
    EXPECT_FALSE(controller().countdownActive());
    EXPECT_FALSE(nav().choices);
    EXPECT_TRUE(nav().started);
    ASSERT_TRUE(nav().target);
    // Id 0 marks a destination that is a free point and not a stop of a task. Its name is the
    // typed text brought to five decimals: "42.5, 23.4" becomes "42.50000, 23.40000".
    EXPECT_EQ(nav().target->id, 0);
    EXPECT_EQ(nav().target->name.value_or(""), "42.50000, 23.40000");
    EXPECT_EQ(viaNames(), QStringList({"Първа"})) << "the vias stay";
    EXPECT_EQ(server.count("POST", "/v1/maps/route"), 1);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
