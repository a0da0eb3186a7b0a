/*
 * Tests the editing of route points below the window: the controller's calls, the list model of
 * the sheet, the point search and the functions that build sheets and free stops. A test first
 * brings the navigation to the stage it needs, with the chooser open after begin() or under way
 * after drive(), and often writes vias and their alongs directly into the state. It then makes the
 * call, checks the state and the snack at once, and settles before counting route requests. The
 * search tests need only the session, because a search model reports its point through a signal
 * and does not touch the navigation.
 */
#include "navigation_fixture.h"

#include "ui/navigation/points_sheet.h"
#include "ui/navigation/points_sheet_model.h"
#include "ui/navigation/stops_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace corvane;
using namespace corvane::test;
using ui::Waypoint;

namespace {

class NavigationPoints : public NavigationFixture {
protected:
    static Waypoint via(const char *id, const char *name, nav::Point p) { return Waypoint{id, name, p, std::nullopt}; }

    // Order is compared by id, since ids stay the same whatever title or subtitle a row shows.
    QStringList viaIds() const
    {
        QStringList out;
        for (const auto &w : state().vias)
            out << w.id;
        return out;
    }
};

TEST_F(NavigationPoints, TheSheetListsViasThenTheDestination)
{
    begin();
    drive();
    auto &s = nav->mutableState();
    s.vias = {via("p1", "Точка А", router.onMotorway(1000))};
    // One via without an along is the state between a change of the vias and the answer with the
    // new route; the row must then show an empty subtitle and not a wrong distance.
    s.viaAlongs = {};
    auto sheet = ui::points::pointsSheet(*nav);
    EXPECT_FALSE(sheet.reorderable);
    EXPECT_TRUE(sheet.hint.isEmpty());
    // One via and the destination make two rows, yet a single via has nothing to change places
    // with, so there is no reordering and no hint.
    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(sheet.rows[0].number, "1");
    EXPECT_EQ(sheet.rows[0].subtitle, "") << "no along for it yet";
    EXPECT_TRUE(sheet.rows[1].destination);
    EXPECT_EQ(sheet.rows[1].title, "Склад Бийфорд");
    EXPECT_TRUE(sheet.rows[1].subtitle.startsWith("Дестинация · ")) << sheet.rows[1].subtitle.toStdString();

    nav::RoadStop stop;
    stop.id = "r9";
    stop.name = "Паркинг";
    s.vias.push_back(Waypoint::parking(stop));
    // Alongs pair with vias by index, so both lists now have two entries. With two vias the sheet
    // becomes reorderable, and the known along gives the first row its subtitle.
    s.viaAlongs = {1000, 3000};
    sheet = ui::points::pointsSheet(*nav);
    EXPECT_TRUE(sheet.reorderable);
    EXPECT_EQ(sheet.hint, "Задръж точка и я влачи, за да смениш реда.");
    EXPECT_TRUE(sheet.rows[0].subtitle.contains(" · ~")) << sheet.rows[0].subtitle.toStdString();
    // A parking via is marked as a road stop and carries no number, unlike the point "p1" above
    // it.
    EXPECT_TRUE(sheet.rows[1].roadStop);
    EXPECT_TRUE(sheet.rows[1].number.isEmpty());
}

TEST_F(NavigationPoints, ReorderingEmptiesTheAlongsAndAsksAgain)
{
    begin();
    drive();
    auto &s = nav->mutableState();
    s.vias = {via("a", "А", router.onMotorway(1000)), via("b", "Б", router.onMotorway(2000)),
              via("c", "В", router.onMotorway(3000))};
    s.viaAlongs = {1000, 2000, 3000};
    server.clearRequests();
    // Moving a via onto its own place must leave the alongs alone and ask for nothing; the single
    // request counted below belongs to the next move.
    nav->moveVia(1, 1);
    EXPECT_EQ(state().viaAlongs.size(), 3u) << "the same place changes nothing";
    // The second argument is the index in the finished list: "c" is taken from 2 and put at 0,
    // which turns a, b, c into c, a, b.
    nav->moveVia(2, 0);
    EXPECT_EQ(viaIds(), QStringList({"c", "a", "b"}));
    settle();
    EXPECT_EQ(server.count("POST", "/v1/maps/route"), 1);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.back().text, "Нов ред на точките – маршрутът се смята наново");
    // With three vias the valid places are 0 to 2, so 3 is refused and the order stays.
    nav->moveVia(0, 3);
    EXPECT_EQ(viaIds(), QStringList({"c", "a", "b"})) << "beyond the list";
}

TEST_F(NavigationPoints, TheSheetKeepsTheDraggedOrderUntilTheRowIsLetGo)
{
    begin();
    drive();
    auto &s = nav->mutableState();
    s.vias = {via("a", "А", router.onMotorway(1000)), via("b", "Б", router.onMotorway(2000)),
              via("c", "В", router.onMotorway(3000))};
    s.viaAlongs = {1000, 2000, 3000};
    ui::PointsSheetModel sheet;
    sheet.setController(nav.get(), nullptr);
    // Reads back the ids row by row. The expected lists hold the vias alone, so the destination,
    // which pointsSheet() adds as a row, is not a row of this model.
    const auto shown = [&sheet] {
        QStringList out;
        for (int i = 0; i < sheet.rowCount(); ++i)
            out << sheet.data(sheet.index(i), ui::PointsSheetModel::ViaIdRole).toString();
        return out;
    };
    const auto subtitle = [&sheet](int row) { return sheet.data(sheet.index(row), ui::PointsSheetModel::SubtitleRole).toString(); };
    ASSERT_EQ(shown(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(sheet.data(sheet.index(0), ui::PointsSheetModel::NumberRole).toString(), "1");
    // The spies are made after setController(), so the first filling of the list is not counted
    // and later resets can be compared with zero.
    QSignalSpy resets(&sheet, &QAbstractItemModel::modelReset);
    QSignalSpy closes(&sheet, &ui::PointsSheetModel::closeRequested);

    // "А" dragged to the end; the navigation changes meanwhile: the rows keep the dragged order.
    sheet.setDragging(true);
    // These moves change only the shown rows: a, b, c becomes b, a, c and then b, c, a. The
    // controller keeps a, b, c until reorder() is called.
    sheet.move(0, 1);
    sheet.move(1, 2);
    // Still in the controller's order, so 1500 belongs to "a", which is now shown in row 2.
    s.viaAlongs = {1500, 2500, 3500};
    emit nav->changed();
    EXPECT_EQ(shown(), QStringList({"b", "c", "a"}));
    // Shows that a refresh during the drag finds its data by via and not by row number: row 2 must
    // get the 1500 of "a", where the index alone would give the 3500 of "c".
    EXPECT_TRUE(subtitle(2).startsWith(ui::navtext::dist(1500 - state().progress->along, false))) << subtitle(2).toStdString();
    EXPECT_EQ(resets.size(), 0);

    server.clearRequests();
    // Hands the whole drag over as one move, from the row where it began to the row where it
    // ended. Moving "a" from 0 to 2 gives the controller the order already shown, so no reset is
    // needed.
    sheet.reorder(0, 2);
    EXPECT_EQ(viaIds(), QStringList({"b", "c", "a"}));
    EXPECT_TRUE(state().viaAlongs.empty()) << "the alongs of the old order no longer hold";
    EXPECT_EQ(snacks.back().text, "Нов ред на точките – маршрутът се смята наново");
    EXPECT_EQ(resets.size(), 0) << "the list is not rebuilt under the dropped row";
    settle();
    EXPECT_EQ(server.count("POST", "/v1/maps/route"), 1);

    // Removing by the shown row; the sheet closes with the last via.
    sheet.remove(2);
    EXPECT_EQ(viaIds(), QStringList({"b", "c"}));
    EXPECT_EQ(snacks.back().text, "Точката е махната");
    sheet.remove(0);
    // One via is left, so the rows can no longer be reordered, but the sheet stays open; the close
    // is requested only when the last one goes.
    EXPECT_FALSE(sheet.reorderable());
    EXPECT_TRUE(closes.isEmpty());
    sheet.remove(0);
    EXPECT_EQ(closes.size(), 1);
    settle();
}

TEST_F(NavigationPoints, APickedPointBecomesTheFirstViaOrTheDestination)
{
    begin();
    ASSERT_TRUE(state().choices) << "the chooser counts down";
    ASSERT_TRUE(nav->countdownActive());
    const nav::Point p{42.69751, 23.32415};
    nav->previewPoint(p);
    EXPECT_EQ(state().preview, p);
    EXPECT_FALSE(state().follow);
    // Ending the preview gives back following and touches neither the vias, the target nor the
    // chooser, so a point can be looked at and dropped at no cost.
    nav->endPreview(); // the choice sheet swiped away
    EXPECT_FALSE(state().preview);
    EXPECT_TRUE(state().follow);
    EXPECT_TRUE(state().choices) << "nothing else changed";
    EXPECT_TRUE(state().vias.empty());
    EXPECT_FALSE(state().target);

    server.clearRequests();
    // Taking a destination ends the chooser and its countdown and starts the navigation in one
    // call. The target has the same id, type and radius as a stop made by freeStop(), checked in
    // the last test.
    nav->newDestination("Пловдив", p);
    EXPECT_FALSE(nav->countdownActive());
    EXPECT_FALSE(state().choices);
    EXPECT_TRUE(state().started);
    ASSERT_TRUE(state().target);
    EXPECT_EQ(state().target->id, 0);
    EXPECT_EQ(state().target->type, "other");
    EXPECT_EQ(state().target->arrivalRadiusM, 150);
    EXPECT_EQ(state().target->name.value_or(""), "Пловдив");
    EXPECT_TRUE(nav->freePoint());
    settle();
    EXPECT_EQ(server.count("POST", "/v1/maps/route"), 1);
    EXPECT_EQ(snacks.back().text, "Нова дестинация: Пловдив");

    nav->mutableState().vias = {via("a", "А", router.onMotorway(1000))};
    // The point is put before the existing via and gets an id of its own that starts with "p"; the
    // destination set above stays, as insteadOf() shows.
    nav->nextPoint("Сливница", p);
    ASSERT_EQ(state().vias.size(), 2u);
    EXPECT_EQ(state().vias[0].name, "Сливница");
    EXPECT_TRUE(state().vias[0].id.startsWith("p"));
    EXPECT_EQ(snacks.back().text, "Следваща точка: Сливница");
    EXPECT_EQ(ui::points::insteadOf(nav->destination()), "Вместо Пловдив");
    settle();
}

TEST_F(NavigationPoints, PointSearchAnswersAndFailures)
{
    startReady();
    server.clearRequests();
    const nav::Point fix{42.0, 23.5};
    ui::points::PointSearchModel m(*session, fix);
    QSignalSpy picked(&m, &ui::points::PointSearchModel::picked);

    m.search("x");
    // Coordinates are read from the text itself, so the point is picked at once and no geocode
    // request goes out. The single signal also proves that "x" before it picked nothing.
    m.search(" 42.69751, 23.32415 ");
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][2].toString(), "42.69751, 23.32415");
    EXPECT_EQ(server.count("GET", "/v1/maps/geocode"), 0);
    // A model that has picked its point is finished and ignores further searches, which is why the
    // cases below use a new one.
    m.search("Варна");
    EXPECT_FALSE(m.busy()) << "closed with the point";

    ui::points::PointSearchModel places(*session, fix);
    QSignalSpy placed(&places, &ui::points::PointSearchModel::picked);
    // The order of the cases matters, because results carry over. The second case drops a latitude
    // given as text; the third keeps two of three items, one of them without a label, and drops
    // the one without a place. The last two are failures and still expect those 2 results.
    const struct {
        fakes::Reply reply;
        const char *error;
        int results;
    } cases[] = {
        {fakes::Reply::json(Json::object()), "Нищо не е намерено", 0},
        {fakes::Reply::json(Json{{"items", Json::array({Json{{"label", "Без място"}}, Json{{"label", "Текст"}, {"lat", "1"}, {"lng", 2}}})}}),
         "Нищо не е намерено", 0},
        {fakes::Reply::json(Json{{"items", Json::array({Json{{"label", "София"}, {"lat", 42.7}, {"lng", 23.3}},
                                                        Json{{"lat", 42.1}, {"lng", 24.7}}, Json{{"label", "x"}}})}}),
         "", 2},
        {fakes::Reply::json(Json{{"message", "Услугата е спряна"}}, 422), "Услугата е спряна", 2},
        {fakes::Reply::cut(), "Няма връзка със сървъра", 2},
    };
    for (const auto &c : cases) {
        server.on("GET", "/v1/maps/geocode", c.reply);
        places.search("София");
        // The search is marked as running before the call returns, so the wait below cannot end
        // before the request has begun.
        EXPECT_TRUE(places.busy());
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&places] { return !places.busy(); }));
        EXPECT_EQ(places.error(), QString::fromUtf8(c.error));
        EXPECT_EQ(places.results().size(), c.results) << "old results stay after a failure";
    }
    // The position given to the constructor travels with the query, so the server can prefer
    // places near it.
    const QString asked = QString::fromUtf8(server.requestsTo("GET", "/v1/maps/geocode").back().query);
    EXPECT_TRUE(asked.contains("lat=42") && asked.contains("lng=23.5")) << asked.toStdString();
    // Row 1 is the item without a label from the third case, still there after two failures. The
    // signal carries the latitude first and the label third, here empty.
    places.pickResult(1);
    ASSERT_EQ(placed.size(), 1);
    EXPECT_EQ(placed[0][0].toDouble(), 42.1);
    EXPECT_EQ(placed[0][2].toString(), "");

    // An answer after the sheet closed is dropped.
    ui::points::PointSearchModel late(*session, std::nullopt);
    server.on("GET", "/v1/maps/geocode", fakes::Reply::json(Json::object()));
    late.search("Варна");
    // Closed while the request is still out. Were the answer taken, its lack of items would set
    // the "nothing found" error, so an empty error proves it was dropped.
    late.close();
    // A closed model gives nothing to wait for, so a second search serves as the marker: once it
    // has its answer, the earlier one has had its chance to arrive.
    ui::points::PointSearchModel after(*session, std::nullopt);
    after.search("Русе"); // answered after the first one
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&after] { return !after.busy(); }));
    EXPECT_EQ(after.error(), "Нищо не е намерено");
    EXPECT_TRUE(late.error().isEmpty()) << "the closed sheet stays as it was";
}

TEST_F(NavigationPoints, PasteSearchesTheClipboardText)
{
    startReady();
    ui::points::PointSearchModel m(*session, std::nullopt);
    QSignalSpy picked(&m, &ui::points::PointSearchModel::picked);
    QSignalSpy shown(&m, &ui::points::PointSearchModel::queryChanged);
    QGuiApplication::clipboard()->setText("   ");
    // A clipboard of spaces alone counts as empty: the query does not change and no search starts.
    m.paste();
    EXPECT_EQ(shown.size(), 0);
    // Only a space parts the two numbers here, and a line break ends the text. The query is
    // announced trimmed, and the point is picked in the same call.
    QGuiApplication::clipboard()->setText(" 42.69751 23.32415\n");
    m.paste();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0][0].toString(), "42.69751 23.32415");
    ASSERT_EQ(picked.size(), 1);
}

TEST_F(NavigationPoints, TheStopSheetOffersToAddOrRemoveTheStop)
{
    begin();
    drive();
    nav::RoadStop stop;
    stop.id = "r1";
    stop.name = "Паркинг Вакарел";
    stop.alongM = 12'000;
    stop.position = router.onMotorway(12'000);
    // The position is 2000 along the route and the stop is at 12 000, which gives the 10 km
    // expected in the line.
    const nav::Progress at = state().follower->progressAt(2000);
    auto sheet = ui::stops::stopSheet(*nav, stop, at);
    EXPECT_EQ(sheet.button, "Спри тук по пътя");
    EXPECT_TRUE(sheet.line.contains(" · след 10 км · ~")) << sheet.line.toStdString();
    nav->addVia(stop);
    sheet = ui::stops::stopSheet(*nav, stop, at);
    // Once added, the stop is recognised among the vias and its index is filled in. The button
    // then offers removal, and that index is what removeVia() takes.
    EXPECT_EQ(sheet.viaIndex, 0);
    EXPECT_EQ(sheet.button, "Махни спирката");
    nav->removeVia(*sheet.viaIndex, "Спирката е махната");
    EXPECT_EQ(ui::stops::stopSheet(*nav, stop, at).button, "Спри тук по пътя");
    settle();

    // No fresh tachograph: the Bluetooth-off line and no badge anywhere.
    nav->mutableState().progress = at;
    const auto all = ui::stops::allStops(*nav, "", false, false);
    EXPECT_FALSE(all.budget.linked);
    for (const auto &row : all.rows)
        EXPECT_FALSE(row.badge);
    nav->mutableState().progress.reset();
    EXPECT_TRUE(ui::stops::allStops(*nav, "", false, false).rows.empty());
}

TEST(FreePoints, FreeTaskStopAndItems)
{
    const TaskModel t = ui::points::freeTask();
    EXPECT_EQ(t.id, 0);
    EXPECT_EQ(t.title, "Свободна навигация");
    EXPECT_EQ(t.status, "in_progress");
    EXPECT_TRUE(t.stops.isEmpty());
    const StopModel s = ui::points::freeStop("Нова точка", {42.5, 25.1});
    EXPECT_EQ(s.id, 0);
    EXPECT_EQ(s.type, "other");
    EXPECT_EQ(s.arrivalRadiusM, 150);
    EXPECT_DOUBLE_EQ(s.lat, 42.5);
    // A place needs both coordinates in an object: a lone latitude or an array gives no point, and
    // a label that is not text gives an empty string. Server items can thus be read without checks
    // beforehand.
    EXPECT_EQ(ui::points::itemPoint(Json{{"lat", 1}}), std::nullopt);
    EXPECT_EQ(ui::points::itemPoint(Json::array()), std::nullopt);
    EXPECT_EQ(ui::points::itemLabel(Json{{"label", 3}}), "");
}

} // namespace
