/*
 * Drives the card activity screens in a real window, by clicks and synthetic mouse drags, with the
 * real store behind them and a fake server answering. The fixture loads a small QML window around
 * the shared navigator, opens the month page and waits until its first load is over. Tests find
 * items by name, act on them, and wait for a condition before reading text or properties, because
 * sheets, pages and loads take time to settle. The navigator outlives each test, so the destructor
 * sends it back to a neutral page before the window goes.
 */
#include "report_store_fixture.h"
#include "ui/card_activity_screen/card_activity_model.h"
#include "ui/navigator.h"
#include "window_test_kit.h"

#include <QMouseEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML modules have to be imported by name, or the linker may drop them and the
// QML imports below would fail.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardActivityPlugin)

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

namespace {

const char *kMonths = "/v1/my/tacho/activity/months";
const char *kMonth = "/v1/my/tacho/activity";

Json months(const char *key, std::vector<const char *> list)
{
    // Both cards are in each reply, so the card button and the holder's name are on screen from
    // the start.
    const Json cards = Json::array({Json{{"card", "A"}, {"holder_name", "Иван Петров"}},
                                    Json{{"card", "B"}, {"holder_name", "Петър Иванов"}}});
    return Json{{"card", cards[key[0] == 'B' ? 1 : 0]}, {"cards", cards}, {"months", list}};
}

// A month of `n` days from the 30th back, each a rest, a drive and a rest; the label names the month.
Json month(const QString &m, int n = 3)
{
    // With n = 3 the days are the 30th, 29th and 28th, newest first, which is the order the rows
    // and the day page rely on. The number is not padded, so n has to stay at 21 or below to keep
    // two-digit days.
    Json days = Json::array();
    for (int i = 0; i < n; ++i)
        days.push_back(Json{{"date", json::str(m + QStringLiteral("-%1").arg(30 - i))},
                            {"segments", {{{"kind", "rest"}, {"start_min", 0}, {"end_min", 480}, {"label", "Почивка"}},
                                          {{"kind", "driving"}, {"start_min", 480}, {"end_min", 960}, {"label", json::str(m)}},
                                          {{"kind", "rest"}, {"start_min", 960}, {"end_min", 1440}, {"label", "Почивка"}}}},
                            {"totals", {{{"kind", "driving"}, {"minutes", 480}}}}});
    return Json{{"tz", "UTC"}, {"month", json::str(m)}, {"days", days}};
}

// The month view in a real window over the real store on the fake server, driven by clicks.
class CardActivityScreens : public ReportStoreTest, protected WindowTestKit {
protected:
    CardActivityScreens()
    {
        // The style must be chosen before any Controls are loaded and holds for the whole process.
        // A static local runs it once, however many fixtures are built.
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        installActivityFetcher();
        server.on("GET", kMonths, Reply::json(months("A", {"2025-03", "2025-02"})));
        server.on("GET", kMonth, [](const fakes::RecordedRequest &r) {
            // The reply echoes the month that was asked for: from "month=2025-02" it skips the 6
            // characters of "month=" and takes the 7 after them. Each month's drive therefore
            // carries its own label.
            const QString query = QString::fromUtf8(r.query);
            return Reply::json(month(query.mid(query.indexOf("month=") + 6, 7)));
        });
        engine.addImportPath("qrc:/qt/qml");
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Corvane
ApplicationWindow {
    width: 480; height: 900; visible: true
    AppNavigatorView { anchors.fill: parent }
}
)",
                          QUrl("qrc:/card_activity_test/Test.qml"));
        root.reset(component.create());
        // QML errors are added as failures because a constructor cannot use fatal assertions.
        // Tests then check the window before they go on.
        for (const auto &e : component.errors())
            ADD_FAILURE() << e.toString().toStdString();
        showWindow(qobject_cast<QQuickWindow *>(root.get()));
        ui::Navigator::instance().setRoot(QUrl("qrc:/qt/qml/Corvane/CardActivity/CardActivityScreen.qml"));
        // The row is looked for first, so the model is asked only once the page exists.
        EXPECT_TRUE(settledUntil([&] { return find("day_2025-03-30") && !monthView()->loading(); }));
    }
    ~CardActivityScreens() override
    {
        // The page is taken off the navigator while the window and engine are still alive.
        // Settling lets the change finish before the window is destroyed.
        ui::Navigator::instance().popToFirst();
        ui::Navigator::instance().setRoot(QUrl("qrc:/qt/qml/Corvane/StartingPage.qml"));
        settle();
        root.reset();
    }
    ui::activity::CardActivityViewModel *monthView() const
    {
        QQuickItem *page = find("cardActivityPage");
        // Null while the page cannot be found, so callers need the month page to be up.
        return page ? page->property("model").value<ui::activity::CardActivityViewModel *>() : nullptr;
    }
    bool monthShown(const QString &m)
    {
        // The chosen month alone proves little, because a load may still be running or may have
        // failed with nothing kept.
        return settledUntil([&] { return monthView()->selectedMonth() == m && !monthView()->loading() && monthView()->monthKept(); });
    }
    // A horizontal drag over the item from fx to tx of its width in `ms` of event time.
    void swipe(const QString &name, double fx, double tx, ulong ms)
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        const double y = 12; // over the zone line, clear of the buttons
        // Event time is shared by all swipes and only grows, so a later gesture never appears to
        // start before an earlier one.
        static ulong clock = 1'000'000;
        auto send = [&](QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
            const QPointF at = item->mapToScene(QPointF(x, y));
            QMouseEvent e(type, at, at, window->mapToGlobal(at.toPoint()), button, buttons, Qt::NoModifier);
            e.setTimestamp(clock);
            QCoreApplication::sendEvent(window, &e);
        };
        const double from = item->width() * fx, to = item->width() * tx;
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            // The moves are sent back to back, so only these stamps tell quick from slow. 200 ms
            // gives 25 per step and 2000 ms gives 250.
            clock += ms / steps;
            // A move names no button of its own but reports the left one as held, which is what
            // makes it a drag.
            send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        // A second of event time between gestures keeps the next press from being taken as a
        // double click.
        clock += 1000;
        settle();
    }
    QString dayTitle() const { return text("dayTitle"); }

    // Declared before root, so it is destroyed after it. Objects made from QML must not outlive
    // their engine.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
};

TEST_F(CardActivityScreens, MonthChevronsAndSheetsChooseWhatIsShown)
{
    ASSERT_NE(window, nullptr);
    // The page opens on the newest month, so there is nothing newer to go to.
    EXPECT_FALSE(enabled("newerMonth"));
    EXPECT_TRUE(find("cardButton")); // two cards
    EXPECT_EQ(text("holderLine"), "Иван Петров");
    click("olderMonth");
    ASSERT_TRUE(monthShown("2025-02"));
    EXPECT_EQ(text("monthButton"), "Февруари 2025");
    EXPECT_FALSE(enabled("olderMonth"));
    EXPECT_TRUE(enabled("newerMonth"));

    click("monthButton");
    ASSERT_TRUE(find("month_2025-03"));
    const int before = server.count("GET", kMonth);
    click("month_2025-02"); // the month shown: nothing loads
    settle();
    EXPECT_EQ(server.count("GET", kMonth), before);
    click("monthButton");
    click("month_2025-03");
    ASSERT_TRUE(monthShown("2025-03"));

    // The list for card B has to be in place before the click, since choosing a card asks for the
    // list at once.
    server.on("GET", kMonths, Reply::json(months("B", {"2024-11"})));
    click("cardButton");
    click("card_B");
    ASSERT_TRUE(monthShown("2024-11"));
    EXPECT_EQ(text("holderLine"), "Петър Иванов");
    EXPECT_TRUE(received().last().endsWith("&card=B"));
}

TEST_F(CardActivityScreens, ZoneSheetStoresAnotherZoneAndTheMonthReloadsInIt)
{
    ASSERT_NE(window, nullptr);
    auto &store = tacho::CardActivities::instance();
    click("zoneButton");
    ASSERT_TRUE(settledUntil([&] { return find("zone_utc") != nullptr; }));
    EXPECT_TRUE(find("zone_utc")->property("selected").toBool());
    // Counting list requests shows whether a zone choice caused a reload.
    const int before = server.count("GET", kMonths);
    click("zone_utc"); // the same zone: the sheet closes, nothing changes
    ASSERT_TRUE(settledUntil([&] { return find("zone_utc") == nullptr; }));
    EXPECT_EQ(store.zoneChoice(), "utc");
    EXPECT_EQ(server.count("GET", kMonths), before);
    // The default zone counts as the current choice without being stored, and choosing it again
    // must not write it.
    EXPECT_FALSE(sandbox.prefs->getString(tacho::CardActivities::kZonePreference));

    click("zoneButton");
    ASSERT_TRUE(settledUntil([&] { return find("zone_Europe/Sofia") != nullptr; }));
    click("zone_Europe/Sofia");
    // Both conditions are needed: loading() is also false before the reload has started, and the
    // higher count proves that it did.
    ASSERT_TRUE(settledUntil([&] { return server.count("GET", kMonths) > before && !monthView()->loading(); }));
    EXPECT_EQ(store.zoneChoice(), "Europe/Sofia");
    EXPECT_EQ(sandbox.prefs->getString(tacho::CardActivities::kZonePreference), "Europe/Sofia");
    // The fake month still says "UTC", so the name shown here comes from the chosen zone and not
    // from the reply.
    EXPECT_EQ(text("infoLine"), "Време: София");
    // The slash in the zone's name must be escaped in the query.
    EXPECT_TRUE(received().last().contains("tz=Europe%2FSofia")) << received().last().toStdString();
}

TEST_F(CardActivityScreens, DayPageOpensFromItsRowAndMovesBetweenDays)
{
    ASSERT_NE(window, nullptr);
    click("day_2025-03-29");
    ASSERT_TRUE(settledUntil([&] { return find("cardDayPage") != nullptr; }));
    EXPECT_EQ(dayTitle(), "сб, 29.03.2025");
    click("newerDay");
    EXPECT_EQ(dayTitle(), "нд, 30.03.2025");
    EXPECT_FALSE(enabled("newerDay"));

    // A tap in the bar's middle hits the drive and opens its details with the stretch framed.
    QPointer<QQuickItem> bar = find("dayBar");
    ASSERT_NE(bar, nullptr);
    // The middle of the bar is minute 720 of 1440, inside the drive from 480 to 960, which is
    // segment 1. Its label is the month's name, so the title cannot be mistaken for a rest.
    click("dayBar", 0.5);
    ASSERT_TRUE(settledUntil([&] { return find("detailsTitle") != nullptr; }));
    EXPECT_EQ(text("detailsTitle"), "2025-03");
    EXPECT_EQ(bar->property("selected").toInt(), 1);
    click("dayTitle"); // outside the sheet: it closes
    ASSERT_TRUE(settledUntil([&] { return find("detailsTitle") == nullptr; }));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->property("selected").toInt(), -1);
    // Log rows count from 0, so this is the evening rest.
    click("log_2");
    ASSERT_TRUE(settledUntil([&] { return find("detailsTitle") != nullptr; }));
    EXPECT_EQ(text("detailsTitle"), "Почивка");
    click("dayTitle");
    ASSERT_TRUE(settledUntil([&] { return find("detailsTitle") == nullptr; }));

    // Assuming the body fills the 480 wide window, this covers 288 pixels in 0.2 s, or 1440 a
    // second. The slow drag below makes 48 pixels in 2 s, or 24 a second.
    swipe("dayBody", 0.2, 0.8, 200); // quickly to the right: the older day
    EXPECT_EQ(dayTitle(), "сб, 29.03.2025");
    swipe("dayBody", 0.8, 0.2, 200); // quickly to the left: the newer day
    EXPECT_EQ(dayTitle(), "нд, 30.03.2025");
    swipe("dayBody", 0.45, 0.55, 2000); // slowly: stays
    EXPECT_EQ(dayTitle(), "нд, 30.03.2025");
    // Two steps from the 30th reach the 28th, the last of the three days, where the button must
    // switch off.
    click("olderDay");
    click("olderDay");
    EXPECT_EQ(dayTitle(), "пт, 28.03.2025");
    EXPECT_FALSE(enabled("olderDay"));
}

} // namespace
