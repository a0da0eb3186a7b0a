/*
 * Drives the card report pages by clicks in a real QML window while a fake server answers their
 * requests. The JSON builders supply the answers, the fixture registers them before it loads the
 * window, and each test then sets the navigator's root page, waits for it to settle and checks
 * what the page shows and, where it matters, what the server was asked. The navigator is one
 * instance shared by the tests, so the fixture sends it back to the starting page at the end of
 * each.
 */
#include "report_store_fixture.h"
#include "ui/card_reports/compensations_model.h"
#include "ui/navigator.h"
#include "window_test_kit.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

// The pages live in static QML plugins. The imports reference them, so the linker keeps them and
// the engine can resolve their modules.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardActivityPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardReportsPlugin)

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

namespace {

const char *kCalendar = "/v1/my/tacho/compensations";
const char *kInfringements = "/v1/my/tacho/infringements";
const char *kMonths = "/v1/my/tacho/activity/months";
const char *kMonth = "/v1/my/tacho/activity";

// A marks array with one entry. The id ties the mark to the compensation that carries the same id.
Json marks(const char *kind, const char *id) { return Json::array({Json{{"kind", kind}, {"id", id}}}); }

// Two cards; compensations in March and February; the zone asked for is echoed.
Json calendar(const QString &tz, const QString &card)
{
    const Json cards = Json::array({Json{{"card", "A"}, {"holder_name", "Иван Петров"}}, Json{{"card", "B"}, {"holder_name", "Петър Иванов"}}});
    // Any value but B, and so also a query without a card, selects card A.
    const bool second = card == u"B";
    // The parts refer to one another by id: compensation m has its rest on 1 March, marks on 1 and
    // 14 March and a place in the month 2025-03. The f of February is paid, so the 540 left in the
    // summary is that of m alone. Card B gets the same compensations but an as_of in February, so
    // March on the page after a switch to B can't come from as_of.
    return Json{{"tz", json::str(tz)},
                {"card", cards[second ? 1 : 0]},
                {"cards", cards},
                {"compensations", Json::array({Json{{"id", "m"}, {"rest_start", "2025-03-01T18:00"}, {"owed_min", 540}, {"left_min", 540}},
                                               Json{{"id", "f"}, {"rest_start", "2025-02-08T18:00"}, {"owed_min", 300}, {"status", "paid"}}})},
                {"days", Json::array({Json{{"date", "2025-03-01"}, {"marks", marks("reduced", "m")}},
                                      Json{{"date", "2025-03-14"}, {"marks", marks("due", "m")}},
                                      Json{{"date", "2025-02-08"}, {"marks", marks("reduced", "f")}}})},
                {"months", Json::array({Json{{"month", "2025-03"}, {"ids", Json::array({"m"})}, {"count", 1}, {"owed_min", 540}, {"left_min", 540}},
                                        Json{{"month", "2025-02"}, {"ids", Json::array({"f"})}, {"count", 1}, {"owed_min", 300}, {"paid_min", 300}}})},
                {"as_of", second ? "2025-02-20T10:00" : "2025-03-30T10:00"},
                {"summary", {{"left_min", 540}}}};
}

Json infringements()
{
    // The id is "i" plus the month, so 2025-03 gives i2025-03, which the tests look up as
    // infringement_i2025-03. Any total but 0 yields exactly one infringement; 0 leaves the days
    // empty.
    auto month = [](const char *m, int total) {
        Json days = Json::array();
        if (total)
            days.push_back(Json{{"date", std::string(m) + "-01"}, {"label", "сб, 01"},
                                {"infringements", Json::array({Json{{"id", std::string("i") + m}, {"title", "Превишено"}, {"category", "SI"},
                                                                    {"category_short", "СН"}, {"category_label", "Сериозно"}}})}});
        return Json{{"month", m}, {"label", m}, {"totals", {{"total", total}, {"SI", total}}}, {"days", days}};
    };
    // One filled month and one empty one. The report's totals are the sum over the months, 1 + 0.
    return Json{{"tz", "UTC"}, {"card", {{"holder_name", "Иван Петров"}}},
                {"categories", Json::array({Json{{"code", "SI"}, {"short", "СН"}}})},
                {"totals", {{"total", 1}, {"SI", 1}}},
                {"months", Json::array({month("2025-03", 1), month("2025-02", 0)})}};
}

// The card report pages in a real window over the real stores on the fake server, driven by clicks.
class CardReportScreens : public ReportStoreTest, protected WindowTestKit {
protected:
    CardReportScreens()
    {
        installActivityFetcher();
        server.on("GET", kCalendar, [](const fakes::RecordedRequest &r) {
            // FullyDecoded turns Europe%2FSofia back into Europe/Sofia, the form in which the zone
            // test compares the echoed value.
            const QUrlQuery q(QString::fromUtf8(r.query));
            return Reply::json(calendar(q.queryItemValue("tz", QUrl::FullyDecoded), q.queryItemValue("card")));
        });
        // A fixed answer: a refresh raises the number of requests but leaves the data as it was.
        server.on("GET", kInfringements, Reply::json(infringements()));
        // The navigator's view is the window's only content, so whatever page a test sets as root
        // fills it.
        root = openWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import Corvane
ApplicationWindow {
    width: 480; height: 900; visible: true
    AppNavigatorView { anchors.fill: parent }
}
)",
                          QUrl("qrc:/card_reports_test/Test.qml"), warnings);
    }
    // The order counts: the navigator leaves the tested page while the window is still there,
    // settle() lets that change run, and only then does the window go. A page left in the
    // navigator would carry over into the next test.
    ~CardReportScreens() override
    {
        ui::Navigator::instance().popToFirst();
        ui::Navigator::instance().setRoot(QUrl("qrc:/qt/qml/Corvane/StartingPage.qml"));
        settle();
        root.reset();
        // Pages and sheets that went away are deleted now, while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Looks the page up anew on each call, so the result is null while there is no such page and
    // no test has to hold a model across a page change.
    ui::reports::CompensationsViewModel *compensations() const
    {
        QQuickItem *page = find("compensationsPage");
        return page ? page->property("model").value<ui::reports::CompensationsViewModel *>() : nullptr;
    }
    // Waits for all three: a page with its model, no load under way, and a kept report. The tests
    // use the model without a null check afterwards, and one reads through kept() too.
    bool compensationsLoaded()
    {
        return settledUntil([&] { return compensations() && !compensations()->loading() && compensations()->kept(); });
    }

    // Declared before root and so destroyed after it, as objects made by a QML engine must not
    // outlive the engine.
    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<QObject> root;
};

// One long walk over a single page: day, month, card, zone. Each step starts from the state the
// step before left, so the order of the blocks matters.
TEST_F(CardReportScreens, CompensationsDaysMonthsCardsAndZone)
{
    ASSERT_NE(window, nullptr) << warnings.join('\n').toStdString();
    ui::Navigator::instance().setRoot(QUrl("qrc:/qt/qml/Corvane/CardReports/CompensationsScreen.qml"));
    ASSERT_TRUE(compensationsLoaded());
    EXPECT_EQ(text("monthButton"), "Март 2025");
    // March is the newest month in the answer, so there is nothing newer to step to.
    EXPECT_FALSE(enabled("newerMonth"));
    EXPECT_EQ(text("holderLine"), "Иван Петров");

    click("cell_2025-03-14");
    EXPECT_EQ(text("dayHeading"), "пт 14.03.2025");
    click("cell_2025-03-14"); // the selected day again: the whole month
    EXPECT_FALSE(compensations()->day());
    click("cell_2025-03-01");
    EXPECT_EQ(text("dayHeading"), "сб 01.03.2025");
    click("wholeMonth");
    EXPECT_FALSE(compensations()->day());
    click("cell_2025-03-02"); // no marks: no reaction
    EXPECT_FALSE(compensations()->day());

    click("olderMonth");
    EXPECT_EQ(text("monthButton"), "Февруари 2025");
    click("newerMonth");
    EXPECT_EQ(text("monthButton"), "Март 2025");
    click("monthButton");
    // The entries of the month list can be found only while the list is open. The wait for
    // month_2025-02 shows that it opened, the wait for month_2025-03 to vanish that the choice
    // closed it.
    ASSERT_TRUE(settledUntil([&] { return find("month_2025-02") != nullptr; }));
    click("month_2025-02");
    ASSERT_TRUE(settledUntil([&] { return find("month_2025-03") == nullptr; }));
    EXPECT_EQ(text("monthButton"), "Февруари 2025");

    click("cardButton");
    ASSERT_TRUE(settledUntil([&] { return find("card_B") != nullptr; }));
    click("card_B");
    ASSERT_TRUE(settledUntil([&] { return compensations()->card() == "B" && !compensations()->loading(); }));
    EXPECT_EQ(text("holderLine"), "Петър Иванов");
    EXPECT_EQ(text("monthButton"), "Март 2025"); // the newest month of that card
    EXPECT_TRUE(received().last().endsWith("&card=B")) << received().last().toStdString();

    // Counted before the change. Loading is false at this point, so a wait on loading alone could
    // end before the new request has even gone out.
    const int asked = server.count("GET", kCalendar);
    click("zoneButton");
    ASSERT_TRUE(settledUntil([&] { return find("zone_Europe/Sofia") != nullptr; }));
    click("zone_Europe/Sofia");
    ASSERT_TRUE(settledUntil([&] { return server.count("GET", kCalendar) > asked && !compensations()->loading(); }));
    // The zone is followed all the way: its label on the page, the request, where the slash is
    // percent-encoded, and the tz the server echoed into the kept report.
    EXPECT_EQ(text("zoneLine"), "Време: София");
    EXPECT_TRUE(received().last().contains("tz=Europe%2FSofia")) << received().last().toStdString();
    EXPECT_EQ(compensations()->kept()->data.tz, "Europe/Sofia");
}

TEST_F(CardReportScreens, InfringementMonthsOpenAndCloseAndTheReportRefreshes)
{
    ASSERT_NE(window, nullptr) << warnings.join('\n').toStdString();
    ui::Navigator::instance().setRoot(QUrl("qrc:/qt/qml/Corvane/CardReports/InfringementsScreen.qml"));
    ASSERT_TRUE(settledUntil([&] { return find("month_2025-02") && enabled("refreshButton"); }));
    EXPECT_EQ(server.count("GET", kInfringements), 1); // opening fetches
    // March, with its infringement, starts open and the empty February closed.
    EXPECT_TRUE(find("month_2025-03")->property("expanded").toBool());
    EXPECT_FALSE(find("month_2025-02")->property("expanded").toBool());
    EXPECT_TRUE(find("infringement_i2025-03"));
    click("month_2025-02_header");
    EXPECT_TRUE(find("month_2025-02")->property("expanded").toBool());
    click("month_2025-03_header");
    EXPECT_FALSE(find("month_2025-03")->property("expanded").toBool());

    // Both months now stand opposite to how they started, so a refresh that fell back to the
    // starting states would fail the checks below.
    click("refreshButton");
    ASSERT_TRUE(settledUntil([&] { return server.count("GET", kInfringements) == 2 && enabled("refreshButton"); }));
    // The open states outlive the rebuild.
    EXPECT_FALSE(find("month_2025-03")->property("expanded").toBool());
    EXPECT_TRUE(find("month_2025-02")->property("expanded").toBool());
}

TEST_F(CardReportScreens, ADayPageRowOpensTheCompensationsAtItsDay)
{
    ASSERT_NE(window, nullptr) << warnings.join('\n').toStdString();
    // One card and one month are enough here. The only day with segments is a single rest over the
    // whole day, minutes 0 to 1440.
    const Json cards = Json::array({Json{{"card", "A"}}});
    server.on("GET", kMonths, Reply::json(Json{{"card", cards[0]}, {"cards", cards}, {"months", Json::array({"2025-03"})}}));
    server.on("GET", kMonth, Reply::json(Json{{"tz", "UTC"}, {"month", "2025-03"},
                                              {"days", Json::array({Json{{"date", "2025-03-01"},
                                                                         {"segments", {{{"kind", "rest"}, {"start_min", 0}, {"end_min", 1440}}}}}})}}));
    ui::Navigator::instance().setRoot(QUrl("qrc:/qt/qml/Corvane/CardActivity/CardActivityScreen.qml"));
    ASSERT_TRUE(settledUntil([&] { return find("day_2025-03-01") != nullptr; }));
    click("day_2025-03-01");
    // The day page draws on the two other reports as well: the calendar's reduced mark on 1 March
    // gives compMark_0, and the infringement dated 2025-03-01 gives the other row.
    ASSERT_TRUE(settledUntil([&] { return find("compMark_0") != nullptr && find("infringement_i2025-03") != nullptr; }))
        << warnings.join('\n').toStdString();
    click("compMark_0");
    ASSERT_TRUE(compensationsLoaded());
    // The page opens with the mark's day already chosen; the heading would otherwise need a click
    // on a cell.
    EXPECT_EQ(text("dayHeading"), "сб 01.03.2025");
    EXPECT_EQ(compensations()->month(), "2025-03");
    // Only m is marked on 1 March, so there is one card and no second.
    EXPECT_TRUE(find("compCard_0"));
    EXPECT_FALSE(find("compCard_1"));
}

} // namespace
