/*
 * Runs the travel view model against the real store and the fake server, from a request to the
 * texts, rows and sheets a screen would show. A test serves a report, calls open(), then changes
 * the period, card or selection and waits with loaded() before reading the outcome. Changing the
 * period or card sends a new request, while a pick works on the report already there. What is
 * expected depends on the fixture's report and its fixed UTC clock.
 */
#include "travel_fixture.h"

#include "map/map_view.h"
#include "ui/travel_screen/travel_format.h"
#include "ui/travel_screen/travel_view_model.h"

#include <QRegularExpression>

#include <limits>

namespace corvane::ui::travel {
namespace {

using fakes::Reply;

class TravelModel : public test::TravelFixture {
protected:
    // Call serve() first: making the model already starts a load. The outlines arrive separately
    // from the report, so they get a wait of their own. EXPECT is used because gtest's ASSERT
    // macros can't stand in a function that returns a value.
    std::unique_ptr<TravelViewModel> open()
    {
        auto m = std::make_unique<TravelViewModel>(travel(), sandbox.clock,
                                                   nav::BanBordersFile(sandbox.dir.filePath("ban-borders.json"), sandbox.clock));
        EXPECT_TRUE(loaded());
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return !m->shapes().empty(); }));
        return m;
    }
    // Paths are listed as the client asked for them, without the /v1 under which the server
    // registers its answers. Other requests are left out.
    QStringList travelRequests() const
    {
        QStringList out;
        for (const QString &r : received())
            if (r.startsWith("/my/travel"))
                out << r;
        return out;
    }
};

TEST_F(TravelModel, ACardKeepsPeriodAndSelectionAPeriodKeepsTheCard)
{
    serve(withCards(report(), true));
    auto m = open();
    // Exactly one request, and without a query, because the default period is left to the server.
    EXPECT_EQ(travelRequests(), QStringList{"/my/travel"});

    m->chooseRange(QDate(2025, 3, 1), QDate(2025, 3, 4));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m->periodText(), "Период: 01.03 – 04.03.2025");
    m->pickCountry("AA");
    // The country is picked before the card changes, so the test can see that the selection
    // survives the new report.
    m->chooseCard("K2");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m->selection().country, "AA");
    EXPECT_EQ(travelRequests().last(), "/my/travel?from=2025-03-01&to=2025-03-04&card=K2");

    // A new period (given back to front) clears the selection and keeps the card.
    m->chooseRange(QDate(2025, 2, 10), QDate(2025, 1, 5));
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(m->selection().empty());
    EXPECT_EQ(travelRequests().last(), "/my/travel?from=2025-01-05&to=2025-02-10&card=K2");

    // Makes a selection again, so that wholeYear() has something to clear.
    m->pickDay(1);
    m->wholeYear();
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(m->selection().empty());
    EXPECT_EQ(m->periodText(), "");
    // Going back to the default period drops from and to, but the chosen card stays in the query.
    EXPECT_EQ(travelRequests().last(), "/my/travel?card=K2");
}

// A pick before the map can show anything leaves the camera alone; once ready the map shows Europe
// and picks move it.
TEST_F(TravelModel, APickMovesTheCameraOnlyOnceTheMapIsReady)
{
    serve(withCards(report(), true));
    auto m = open();
    map::MapView view; // no size yet: not ready
    m->setMapView(&view);
    ASSERT_FALSE(view.isReady());
    // The view's own starting values are kept, so the test doesn't rely on what they are.
    const double zoom = view.zoom(), lat = view.latitude(), lng = view.longitude();
    m->pickCountry("AA");
    EXPECT_EQ(view.zoom(), zoom);
    EXPECT_EQ(view.latitude(), lat);
    EXPECT_EQ(view.longitude(), lng);
    // Getting a size makes the view ready. The camera then goes to the starting view at about 13.5
    // E and not to AA, whose middle is 5 E, so the earlier pick isn't caught up on.
    view.setSize(QSizeF(800, 600));
    ASSERT_TRUE(view.isReady());
    EXPECT_LT(view.zoom(), 5);
    EXPECT_NEAR(view.longitude(), 13.5, 1);
    m->pickCountry("BB");
    EXPECT_GT(view.zoom(), 5);
    // BB spans 10 to 20 E, so framing it puts the centre at 15.
    EXPECT_NEAR(view.longitude(), 15, 0.5);
}

TEST_F(TravelModel, TheCardMenuShowsOnlyWithTwoCardsCheckingTheReportsOwn)
{
    serve(withCards(report(), false));
    auto m = open();
    EXPECT_TRUE(m->cardMenu().isEmpty());

    // The model stays open while the answer changes, so the menu has to follow the refreshed
    // report.
    serve(withCards(report(), true));
    m->refresh();
    ASSERT_TRUE(loaded());
    const QVariantList menu = m->cardMenu();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0].toMap()["label"], "Първа");
    // K1 is checked because the report names it as its card, although nobody has chosen one in
    // this test.
    EXPECT_EQ(menu[0].toMap()["checked"], true);
    EXPECT_EQ(menu[1].toMap()["key"], "K2");
    EXPECT_EQ(menu[1].toMap()["checked"], false);
    // Just the first 34 characters are compared, so the rest of the note can change freely.
    EXPECT_EQ(m->cardNote().left(34), "Тази карта не записва граничните п");
}

TEST_F(TravelModel, EmptyViewsLoadingNoConnectionAndNoData)
{
    // Trips and months alone count as no data.
    Json bare = report();
    // Totals, trips and months stay in the report; without countries, days and points the screen
    // still counts it as empty.
    for (const char *key : {"countries", "days", "points"})
        bare.erase(key);
    serve(bare);
    auto m = open();
    EXPECT_EQ(m->emptyMode(), "nodata");
    EXPECT_TRUE(m->emptyText().startsWith("Още няма данни от картата на водача."));

    // A period with nothing stored: the spinner, then no connection when the server fails.
    server.on("GET", "/v1/my/travel", Reply::json(Json{{"message", "down"}}, 503));
    // This period hasn't been loaded before, so there is no stored copy to fall back on.
    m->chooseRange(QDate(2025, 1, 1), QDate(2025, 1, 2));
    // Has to be read before loaded() runs the event loop, as the failed answer can't arrive until
    // then.
    EXPECT_EQ(m->emptyMode(), "loading");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m->emptyMode(), "offline");
    EXPECT_TRUE(m->emptyText().startsWith("Няма връзка със сървъра."));

    // The default report is stored: shown with the offline line and the time it was fetched.
    m->wholeYear();
    ASSERT_TRUE(loaded());
    // The server still fails, but the stored report is the bare one from the start of the test, so
    // the reason shown is missing data and not the connection.
    EXPECT_EQ(m->emptyMode(), "nodata");
    // (the time of the stored copy: its file's)
    EXPECT_TRUE(QRegularExpression("^Няма връзка – това е запазеното от \\d\\d\\.\\d\\d \\d\\d:\\d\\d$").match(m->staleText()).hasMatch())
        << m->staleText().toStdString();
}

TEST_F(TravelModel, RowsAndSheetsReadTheReport)
{
    // Served without withCards(), so the rows must cope with a report that names no card.
    serve(report());
    auto m = open();
    const QString nnbsp(QChar(0x202F));
    EXPECT_EQ(m->totalsTitle(), "3 дни с данни · 2 държави · 1" + nnbsp + "500 км");
    EXPECT_EQ(m->totalsSubtitle(), "В чужбина: 2 дни\nНа картата: 13.03 – 15.03.2025");
    const QVariantMap aa = m->countries()[0].toMap();
    EXPECT_EQ(aa["subtitle"], "3 дни · 900 км\nот 13.03.2025 до 15.03.2025");
    // These times come from first_at and last_at. BB has neither, which is why its line further
    // down is empty.
    EXPECT_EQ(aa["records"], "Първи запис 13.03 06:00, последен 15.03 18:00");
    EXPECT_EQ(aa["periods"].toList(), QVariantList{"13.03 – 15.03.2025 · 3 дни"});
    // 3 days less the 2 recorded ones leave 1 without a record.
    EXPECT_EQ(aa["unrecorded"], "1 от дните са без запис на картата – между два записа в Алфа");
    EXPECT_EQ(m->countries()[1].toMap()["records"], "");

    const QVariantList crossings = m->crossings();
    EXPECT_EQ(crossings[0].toMap()["exact"], true);
    EXPECT_EQ(crossings[0].toMap()["subtitle"], "14.03 12:00 · километраж 1" + nnbsp + "000 км");
    EXPECT_EQ(crossings[1].toMap()["title"], "Бета → Алфа");
    // An inexact crossing has no time of its own, so the text gives the window from from_at to
    // to_at and the kilometres driven in it.
    EXPECT_EQ(crossings[1].toMap()["subtitle"], "между 14.03 13:00 и 14.03 19:00 · 50 км без граничен преход на картата");

    EXPECT_EQ(m->days()[2].toMap()["subtitle"], "Неизвестно: Алфа или Бета");
    EXPECT_EQ(m->months()[0].toMap()["subtitle"], "3 дни · 1" + nnbsp + "500 км · AA");

    // pickDay() does two things: it returns the sheet and makes the day the selection, which the
    // days' rows then show.
    const QVariantMap sheet = m->pickDay(1);
    EXPECT_EQ(sheet["title"], "пет 14.03.2025");
    QStringList lines;
    // Style and text are joined so that one comparison covers both and their order. A gap has no
    // text and becomes "gap:".
    for (const QVariant &l : sheet["lines"].toList())
        lines << l.toMap()["style"].toString() + ":" + l.toMap()["text"].toString();
    // The points listed are those of 14 March, so the end point of 15 March must be missing.
    EXPECT_EQ(lines, (QStringList{"plain:Алфа → Бета", "bold:Км по картата: 600 км", "plain:Алфа: 200 км",
                                  "plain:Бета: 400 км", "gap:", "heading:Записи на картата",
                                  "point:14.03 06:00 Начало на деня · Алфа",
                                  "point:14.03 12:00 Граница · Алфа → Бета",
                                  "point:14.03 16:00 xyz · Бета · 1" + nnbsp + "400 км"}));
    EXPECT_EQ(m->days()[1].toMap()["selected"], true);

    const QVariantMap trip = m->pickTrip(0);
    EXPECT_EQ(trip["title"], "14.03.2025");
    EXPECT_EQ(m->trips()[0].toMap()["selected"], true);
    // The trip replaces the day as the selection, although that day lies within the trip.
    EXPECT_EQ(m->days()[1].toMap()["selected"], false);
}

TEST_F(TravelModel, AnOverlongReportGivesBoundedRowsSheetsAndMapLayers)
{
    constexpr int kMany = 20'000; // far past every bound, and still under the client's cap on an answer
    Json r = report();
    Json points = Json::array();
    Json days = Json::array();
    Json codes = Json::array();
    for (int i = 0; i < kMany; ++i) {
        // The points share one time and differ in longitude, by which the last one can be
        // recognised at the end.
        points.push_back(Json{{"at", "2025-03-14T06:00:00Z"}, {"kind", "gnss"}, {"country", "AA"},
                              {"lat", 45.0}, {"lng", 5.0 + i * 1e-4}});
        codes.push_back(i % 2 ? "AA" : "BB");
    }
    // A second loop is needed because the first day takes a copy of codes, which must be complete
    // by then. The smallest qint64 as km tests the dash in the same pass.
    for (int i = 0; i < kMany; ++i)
        days.push_back(Json{{"date", "2025-03-14"}, {"countries", i == 0 ? codes : Json::array({"AA"})},
                            {"recorded", Json::array({"AA"})}, {"km", std::numeric_limits<qint64>::min()}});
    r["points"] = points;
    r["days"] = days;
    r["crossings"] = Json::array();
    for (int i = 0; i < kMany; ++i)
        r["crossings"].push_back(Json{{"from", "AA"}, {"to", "BB"}, {"exact", true}});
    serve(r);
    auto m = open();

    // Without this a rejected report would give no rows and pass the upper limits below. It also
    // makes index 1 valid.
    ASSERT_GT(m->days().size(), 1) << "the report was taken";
    for (const QVariantList &rows : {m->days(), m->crossings()})
        EXPECT_LE(rows.size(), kMaxRows);
    const QString first = m->days()[0].toMap()["subtitle"].toString();
    // Twelve arrows join thirteen parts: twelve names and the ellipsis that stands for the rest.
    EXPECT_EQ(first.count(QStringLiteral(" → ")), kMaxNames) << "twelve names and the rest as one";
    EXPECT_TRUE(first.endsWith(QStringLiteral("…")));
    EXPECT_EQ(m->days()[1].toMap()["km"], "— км");

    const QVariantMap sheet = m->pickDay(1);
    // The points are all on the day that is picked, so an unlimited sheet would hold 20,000 lines.
    EXPECT_LE(sheet["lines"].toList().size(), 4 * kMaxRowLines + 1);
    ASSERT_EQ(m->drawn().size(), kMaxDrawnPoints);
    // Thinning the points has to keep the end of the track. The expected longitude uses the same
    // expression as the loop, so the doubles can be compared exactly.
    EXPECT_EQ(*m->drawn().back()->lng, 5.0 + (kMany - 1) * 1e-4) << "the last point stays";
}

} // namespace
} // namespace corvane::ui::travel
