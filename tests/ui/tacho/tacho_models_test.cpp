/*
 * Checks the models behind the tachograph screens without opening a window, from the Bluetooth
 * card and the chooser to the pairing guide and the sheet of daily kilometres. Most tests run the
 * service over a simulated radio and tachograph: they set up the radio, call start(), which makes
 * the service, and only then hand it to a model. Time comes from a fake clock that run() moves on,
 * so timeouts need no real waiting. Requests for the system's settings pages end in a fake channel
 * that records them, and the day rows are fed through the preference store.
 */
#include "tacho_fixture.h"
#include "ui/navigator.h"
#include "ui/tacho/ble_issue.h"
#include "ui/tacho/day_km_sheet.h"
#include "ui/tacho/tacho_chooser.h"
#include "ui/tacho/tacho_guide.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui::tacho;
using namespace std::chrono_literals;
using corvane::tacho::BleIssue;
using corvane::tacho::FoundTacho;
using corvane::tacho::TachoLink;

namespace {

using BleIssueCardTest = test::TachoScreensFixture;

TEST_F(BleIssueCardTest, ShowsTheContentOfEachIssueAndNothingWithout)
{
    // An unsupported device has an empty action text, since there is nothing the driver could turn
    // on or allow.
    const struct {
        BleIssue issue;
        const char *icon, *title, *text, *action;
    } cases[] = {
        {BleIssue::off, "bluetooth_disabled", "Bluetooth е изключен", "Тахографът се свързва по Bluetooth.", "Включи"},
        {BleIssue::noPermission, "lock_outline", "Няма разрешение за Bluetooth",
         "Без него приложението не вижда тахографа.", "Разреши"},
        {BleIssue::unsupported, "bluetooth_disabled", "Това устройство няма Bluetooth",
         "Тахографът се чете по Bluetooth – ползвай телефон или таблет с Bluetooth.", ""},
    };
    for (const auto &c : cases) {
        const BleIssueContent content = bleIssueContent(c.issue);
        EXPECT_EQ(content.icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(content.title, QString::fromUtf8(c.title));
        EXPECT_EQ(content.text, QString::fromUtf8(c.text));
        EXPECT_EQ(content.action, QString::fromUtf8(c.action));
    }
    // A linked service has no issue, so the card hides and its texts are empty.
    start(true);
    BleIssueCardModel card;
    card.setService(service.get());
    EXPECT_FALSE(card.shown());
    EXPECT_TRUE(card.title().isEmpty());
}

// The card first lets the service solve the issue and opens a settings page only if that fails.
// With the adapter off and turnOnWorks false, the one recorded call is bluetoothSettings; when the
// adapter does come on, the list stays empty.
TEST_F(BleIssueCardTest, FixAsksTheSettingsPageOnlyWhenTheServiceCouldNotSolveIt)
{
    const struct {
        const char *name;
        bool adapterOff, turnOnWorks, permissionOnRequest;
        QStringList calls;
    } cases[] = {
        {"adapter comes on", true, true, true, {}},
        {"adapter stays off", true, false, true, {"bluetoothSettings"}},
        {"permission refused", false, true, false, {"appSettings"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The service of the previous case goes before the radio changes under it, and the shared
        // channel forgets its calls, so each case counts only its own.
        service.reset();
        channel.calls.clear();
        // One flag sets both adapter and permission, so that a single issue holds in each case:
        // adapter off with permission granted, or adapter on with permission missing.
        central.setAdapterState(c.adapterOff ? BleAdapterState::poweredOff : BleAdapterState::poweredOn);
        central.permission = c.adapterOff;
        central.turnOnWorks = c.turnOnWorks;
        central.permissionOnRequest = c.permissionOnRequest;
        start(true);
        BleIssueCardModel card;
        card.setService(service.get());
        ASSERT_TRUE(card.shown());
        card.fix();
        // The fix may already be over when fix() returns; a second press would then be a new fix
        // and not a repeated one.
        if (card.busy())
            card.fix(); // a second press while busy starts nothing
        ASSERT_TRUE(runUntil([&] { return !card.busy(); }));
        EXPECT_EQ(channel.calls, c.calls);
    }
}

// Only an answer of true counts as success. A missing answer, a failing call and an absent channel
// all come back as false and do not throw.
TEST_F(BleIssueCardTest, SettingsCallsCountNoAnswerAndFailuresAsFalse)
{
    channel.answers.insert(QStringLiteral("appSettings"), true);
    EXPECT_TRUE(test::finishOn(clock, SystemSettings::app()));
    EXPECT_FALSE(test::finishOn(clock, SystemSettings::bluetooth())); // no answer
    // The answer of true set above is still there; the failure has to win over it.
    channel.failing << QStringLiteral("appSettings");
    EXPECT_FALSE(test::finishOn(clock, SystemSettings::app()));
    SystemChannel::setInstance(nullptr); // the desktop host: no handler
    EXPECT_FALSE(test::finishOn(clock, SystemSettings::bluetooth()));
}

TEST_F(BleIssueCardTest, ACardGoneDuringTheFixIsLeftAlone)
{
    central.setAdapterState(BleAdapterState::poweredOff);
    central.turnOnWorks = false;
    start(true);
    auto card = std::make_unique<BleIssueCardModel>();
    card->setService(service.get());
    // Counts the card's notifications, to show that none comes after the card is destroyed.
    int changes = 0;
    QObject::connect(card.get(), &BleIssueCardModel::changed, [&] { ++changes; });
    card->fix();
    EXPECT_TRUE(card->busy());
    // The card is destroyed while its fix is still waiting, so the rest of the task must not touch
    // it.
    card.reset();
    // Long enough for the attempt to turn the adapter on to be given up. The recorded settings
    // call shows that the fix ran to its end without the card.
    run(5s);
    EXPECT_EQ(changes, 1); // busy on, then nothing after it was gone
    EXPECT_EQ(channel.calls, QStringList{"bluetoothSettings"});
}

// Replaces the step that does the fixing, so that the handling of an exception around it can be
// tested.
class FailingCard final : public BleIssueCardModel {
protected:
    QCoro::Task<void> runFix(BleIssue) override
    {
        // The co_return after the throw is never reached, but it makes this function a coroutine:
        // the exception is kept in the task and reaches whoever awaits it, instead of leaving the
        // call at once.
        throw std::runtime_error("adapter vanished");
        co_return;
    }
};

TEST_F(BleIssueCardTest, AFailingFixClearsBusyAndIsLogged)
{
    central.setAdapterState(BleAdapterState::poweredOff);
    start(true);
    FailingCard card;
    card.setService(service.get());
    // fixNow() gives the task itself, so the test can run it to its end; busy must be cleared on
    // the failing path too.
    test::finishOn(clock, card.fixNow());
    EXPECT_FALSE(card.busy());
    EXPECT_TRUE(service->logLines().join('\n').contains("bluetooth fix: adapter vanished"));
}

// Devices nearby come first, the strongest signal on top: -50, then -70, then the one without a
// reading, shown as "?". The paired "AA:02" is the nearby "aa:02" in other letter case, so it gets
// no row of its own but a note on the nearby one.
TEST(ChooserRows, OrdersNearbyBySignalAndListsEachTachographOnce)
{
    const QList<FoundTacho> nearby = {{"aa:01", "DTCO A", -70}, {"aa:02", "DTCO B", std::nullopt}, {"aa:03", "DTCO C", -50}};
    const QList<FoundTacho> paired = {{"AA:02", "DTCO B", std::nullopt}, {"bb:09", "DTCO Z", std::nullopt},
                                      {"bb:08", "DTCO Y", std::nullopt}};
    const QList<ChooserRow> rows = chooserRows(nearby, paired, std::nullopt, std::nullopt, false);
    QStringList shown;
    // The list also holds rows that are not devices, so only the two device kinds are compared.
    for (const ChooserRow &r : rows)
        if (r.kind == ChooserRow::nearby || r.kind == ChooserRow::paired)
            shown << r.found.id + " " + r.subtitle;
    EXPECT_EQ(shown, QStringList({"aa:03 Сигнал: -50 dBm", "aa:01 Сигнал: -70 dBm",
                                  "aa:02 Сигнал: ? dBm · сдвоен с този телефон", "bb:08 ", "bb:09 "}));
    EXPECT_EQ(rows.front().kind, ChooserRow::guide); // not embedded: the title is the page's
    // With devices in the list there is no searching row.
    for (const ChooserRow &r : rows)
        EXPECT_NE(r.kind, ChooserRow::searching);
}

// With no device at all, a Bluetooth issue takes the place of the searching row, as no search can
// run. A trouble text stands above the searching row and does not replace it. The title row comes
// only in the embedded form.
TEST(ChooserRows, SearchingRowGivesWayToTheBluetoothCard)
{
    auto kinds = [](std::optional<BleIssue> issue, std::optional<QString> trouble, bool embedded) {
        QList<ChooserRow::Kind> out;
        for (const ChooserRow &r : chooserRows({}, {}, issue, trouble, embedded))
            out << r.kind;
        return out;
    };
    using K = ChooserRow::Kind;
    EXPECT_EQ(kinds(BleIssue::off, std::nullopt, true), QList<K>({K::title, K::guide, K::hint, K::bleIssue}));
    EXPECT_EQ(kinds(std::nullopt, QStringLiteral("Търсенето не тръгна"), false),
              QList<K>({K::guide, K::hint, K::trouble, K::searching}));
}

class ChangePageTest : public test::TachoScreensFixture {
protected:
    // A navigator of the test's own, with "home" at the bottom: depth 1 is home alone, depth 2 has
    // the change page on it.
    ui::Navigator nav;
    int home = nav.setRoot(QStringLiteral("home"));

    // Opens the page as the app would: the model gets its navigator and service first, then the id
    // of the page pushed for it.
    std::unique_ptr<ChangePageModel> open()
    {
        auto page = std::make_unique<ChangePageModel>();
        page->setNavigator(&nav);
        page->setService(service.get());
        // The id lets the model close exactly this page later, even when another one lies on top.
        page->setPageId(nav.push(QStringLiteral("change")));
        return page;
    }
    void connected() { ASSERT_TRUE(runUntil([&] { return service->link() == TachoLink::connected; })); }
};

TEST_F(ChangePageTest, ForgetsAfterTheFirstFrameAndClosesOnceOnAChoice)
{
    start(true);
    connected();
    auto page = open();
    emit service->changed(); // a notification before the forget keeps the page
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_TRUE(service->deviceId());
    page->firstFrame();
    // The call is repeated on purpose: a second first frame must do no further harm.
    page->firstFrame();
    EXPECT_FALSE(service->deviceId());
    EXPECT_EQ(service->link(), TachoLink::choose);
    ASSERT_TRUE(runUntil([&] { return !service->nearby().isEmpty(); }));
    // With a page on top the stack is three deep. The choice has to take the change page out of
    // the middle, which leaves two and keeps the upper page on top.
    const int above = nav.push(QStringLiteral("above"));
    service->choose(service->nearby().first());
    EXPECT_TRUE(page->closed());
    EXPECT_EQ(nav.depth(), 2); // removed from under the page above it
    EXPECT_EQ(nav.topPageId(), above);
    // The page is already closed, so a further notification must not take another page off the
    // stack.
    emit service->changed();
    EXPECT_EQ(nav.depth(), 2);
    page.reset(); // the page's end: the new choice stays
    EXPECT_EQ(service->deviceId(), tacho.deviceId());
}

TEST_F(ChangePageTest, BackWithoutAChoiceReconnectsTheOldTachograph)
{
    start(true);
    connected();
    auto page = open();
    page->firstFrame();
    EXPECT_FALSE(service->deviceId());
    // No view is attached here, so the test takes the page off the stack and then tells the model
    // of its end by hand.
    nav.pop();
    page->end();
    // Nothing was chosen, so end() gives the service its old device back, and the link comes up
    // again.
    EXPECT_EQ(service->deviceId(), tacho.deviceId());
    connected();
}

using GuideTest = test::TachoScreensFixture;

// The step wants four presses of ▼, and the hint shows how many are left. Three presses read "3 от
// 4"; the fourth changes the drawn display to the Bluetooth entry and moves the pulse to OK.
TEST_F(GuideTest, CountsTheArrowPressesOfTheBluetoothStep)
{
    start(true);
    GuideModel guide;
    guide.setService(service.get());
    guide.go(2);
    EXPECT_EQ(guide.displayLines(2), QStringList({"Въвеждане водач 1", "▼ натиснато 0 от 4"}));
    EXPECT_EQ(guide.hint(2), "Стрелката: 4 пъти още");
    guide.tapKey(2, "ok"); // only ▼ counts
    for (int i = 0; i < 3; ++i)
        guide.tapKey(2, "down");
    EXPECT_EQ(guide.displayLines(2).last(), "▼ натиснато 3 от 4");
    guide.tapKey(2, "down");
    EXPECT_EQ(guide.displayLines(2), QStringList({"Водач 1", "Bluetooth"}));
    EXPECT_EQ(guide.pulseKey(2), GuideKey::ok);
    EXPECT_EQ(guide.hint(2), "Сега OK");
    // A press beyond the fourth is not counted, so the number stays at 4.
    guide.tapKey(2, "down");
    EXPECT_EQ(guide.presses(), 4);
    // Leaving the step and coming back starts the count again from 0.
    guide.go(3);
    guide.go(2);
    EXPECT_EQ(guide.displayLines(2).last(), "▼ натиснато 0 от 4");
    // Hints can be asked for a step that is not the current one; step 4 has none.
    EXPECT_EQ(guide.hint(0), "Натисни OK");
    EXPECT_EQ(guide.hint(5), "Натисни стрелката нагоре");
    EXPECT_EQ(guide.hint(4), "");
    EXPECT_EQ(guide.displayLines(5).first(), exampleCode());
}

TEST_F(GuideTest, SearchAgainChangesTheDeviceAndClosingWithoutAChoiceKeepsTheOldOne)
{
    start(true);
    ASSERT_TRUE(runUntil([&] { return service->link() == TachoLink::connected; }));
    GuideModel guide;
    guide.setService(service.get());
    guide.go(4);
    // While a device is set, the first row offers a new search and names the current tachograph.
    const QVariantMap search = guide.nearbyRows().first().toMap();
    EXPECT_EQ(search["kind"], "search");
    EXPECT_EQ(search["text"], "Търси наново (сега: DTCO 123)");
    // The search forgets the device and puts the service back in the chooser. The guide remembers
    // the old one, and close() restores it as nothing was chosen.
    test::finishOn(clock, guide.searchNow());
    EXPECT_TRUE(guide.changing());
    EXPECT_EQ(service->link(), TachoLink::choose);
    guide.close();
    EXPECT_EQ(service->deviceId(), tacho.deviceId());
}

TEST_F(GuideTest, ChoosingGoesToTheCodeStepAndTheDonePageFollowsTheLink)
{
    // No device is set here, so the guide starts with the searching row in place of the offer to
    // search again.
    start(false);
    GuideModel guide;
    guide.setService(service.get());
    guide.go(4);
    EXPECT_EQ(guide.nearbyRows().first().toMap()["kind"], "searching");
    ASSERT_TRUE(runUntil([&] { return !service->nearby().isEmpty(); }));
    const QVariantList rows = guide.nearbyRows();
    EXPECT_EQ(rows.first().toMap()["kind"], "device");
    EXPECT_EQ(rows.last().toMap()["kind"], "note");
    // Choosing turns the guide to page 5 by itself.
    guide.choose(tacho.deviceId());
    EXPECT_EQ(guide.page(), 5);
    guide.go(GuideModel::donePage);
    // The title is worked out from the link each time: it waits until the link is up and then
    // names the tachograph.
    EXPECT_EQ(guide.done()["title"], "Чакам тахографа…");
    ASSERT_TRUE(runUntil([&] { return service->link() == TachoLink::connected; }));
    EXPECT_EQ(guide.done()["title"], "Свързан: DTCO 4.1 0012345");
    // After a choice, closing keeps the new device; there is no old one to bring back.
    guide.close();
    EXPECT_EQ(service->deviceId(), tacho.deviceId());
}

// The limit of 120 s counts from the last fetch. Installing the fetcher makes fetch 1; 130 s later
// the data is too old and the first opening makes fetch 2; the second opening, some 30 s on, makes
// none.
TEST_F(GuideTest, KmSheetOpenedTwiceWithin120sFetchesOnce)
{
    start(true);
    tacho::DayDistances distances(&clock, &prefs);
    int fetches = 0;
    distances.setFetcher([&](QString, QString) -> QCoro::Task<std::optional<Json>> {
        ++fetches;
        co_return Json::parse(R"({"days": []})");
    });
    ASSERT_TRUE(runUntil([&] { return !distances.busy() && fetches == 1; }));
    run(130s);
    for (int i = 0; i < 2; ++i) {
        // Each opening has a new sheet, so the age of the data must be kept in the shared
        // distances and not in the sheet.
        DayKmSheetModel sheet;
        sheet.setDistances(&distances);
        sheet.setServiceObject(service.get());
        sheet.opened();
        ASSERT_TRUE(runUntil([&] { return !distances.busy(); }));
        EXPECT_TRUE(sheet.empty());
        run(30s);
    }
    EXPECT_EQ(fetches, 2); // the forced one at install, then one for both openings
}

using DayKmRowsTest = test::TachoScreensFixture;

TEST_F(DayKmRowsTest, AnOverlongAnswerGivesBoundedRowsAndVehicleLines)
{
    constexpr int kMany = 100'000;
    Json vehicles = Json::array();
    // Figures of 1e300 are far outside what can be shown, so the rows must give a dash for them.
    for (int i = 0; i < kMany; ++i)
        vehicles.push_back({{"plate", "CB " + std::to_string(i)}, {"from_km", -1e300}, {"to_km", 1e300}});
    Json days = Json::array();
    // Only the first day gets the long vehicle list; giving it to every day would make ten
    // thousand million entries.
    for (int i = 0; i < kMany; ++i)
        days.push_back({{"date", "2025-01-01"}, {"km", 1e300}, {"source", "card"},
                        {"vehicles", i == 0 ? vehicles : Json::array()}});
    prefs.setString(tacho::DayDistances::kPrefKey, QString::fromStdString(days.dump()));
    tacho::DayDistances distances(&clock, &prefs);
    test::run(distances.load());
    // Loading keeps all the days; the limit is applied when the sheet makes its rows.
    ASSERT_EQ(distances.days().size(), kMany);

    DayKmSheetModel sheet;
    sheet.setDistances(&distances);
    const QVariantList rows = sheet.rows();
    EXPECT_EQ(rows.size(), kMaxDayRows);
    const QVariantMap first = rows[0].toMap();
    EXPECT_EQ(first["km"].toString(), "— км");
    const QString line = first["vehicles"].toString();
    // Eight vehicles and the closing "…" are nine parts, joined by eight separators, which equals
    // kMaxVehicles.
    EXPECT_EQ(line.count(QStringLiteral(", ")), kMaxVehicles) << "eight vehicles and the rest as one";
    EXPECT_TRUE(line.startsWith(QStringLiteral("CB 0 (— → —)"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("…")));
}

TEST_F(DayKmRowsTest, TodayShowsTheLiveFigureAndOnlyAFinalCardDayIsGreen)
{
    start(true); // the tachograph "DTCO 123"
    // The live figure needs an odometer reading, and the data below is worked out from it.
    ASSERT_TRUE(runUntil([&] { return service->odometerKm().has_value(); }));
    // Today is taken from the same function that names the days in UTC; the machine's own date
    // could be a day off.
    const QDate today = QDate::fromString(tacho::DayDistances::utcDay(clock.nowLocal()), Qt::ISODate);
    const QString d0 = today.toString(Qt::ISODate), d1 = today.addDays(-1).toString(Qt::ISODate),
                  d2 = today.addDays(-2).toString(Qt::ISODate);
    // Today the tachograph drove 12.4 km since the server's last reading.
    const double lastKm = *service->odometerKm() - 12.4;
    const Json days = Json::array({
        {{"date", d0.toStdString()}, {"km", 100}, {"source", "tacho"},
         {"vehicles", Json::array({{{"tachograph", "DTCO 123"}, {"to_km", lastKm}}})}},
        {{"date", d1.toStdString()}, {"km", 402.5}, {"source", "card"}, {"final", true},
         {"vehicles", Json::array({{{"plate", "CB 1234 AB"}, {"from_km", 120000}, {"to_km", 120402.5}},
                                   {{"vehicle_id", 7}}})}},
        {{"date", d2.toStdString()}, {"km", 87}, {"source", "card"}, {"final", false},
         {"vehicles", Json::array({{{"registration", "СА 1234 ХВ"}}})}},
    });
    prefs.setString(tacho::DayDistances::kPrefKey, QString::fromStdString(days.dump()));
    tacho::DayDistances distances(&clock, &prefs);
    test::run(distances.load());
    ASSERT_EQ(distances.days().size(), 3);

    DayKmSheetModel sheet;
    sheet.setDistances(&distances);
    // Asks the sheet for its rows at each call, so it also sees what changes once the service is
    // set. An unknown day gives an empty map.
    const auto rowOf = [&](const QString &day) {
        for (const QVariant &row : sheet.rows())
            if (row.toMap()["day"].toString() == day)
                return row.toMap();
        return QVariantMap();
    };
    EXPECT_EQ(rowOf("днес")["km"].toString(), "100 км") << "no tachograph: the server's figure";

    sheet.setServiceObject(service.get());
    // Today is the server's 100 plus the 12.4 driven since, 112.4, shown as 112; 402.5 is rounded
    // up to 403. Green needs both the card as source and final set to true. The vehicle that has
    // only an id is left out of the line.
    const struct {
        QString day;
        const char *km;
        QString vehicles;
        bool green;
    } rows[] = {
        {QStringLiteral("днес"), "112 км", QStringLiteral("DTCO 123"), false},
        {dayLabel(d1), "403 км",
         QStringLiteral("CB 1234 AB (") + dayKmFigure(120000) + QStringLiteral(" → ") + dayKmFigure(120402.5) + u')', true},
        {dayLabel(d2), "87 км", QStringLiteral("СА 1234 ХВ"), false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.day.toStdString());
        const QVariantMap row = rowOf(r.day);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row["km"].toString(), QString::fromUtf8(r.km));
        EXPECT_EQ(row["vehicles"].toString(), r.vehicles);
        EXPECT_EQ(row["green"].toBool(), r.green);
    }
}

} // namespace
