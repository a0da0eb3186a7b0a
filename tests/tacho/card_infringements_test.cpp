/*
 * Tests the store that fetches the card's infringement report, keeps it on disk and shows the kept
 * one when the server cannot be reached, and the getters that read such a report. A refresh first
 * shows a stored report if none is held yet, then replaces it with the server's answer. Reports
 * are stored under zone and language, and watch ties the refresh to another store's as-of time.
 * The store is a single instance, while the server, the files and the clock come from the fixture.
 */
#include "report_store_fixture.h"

#include <QSignalSpy>

namespace corvane::tacho {
namespace {

using fakes::Reply;
using test::run;

const char *kInfringementsPath = "/v1/my/tacho/infringements";

// The as_of_local text serves as a label here ("stored", "fresh", "newest"), by which a test tells
// which report the store is showing.
Json reportAnswer(const char *tz, const char *asOfLocal)
{
    return Json{{"tz", tz}, {"as_of_local", asOfLocal}};
}

// Sets the time explicitly because files written one after the other may get the same one, and the
// choice of the newest would then be chance. The file has to be open for setFileTime, and
// ReadWrite, unlike WriteOnly, keeps its content.
void setModified(const QString &relative, int minute)
{
    QFile f(AppPaths::supportPath(relative));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(10, minute), QTimeZone::utc()), QFileDevice::FileModificationTime);
}

// Stands in for the card files store: it announces changes and holds an analysis' as-of time.
class FakeCardFiles : public Observable {
public:
    std::optional<QDateTime> asOf;
    void announce() { notifyChanged(); }
};

class CardInfringementsTest : public test::ReportStoreTest {
protected:
    CardInfringements &store = CardInfringements::instance();
};

// The zone comes from CardActivities, not from the call. Its slash is escaped as %2F in the query
// and turned into an underscore in the file name, where it would otherwise name a folder.
TEST_F(CardInfringementsTest, AsksInTheZoneAndLanguageAndKeepsTheReport)
{
    installActivityFetcher();
    run(CardActivities::instance().choose("Europe/Sofia"));
    server.on("GET", kInfringementsPath, Reply::json(reportAnswer("Europe/Sofia", "fresh")));

    run(store.refresh());
    EXPECT_EQ(received(), QStringList{"/my/tacho/infringements?tz=Europe%2FSofia&lang=bg"});
    ASSERT_TRUE(store.report());
    EXPECT_TRUE(store.report()->fresh);
    EXPECT_FALSE(store.offline());
    EXPECT_FALSE(store.loading());
    EXPECT_EQ(filesIn("card_infringements"), QStringList{"report__Europe_Sofia__bg.json"});
}

TEST_F(CardInfringementsTest, ShowsTheStoredReportFirstThenTheServers)
{
    keepRecord("card_infringements/report__UTC__bg.json", reportAnswer("UTC", "stored"));
    installActivityFetcher();
    // The delay runs on the sandbox clock, so the answer stays out until the test advances it.
    // That holds open the moment in which only the stored report can be seen.
    server.on("GET", kInfringementsPath, Reply::json(reportAnswer("UTC", "fresh")).after(std::chrono::seconds(1)));
    QSignalSpy changed(&store, &Observable::changed);

    auto refresh = test::begin(store.refresh());
    // When the request has reached the server the stored report is already in place, so the user
    // is not left without one while the answer is on its way.
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(store.report());
    EXPECT_EQ(store.report()->asOfLocal(), "stored");
    EXPECT_FALSE(store.report()->fresh);
    EXPECT_TRUE(store.loading());
    sandbox.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::end(refresh));
    EXPECT_EQ(store.report()->asOfLocal(), "fresh");
    EXPECT_FALSE(store.loading());
    EXPECT_EQ(changed.count(), 3);

    // A report of this zone is held: the next refresh does not read the disk again.
    keepRecord("card_infringements/report__UTC__bg.json", reportAnswer("UTC", "rewritten"));
    // A failed fetch sets offline but leaves the report that is held. Since the file now says
    // "rewritten", seeing "fresh" proves that the disk was not read again.
    server.on("GET", kInfringementsPath, Reply::json(Json{{"message", "down"}}, 503));
    run(store.refresh());
    EXPECT_EQ(store.report()->asOfLocal(), "fresh");
    EXPECT_TRUE(store.offline());
    EXPECT_FALSE(store.loading());
}

// Neither file is for the current zone and language, so the time of change decides: 10:05 wins
// over 10:01. The text file is the newest at 10:09 but does not have the name of a report, so it
// must not be picked.
TEST_F(CardInfringementsTest, WithoutTheExactFileTheNewestReportStandsIn)
{
    keepRecord("card_infringements/report__Europe_Berlin__en.json", reportAnswer("Europe/Berlin", "newest"));
    keepRecord("card_infringements/report__Europe_Sofia__bg.json", reportAnswer("Europe/Sofia", "older"));
    keepRecord("card_infringements/notes.txt", reportAnswer("UTC", "not a report file"));
    setModified("card_infringements/report__Europe_Berlin__en.json", 5);
    setModified("card_infringements/report__Europe_Sofia__bg.json", 1);
    setModified("card_infringements/notes.txt", 9);

    run(store.refresh());
    ASSERT_TRUE(store.report());
    EXPECT_EQ(store.report()->asOfLocal(), "newest");
    EXPECT_TRUE(store.offline()) << "no fetcher";
    EXPECT_TRUE(server.requests().empty());
}

// Watching takes the present as-of time as its starting point and refreshes when another one is
// announced. The comparison is for being different, not for being later, so going back to the
// first time counts as new.
TEST_F(CardInfringementsTest, WatchRefreshesOnceForEachNewAsOfTime)
{
    installActivityFetcher();
    server.on("GET", kInfringementsPath, Reply::json(reportAnswer("UTC", "x")));
    FakeCardFiles files;
    const QDateTime first(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
    files.asOf = first;
    store.watch(files, [&] { return files.asOf; });
    // The second identical call must not add a second watcher; otherwise the first new time would
    // bring two requests where the table allows one.
    store.watch(files, [&] { return files.asOf; });

    struct Step {
        std::optional<QDateTime> asOf;
        int requests;
    };
    const Step steps[] = {
        {first, 0},                      // the time seen when watching began
        {std::nullopt, 0},               // no analysis
        {first.addSecs(3600), 1},        // moved on
        {first.addSecs(3600), 1},        // the same again
        {first, 2},                      // another time, even an earlier one
    };
    for (const Step &s : steps) {
        files.asOf = s.asOf;
        files.announce();
        fakes::FakeServer::waitUntil([&] { return !store.loading(); });
        // Waits for at least the expected number, as the request arrives on its own time; the
        // exact comparison after it then catches one too many.
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("GET", kInfringementsPath) >= s.requests; }));
        EXPECT_EQ(server.count("GET", kInfringementsPath), s.requests);
    }
    // The count is reached as soon as the request arrives, before its answer has been read, so the
    // test lets the store settle before it ends.
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return !store.loading(); }));
}

// The report is read without trusting its types: a wrong or absent value gives a default and never
// an exception. List entries that are not objects are left out, but an empty object counts, so the
// four infringements of 2024-05-02 give three items.
TEST(InfringementReportGetters, ReadTheAnswerWithDefaults)
{
    const InfringementReport r{Json::parse(R"json({
        "card": {"holder_name": "Иван Петров"},
        "categories": [{"code": "MSI"}, {"short": "VSI"}, 3],
        "totals": {"total": 4, "MSI": 1, "SI": 2.7, "MI": "x", "none": 1},
        "recent": "last week",
        "months": [{"month": "2024-04", "days": [{"date": "2024-04-30", "infringements": [{}]}]},
                   {"month": "2024-05", "totals": 5,
                    "days": [{"date": "2024-05-02", "infringements": [
                        {"rule": "Art. 6(1)", "limit_min": "540", "value_min": 600.9},
                        {"title": "Daily driving", "rule": "Art. 6(1)", "category": "SI"},
                        {}, "x"]}]}]
    })json"), QDateTime(), false};
    EXPECT_EQ(r.tz(), "UTC");
    EXPECT_TRUE(r.hasCard());
    EXPECT_EQ(r.holder(), "Иван Петров");
    ASSERT_EQ(r.categories().size(), 2u);
    EXPECT_EQ(r.categories()[0].shortLabel, "—");
    EXPECT_EQ(r.categories()[1].code, std::nullopt);

    const InfringementTotals totals = r.totals();
    EXPECT_EQ(totals.total, 4);
    // One entry for each of the five codes, present or not: the absent VSI and the text for MI
    // become 0, and 2.7 is cut to 2. Asking for no category gives the count under "none".
    const std::vector<std::pair<QString, qint64>> expected{{"MSI", 1}, {"VSI", 0}, {"SI", 2}, {"MI", 0}, {"none", 1}};
    EXPECT_EQ(totals.byCategory, expected);
    EXPECT_EQ(totals.of(std::nullopt), 1);
    EXPECT_EQ(totals.of(QStringLiteral("XX")), 0);
    EXPECT_EQ(r.recentDays(), 0);
    EXPECT_EQ(r.recentTotals().total, 0);
    // "recent" is a text here, not an object, yet its totals still list all five codes, so a view
    // can show them without checking first.
    EXPECT_EQ(r.recentTotals().byCategory.size(), 5u);
    EXPECT_EQ(r.months()[1].totals.total, 0);

    const auto items = r.ofDay("2024-05-02");
    ASSERT_EQ(items.size(), 3u);
    // Without a title the rule stands in. A number sent as text is not converted, so the limit
    // "540" is absent, while 600.9 is cut to 600.
    EXPECT_EQ(items[0].title(), "Art. 6(1)");
    EXPECT_EQ(items[0].limitMin(), std::nullopt);
    EXPECT_EQ(items[0].valueMin(), 600);
    EXPECT_EQ(items[0].categoryShort(), "—");
    EXPECT_EQ(items[1].title(), "Daily driving");
    EXPECT_EQ(items[1].category(), "SI");
    EXPECT_EQ(items[2].title(), "");
    // The first date lies in a month that is there but has no such day, the second in a month that
    // is absent altogether; both give an empty list.
    EXPECT_TRUE(r.ofDay("2024-05-03").empty());
    EXPECT_TRUE(r.ofDay("2024-06-01").empty());
    EXPECT_EQ(r.ofDay("2024-04-30").size(), 1u);

    const InfringementReport empty{Json::object(), QDateTime(), false};
    EXPECT_FALSE(empty.hasCard());
    EXPECT_EQ(empty.totals().total, 0);
    for (const auto &[code, count] : empty.totals().byCategory)
        EXPECT_EQ(count, 0) << code.toStdString();
}

} // namespace
} // namespace corvane::tacho
