/*
 * Runs the travel report through show(), refresh() and cardSent() against a fake server on fake
 * time, checking the requests sent, the files left in the cache and the report held afterwards.
 * The fixture tests work on the one Travel instance, so each relies on the owner and fetcher set
 * in the fixture's constructor. A call goes from Travel through the fetcher to the client and the
 * server, and the answer comes back into both the cache file and the current report. Two plain
 * tests need none of this: they check how queries and file names are built and how JSON is parsed.
 */
#include "report_store_fixture.h"

#include <QSignalSpy>

namespace corvane::tacho {
namespace {

using fakes::Reply;
using test::run;

// The server's routes carry the /v1 prefix, while the fetcher's paths and those listed by
// received() do not.
const char *kTravelPath = "/v1/my/travel";

// Only `home` varies, so a test can tell by it which answer is being shown.
Json travelAnswer(const char *home)
{
    return Json{{"from", "2024-01-01"}, {"to", "2024-03-31"}, {"home", home}, {"totals", {{"days", 12}}}};
}

class TravelTest : public test::ReportStoreTest {
protected:
    TravelTest()
    {
        travel.setOwner(QStringLiteral("7"));
        // The lambda holds a raw pointer, so the fetcher may be called only while the fixture's
        // client lives. An empty query must add no question mark, as the tests compare the exact
        // path.
        travel.fetcher.set([c = client.get()](QString query) {
            return c->get(query.isEmpty() ? QStringLiteral("/my/travel") : QStringLiteral("/my/travel?") + query);
        });
    }
    Travel &travel = Travel::instance();
};

TEST(TravelQuery, PartsInOrderAndTheirCacheFiles)
{
    struct Case {
        std::optional<QString> card, from, to;
        QString query, file;
    };
    // The query puts from and to before card, although card is the first argument. In the file
    // name &, + and % each become _, so "x/y" is first encoded as x%2Fy and then stored as x_2Fy,
    // with no slash left to point into another folder.
    const Case cases[] = {
        {{}, {}, {}, "", "last-12-months.json"},
        {{}, "2024-01-01", "2024-03-31", "from=2024-01-01&to=2024-03-31", "from=2024-01-01_to=2024-03-31.json"},
        {"A B", {}, {}, "card=A+B", "card=A_B.json"},
        {"x/y", "2024-01-01", {}, "from=2024-01-01&card=x%2Fy", "from=2024-01-01_card=x_2Fy.json"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Travel::query(c.card, c.from, c.to), c.query);
        EXPECT_EQ(Travel::fileName(c.query), c.file);
    }
}

TEST_F(TravelTest, TheDefaultReportIsAskedWithoutParametersAndKeptPerOwner)
{
    // The route matches on the path alone, so it answers both the default request and the one with
    // a card.
    server.on("GET", kTravelPath, Reply::json(travelAnswer("BG")));
    run(travel.show());
    run(travel.show(QStringLiteral("A B")));
    EXPECT_EQ(received(), QStringList({"/my/travel", "/my/travel?card=A+B"}));
    EXPECT_EQ(filesIn("travel/7"), QStringList({"card=A_B.json", "last-12-months.json"}));
    EXPECT_EQ(travel.currentQuery(), "card=A+B");
    ASSERT_TRUE(travel.report());
    EXPECT_EQ(travel.report()->home, "BG");
    EXPECT_EQ(travel.at(), sandbox.clock.nowLocal());
    EXPECT_FALSE(travel.stale());
    EXPECT_FALSE(travel.loading());
}

TEST_F(TravelTest, ShowGivesTheStoredCopyFirst)
{
    server.once("GET", kTravelPath, Reply::json(travelAnswer("BG")));
    run(travel.show());
    // The delay opens a gap of one fake second in which the stored BG copy is visible while the RO
    // answer is still on its way.
    server.on("GET", kTravelPath, Reply::json(travelAnswer("RO")).after(std::chrono::seconds(1)));

    auto shown = test::begin(travel.show());
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(travel.report()->home, "BG");
    EXPECT_TRUE(travel.loading());
    sandbox.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::end(shown));
    EXPECT_EQ(travel.report()->home, "RO");
}

TEST_F(TravelTest, SixQueriesLeaveTheFiveNewestAndTheDefault)
{
    server.on("GET", kTravelPath, Reply::json(travelAnswer("BG")));
    run(travel.show());
    for (int month = 1; month <= 6; ++month) {
        // Spacing the queries ten seconds apart gives them distinct ages. With six periods shown,
        // January's file is dropped, while the default stays although it was fetched before all of
        // them.
        sandbox.clock.advance(std::chrono::seconds(10));
        run(travel.show({}, QStringLiteral("2024-%1-01").arg(month, 2, 10, QLatin1Char('0'))));
    }
    EXPECT_EQ(filesIn("travel/7"), QStringList({"from=2024-02-01.json", "from=2024-03-01.json", "from=2024-04-01.json",
                                                "from=2024-05-01.json", "from=2024-06-01.json", "last-12-months.json"}));
}

TEST_F(TravelTest, AQueryShownDuringARefreshIsFetchedAfterIt)
{
    server.on("GET", kTravelPath, [](const fakes::RecordedRequest &r) {
        return Reply::json(travelAnswer(r.query.isEmpty() ? "default" : "period")).after(std::chrono::seconds(1));
    });
    auto first = test::begin(travel.show());
    ASSERT_TRUE(server.waitForRequests(1));
    auto second = test::begin(travel.show({}, QStringLiteral("2024-01-01"), QStringLiteral("2024-03-31")));
    EXPECT_EQ(server.requests().size(), 1u) << "one refresh at a time";
    // The first second completes the default request, and only then does the period request go
    // out. Its own delay starts at that point, so the clock has to be advanced a second time.
    sandbox.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(server.waitForRequests(2));
    sandbox.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::end(first) && test::end(second));

    EXPECT_EQ(received(), QStringList({"/my/travel", "/my/travel?from=2024-01-01&to=2024-03-31"}));
    ASSERT_TRUE(travel.report());
    EXPECT_EQ(travel.report()->home, "period");
    EXPECT_FALSE(travel.loading());
    // The default answer is cached too, even though another query was being shown by the time it
    // arrived.
    EXPECT_EQ(filesIn("travel/7"), QStringList({"from=2024-01-01_to=2024-03-31.json", "last-12-months.json"}));
}

TEST_F(TravelTest, AnAnswerWithoutAPeriodMarksTheReportStale)
{
    server.once("GET", kTravelPath, Reply::json(travelAnswer("BG")));
    run(travel.show());
    const QByteArray before = contents("travel/7/last-12-months.json");

    test::TachoLog log;
    // Without "from" the answer cannot be parsed into a report, so the earlier report and its file
    // must both survive unchanged.
    server.once("GET", kTravelPath, Reply::json(Json{{"to", "2024-03-31"}, {"home", "RO"}}));
    run(travel.refresh());
    EXPECT_TRUE(log.lines().contains("travel: not an answer")) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(travel.stale());
    EXPECT_EQ(travel.report()->home, "BG");
    EXPECT_EQ(contents("travel/7/last-12-months.json"), before);

    // A failed request must leave the stale mark in place and still end the loading state.
    server.once("GET", kTravelPath, Reply::json(Json{{"message", "down"}}, 500));
    run(travel.refresh());
    EXPECT_TRUE(travel.stale());
    EXPECT_FALSE(travel.loading());
}

TEST_F(TravelTest, TheOwnerDecidesTheFolder)
{
    QSignalSpy changed(&travel, &Observable::changed);
    // The constructor already set owner 7, so this changes nothing and must not signal. Of the two
    // calls with 8, only the first counts.
    travel.setOwner(QStringLiteral("7"));
    EXPECT_EQ(changed.count(), 0);
    travel.setOwner(QStringLiteral("8"));
    travel.setOwner(QStringLiteral("8"));
    EXPECT_EQ(changed.count(), 1);

    // No owner: nothing is cached, the report still comes.
    server.on("GET", kTravelPath, Reply::json(travelAnswer("BG")));
    travel.setOwner(std::nullopt);
    run(travel.show());
    EXPECT_EQ(travel.report()->home, "BG");
    EXPECT_TRUE(filesIn("travel").isEmpty());
    EXPECT_TRUE(filesIn("travel/8").isEmpty());
}

TEST_F(TravelTest, AnAnswerForThePreviousOwnerIsNeverShown)
{
    server.on("GET", kTravelPath, Reply::json(travelAnswer("BG")).after(std::chrono::seconds(1)));
    auto shown = test::begin(travel.show());
    ASSERT_TRUE(server.waitForRequests(1));
    // The owner changes while the request is under way. The answer is filed under 7, for whom it
    // was asked, and owner 8 sees no report.
    travel.setOwner(QStringLiteral("8"));
    sandbox.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::end(shown));
    EXPECT_FALSE(travel.report());
    EXPECT_EQ(filesIn("travel/7"), QStringList{"last-12-months.json"});
    EXPECT_TRUE(filesIn("travel/8").isEmpty());
}

TEST_F(TravelTest, CardSentUpdatesTheDefaultAndShowsItOnlyWhenShown)
{
    server.on("GET", kTravelPath, Reply::json(travelAnswer("BG")));
    // A period is on show here, so cardSent() rewrites the default's file with RO but leaves the
    // BG report in place.
    run(travel.show({}, QStringLiteral("2024-01-01")));
    server.on("GET", kTravelPath, Reply::json(travelAnswer("RO")));
    run(travel.cardSent());
    EXPECT_EQ(travel.report()->home, "BG");
    EXPECT_TRUE(contents("travel/7/last-12-months.json").contains("RO"));

    // With no fetcher, the RO report can come only from the file cardSent() wrote. This also makes
    // the default the shown query, so the next cardSent() replaces the report as well.
    travel.fetcher.reset();
    run(travel.show());
    EXPECT_EQ(travel.report()->home, "RO") << "from the cache";
    travel.fetcher.set([c = client.get()](QString) { return c->get(QStringLiteral("/my/travel")); });
    server.on("GET", kTravelPath, Reply::json(travelAnswer("GR")));
    run(travel.cardSent());
    EXPECT_EQ(travel.report()->home, "GR");
}

TEST(TravelReportRecord, PartsAndTheirDefaults)
{
    // A missing period or a non-object gives no report, whereas "cards" of the wrong type throws.
    EXPECT_EQ(TravelReport::fromJson(Json{{"to", "2024-03-31"}}), std::nullopt);
    EXPECT_EQ(TravelReport::fromJson(Json::array()), std::nullopt);
    EXPECT_THROW(TravelReport::fromJson(Json{{"from", "a"}, {"to", "b"}, {"cards", "x"}}), json::JsonError);

    // Malformed parts inside a valid report are dropped or defaulted: totals of 5 gives 0 days,
    // 3.5 days is cut to 3, and the trip starting "soon" is left out.
    const auto r = TravelReport::fromJson(Json::parse(R"({
        "from": "2024-01-01", "to": "2024-03-31", "totals": 5,
        "names": {"BG": "България", "RO": 3},
        "cards": [{"card": "A"}, {"number": "1"}],
        "countries": [{"code": "BG", "days": 3.5}, {}],
        "trips": [{"from": "2024-02-01T08:00:00Z", "countries": [{"country": "RO"}, {}]}, {"from": "soon"}],
        "days": [{"date": "2024-02-01", "km_source": "odometer", "maybe": ["RO", 1]}, {"date": "2024-02-02", "maybe": "RO"}],
        "crossings": [{"to": "RO", "at": "2024-02-01T09:30:00+02:00"}],
        "points": [{"kind": "border", "at": "2024-02-01T23:30:00-02:00", "lat": 44.1}, {"kind": "gnss"}]
    })"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->days, 0);
    EXPECT_EQ(r->card, std::nullopt);
    ASSERT_TRUE(r->cards);
    EXPECT_EQ(r->cards->size(), 1u);
    EXPECT_EQ(r->countries.at(0).days, 3);
    EXPECT_EQ(r->countries.at(1).code, "?");
    ASSERT_EQ(r->trips.size(), 1u);
    EXPECT_EQ(r->trips[0].countries.at(0).code, "RO");
    EXPECT_EQ(r->trips[0].countries.at(1).code, "?");
    EXPECT_FALSE(r->dayList.at(0).kmFromCard);
    EXPECT_EQ(r->dayList.at(0).maybe, QStringList{"RO"});
    // A day without km_source counts as taken from the card; "odometer" on the day before turns
    // that off.
    EXPECT_TRUE(r->dayList.at(1).kmFromCard);
    EXPECT_EQ(r->dayList.at(1).maybe, std::nullopt);
    EXPECT_EQ(r->crossings.at(0).from, "?");
    // The +02:00 offset is 2 × 3600 = 7200 seconds, so the time was not converted to UTC.
    EXPECT_EQ(r->crossings.at(0).at->offsetFromUtc(), 7200) << "kept as given";
    ASSERT_EQ(r->points.size(), 1u);
    // 23:30 at -02:00 is 01:30 UTC on the following day, hence 2 February.
    EXPECT_EQ(r->points[0].date(), "2024-02-02");
    EXPECT_EQ(r->points[0].lng, std::nullopt);
    EXPECT_EQ(r->name(QStringLiteral("BG")), "България");
    // The name given for RO is a number, so the code itself is returned.
    EXPECT_EQ(r->name(QStringLiteral("RO")), "RO");
    EXPECT_EQ(r->name(std::nullopt), "");
    EXPECT_EQ(r->day("2024-02-02")->date, "2024-02-02");
    EXPECT_EQ(r->country("DE"), std::nullopt);
    EXPECT_FALSE(r->empty());
    EXPECT_TRUE(TravelReport::fromJson(Json{{"from", "a"}, {"to", "b"}})->empty());
}

} // namespace
} // namespace corvane::tacho
