/*
 * Tests the store of kilometres driven per day: how often it asks the server, what it keeps in the
 * preferences, and how it works out today's figure with the help of the live odometer. Installing
 * a fetcher starts a fetch at once and a timer of 300 s; refreshes in between are held back for
 * 120 s after an answer unless forced. An answer replaces the days only if it can be read as a
 * whole. The fixture runs this against a fake server and clock, while the later tests fill the
 * preferences directly and call load.
 */
#include "api_fixture.h"
#include "report_store_fixture.h"
#include "tacho/day_distance.h"
#include "tacho/tacho_server.h"

using namespace corvane;
using namespace corvane::tacho;
using namespace std::chrono_literals;
using fakes::Reply;

namespace {

// Three days as the server sends them, oldest in the middle.
const char *const threeDays = R"({"days": [
  {"date": "2024-05-27", "km": 402.5, "source": "card", "final": true,
   "from": "2024-05-27T04:10:00Z", "until": "2024-05-27T15:02:00Z",
   "vehicles": [{"vehicle_id": 7, "plate": "CB 1234 AB", "registration": null, "tachograph": "DTCO 4.1 0012345",
                 "from_km": 120000, "to_km": 120402.5, "km": 402.5}]},
  {"date": "2024-05-26", "km": 0, "source": "tacho", "final": "yes", "vehicles": null},
  {"date": "2024-05-28", "km": 118.2, "source": "tacho", "vehicles": []}
]})";

// The daily distances fetching through the API client from the fake company server.
class DayDistanceTest : public test::ApiFixture {
protected:
    DayDistanceTest()
    {
        // Fixes the day that the requested range is counted from: 28 days up to and including
        // 2024-05-28 begin on 2024-05-01.
        sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2024, 5, 28), QTime(10, 0), QTimeZone::utc())));
        signIn(QStringLiteral("access"), QStringLiteral("refresh"));
    }
    // The fetcher was made from the API client of the base class, so the store gives it up here
    // while that client still exists.
    ~DayDistanceTest() override { store.reset(); }

    void answer(const char *body) { server.on("GET", "/v1/my/distance", Reply::json(Json::parse(body))); }
    // Installs the fetcher and waits for the refresh it starts.
    void install()
    {
        store.setFetcher(dayDistanceFetcher(*client));
        // Returns only when the first fetch is over, so a test starts with one fetch counted and
        // the days in place.
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !store.busy(); }));
    }
    QStringList dates() const
    {
        QStringList out;
        for (const DayKm &d : store.days())
            out << d.date;
        return out;
    }
    int fetches() const { return server.count("GET", "/v1/my/distance"); }

    DayDistances store{&sandbox.clock, sandbox.prefs.get()};
    test::TachoLog logs;
};

// Follows one timeline counted from the installation: at 10 s an unforced refresh is held back and
// a forced one goes out, at 130 s the forced one is exactly 120 s old and an unforced one passes
// again, and at 300 s the timer fires by itself.
TEST_F(DayDistanceTest, FetchesTheLast28UtcDaysAtMostEvery120sUnlessForced)
{
    answer(threeDays);
    install();
    ASSERT_EQ(fetches(), 1);
    const auto request = server.requestsTo("GET", "/v1/my/distance").front();
    EXPECT_EQ(request.query, "from=2024-05-01&to=2024-05-28");
    EXPECT_EQ(dates(), QStringList({"2024-05-28", "2024-05-27", "2024-05-26"}));
    // The preferences hold the list as the server sent it; the order with the newest first is made
    // for the days shown.
    EXPECT_EQ(sandbox.prefs->getString(DayDistances::kPrefKey),
              json::toQString(Json::parse(threeDays)["days"]));

    sandbox.clock.advance(10s);
    test::run(store.refresh());
    EXPECT_EQ(fetches(), 1);
    test::run(store.refresh(true));
    EXPECT_EQ(fetches(), 2);
    sandbox.clock.advance(120s);
    test::run(store.refresh());
    EXPECT_EQ(fetches(), 3);
    // And every 300 s by itself, its fetch read in full however late the request's thread runs it (a
    // busy machine): the clock stops at the tick, short of that request's time-out.
    {
        // Holds up the thread that carries out transfers while the clock moves, and lets it go at
        // the end of the block. The request thus begins its work only after the tick, as it might
        // on a busy machine.
        const test::ThreadHold busy(client->transport().transferThread());
        sandbox.clock.advance(170s); // to the tick 300 s after the fetcher came
    }
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return fetches() == 4 && !store.busy(); }));
    EXPECT_EQ(store.lastFetchAt(), sandbox.clock.nowLocal()) << "the tick's fetch was not read";

    const DayKm &day = store.days()[1];
    EXPECT_EQ(day.source, "card");
    EXPECT_TRUE(day.isFinal);
    EXPECT_EQ(day.from, QDateTime(QDate(2024, 5, 27), QTime(4, 10), QTimeZone::utc()));
    ASSERT_EQ(day.vehicles.size(), 1);
    EXPECT_EQ(day.vehicles[0].toKm, 120402.5);
    EXPECT_FALSE(store.days()[2].isFinal) << "only JSON true is final";
}

// After the step back the last fetch lies in the future: at the first tick its age is 300 - 3600,
// so -3300 s. A throttle that took this for younger than 120 s would block the timer's fetches for
// most of an hour.
TEST_F(DayDistanceTest, FetchesEvery300sAfterTheClockStepsBack)
{
    answer(threeDays);
    install();
    ASSERT_EQ(fetches(), 1);
    int expected = 1;
    for (const char *zone : test::kTestZones) {
        test::ZoneGuard guard(zone);
        sandbox.clock.setLocalZone(QTimeZone(zone));
        SCOPED_TRACE(zone);
        sandbox.clock.setNow(sandbox.clock.now() - 1h);
        for (int i = 0; i < 3; ++i) {
            sandbox.clock.advance(300s);
            ++expected;
            ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return fetches() == expected && !store.busy(); }))
                << fetches();
        }
        // The throttle still holds.
        sandbox.clock.advance(10s);
        test::run(store.refresh());
        EXPECT_EQ(fetches(), expected);
    }
}

// A vehicle that cannot be read spoils the whole answer, so the days and the stored text stay as
// they were. Such an answer still counts for the throttle, because the server did reply; a server
// error does not, so the next refresh may try again.
TEST_F(DayDistanceTest, AnAnswerThatCannotBeReadChangesNothing)
{
    answer(threeDays);
    install();
    const QString kept = *sandbox.prefs->getString(DayDistances::kPrefKey);
    const struct {
        const char *what;
        Reply reply;
        bool throttles; // counts as an answer: the next unforced refresh waits
        bool logged;
    } cases[] = {
        {"a vehicle plate that is a number",
         Reply::json(Json::parse(R"({"days": [{"date": "2024-05-28", "km": 5, "vehicles": [{"plate": 5}]}]})")), true, true},
        {"vehicles that are not a list",
         Reply::json(Json::parse(R"({"days": [{"date": "2024-05-28", "km": 5, "vehicles": {}}]})")), true, true},
        {"a to_km that is a text",
         Reply::json(Json::parse(R"({"days": [{"date": "2024-05-28", "km": 5, "vehicles": [{"to_km": "9"}]}]})")), true, true},
        {"no days", Reply::json(Json{{"data", Json::array()}}), true, false},
        {"days that are not a list", Reply::json(Json{{"days", "none"}}), true, false},
        {"a server error", Reply::json(Json{{"message", "down"}}, 500), false, true},
    };
    for (const auto &c : cases) {
        server.on("GET", "/v1/my/distance", c.reply);
        // The steps of 130 s and 10 s also cross the timer's ticks at 300 s and 600 s, in the
        // third and fifth case. Both fall into this longer step, so the wait below takes in the
        // timer's fetch before the log is emptied and the fetches are counted.
        sandbox.clock.advance(130s); // the last answer is older than the throttle
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !store.busy(); }));
        test::TachoLog::lines().clear();
        const int before = fetches();
        test::run(store.refresh(true));
        EXPECT_EQ(fetches(), before + 1) << c.what;
        EXPECT_EQ(dates(), QStringList({"2024-05-28", "2024-05-27", "2024-05-26"})) << c.what;
        EXPECT_EQ(sandbox.prefs->getString(DayDistances::kPrefKey), kept) << c.what;
        EXPECT_EQ(test::TachoLog::lines().filter("day km: ").size(), c.logged ? 1 : 0) << c.what;
        sandbox.clock.advance(10s);
        test::run(store.refresh());
        // For the server error the forced refresh comes at 830 s and this one at 840 s, while the
        // last answer dates from 690 s. That is 150 s ago, so a second request goes out.
        EXPECT_EQ(fetches(), before + (c.throttles ? 1 : 2)) << c.what;
    }
}

TEST_F(DayDistanceTest, TheStoredDaysComeBackAfterARestartAndRemovingTheFetcherKeepsThem)
{
    answer(threeDays);
    install();
    DayDistances restarted(&sandbox.clock, sandbox.prefs.get());
    test::run(restarted.load());
    EXPECT_EQ(restarted.days().size(), 3u);
    EXPECT_EQ(restarted.days()[0].date, "2024-05-28");
    EXPECT_FALSE(restarted.hasFetcher());

    // Installing a fetcher fetches regardless of the throttle: no time has passed since the first
    // fetch, yet the count goes to 2.
    const auto token = store.setFetcher(dayDistanceFetcher(*client));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return fetches() == 2 && !store.busy(); }));
    // Each installation has its own token, so someone holding an old one cannot remove the fetcher
    // that came after it.
    EXPECT_FALSE(store.clearFetcher(token - 1)) << "only the fetcher that token installed";
    EXPECT_TRUE(store.clearFetcher(token));
    sandbox.clock.advance(600s);
    EXPECT_EQ(fetches(), 2) << "no timer without a fetcher";
    EXPECT_EQ(store.days().size(), 3u);

    // Text that is cut off in the middle must give an empty list and not make the start fail.
    sandbox.prefs->setString(DayDistances::kPrefKey, QStringLiteral("[{\"date\":"));
    DayDistances broken(&sandbox.clock, sandbox.prefs.get());
    test::run(broken.load());
    EXPECT_TRUE(broken.days().empty());
}

// At 21:30 UTC it is already 00:30 on the 29th in Sofia. Both days are stored, so taking the local
// date would find the wrong one instead of none.
TEST(DayDistances, TodayIsTheUtcDate)
{
    test::Sandbox sandbox;
    sandbox.clock.setLocalZone(QTimeZone("Europe/Sofia"));
    sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2024, 5, 28), QTime(21, 30), QTimeZone::utc())));
    ASSERT_EQ(sandbox.clock.nowLocal().toString(Qt::ISODate), "2024-05-29T00:30:00+03:00");
    sandbox.prefs->setString(DayDistances::kPrefKey,
                             R"([{"date": "2024-05-29", "km": 1}, {"date": "2024-05-28", "km": 2}])");
    DayDistances store(&sandbox.clock, sandbox.prefs.get());
    test::run(store.load());
    ASSERT_TRUE(store.today());
    EXPECT_EQ(store.today()->date, "2024-05-28");
    EXPECT_EQ(DayDistances::utcDay(sandbox.clock.nowLocal()), "2024-05-28");
}

// Today's figure is the server's 100 km plus what the odometer shows beyond the matching vehicle's
// to_km. The addition must be above 0 and below 1500 km: 2499.9 - 1000 gives 1499.9 and is added,
// 2500 - 1000 gives 1500 and is not.
TEST(DayDistances, TodaysKmAddWhatTheMatchedOdometerDroveSince)
{
    test::Sandbox sandbox;
    sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2024, 5, 28), QTime(12, 0), QTimeZone::utc())));
    sandbox.prefs->setString(DayDistances::kPrefKey, R"([{"date": "2024-05-28", "km": 100, "vehicles": [
        {"tachograph": "DTCO 4.1 0012345", "to_km": null},
        {"tachograph": "DTCO 4.1 0012345", "to_km": 1000},
        {"plate": "X 1", "to_km": 5000},
        {"registration": "СА 1234 ХВ", "to_km": 2000},
        {"plate": "CA1234XB", "to_km": 1500}
    ]}, {"date": "2024-05-27", "km": 300}])");
    DayDistances store(&sandbox.clock, sandbox.prefs.get());
    test::run(store.load());
    const std::optional<QString> none;
    const struct {
        const char *what;
        std::optional<double> odometer;
        std::optional<QString> plate, name;
        std::optional<double> km;
    } cases[] = {
        {"no odometer", std::nullopt, none, QStringLiteral("DTCO 4.1 0012345"), 100},
        {"name match, the first without to_km passed over", 1499.9 + 1000, none, QStringLiteral(" DTCO 4.1 0012345 "), 1599.9},
        {"1500 km is another odometer", 2500, none, QStringLiteral("DTCO 4.1 0012345"), 100},
        {"no progress", 1000, none, QStringLiteral("DTCO 4.1 0012345"), 100},
        {"backwards", 990, none, QStringLiteral("DTCO 4.1 0012345"), 100},
        {"plate match takes the largest to_km", 2010, QStringLiteral("CA-1234.XB"), none, 110},
        {"no match", 2010, QStringLiteral("PB 0000 AA"), QStringLiteral("SE5000"), 100},
        {"empty name and plate match nothing", 2010, QStringLiteral(" "), QStringLiteral(""), 100},
    };
    for (const auto &c : cases) {
        const auto km = store.todayKm(c.odometer, c.plate, c.name);
        ASSERT_TRUE(km) << c.what;
        EXPECT_NEAR(*km, *c.km, 1e-9) << c.what;
    }

    // Moves from noon to exactly midnight UTC, where the new day begins. Yesterday's entry is not
    // carried over, so there is no figure at all rather than an old one.
    sandbox.clock.advance(std::chrono::hours(12)); // 2024-05-29: no entry
    EXPECT_FALSE(store.today());
    EXPECT_FALSE(store.todayKm(2010, none, none));
}

// The key drops spaces, tabs, dots and hyphens, makes letters upper case and turns Cyrillic
// letters that look like Latin ones into those. Letters without a Latin twin, such as Ж, stay as
// they are, and a missing plate gives an empty key.
TEST(DayDistances, PlatesCompareByTheirKey)
{
    const struct {
        std::optional<QString> plate;
        const char *key;
    } cases[] = {
        {QStringLiteral("СА 1234 ХВ"), "CA1234XB"},
        {QStringLiteral("CA-1234.XB"), "CA1234XB"},
        {QStringLiteral("ca 1234  xb"), "CA1234XB"},
        {QStringLiteral("са\t1234 хв"), "CA1234XB"},
        {QStringLiteral("ЖК-12"), "ЖK12"},
        {std::nullopt, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DayDistances::plateKey(c.plate), QString::fromUtf8(c.key)) << c.key;
}

// There are three outcomes. Without a text as date or a number as km the entry is skipped; a wrong
// source, final or from falls back to its default; a vehicle field of the wrong type throws, which
// is what makes the store refuse the whole answer. Null is accepted for a plate, and list entries
// that are not objects do no harm.
TEST(DayDistances, DaysAreReadLenientlyButVehiclesStrictly)
{
    const struct {
        const char *json;
        bool day;   // gives a day
        bool fails; // fails the whole answer
    } cases[] = {
        {R"("2024-05-28")", false, false},
        {R"({"date": 20240528, "km": 1})", false, false},
        {R"({"date": "2024-05-28", "km": "1"})", false, false},
        {R"({"date": "2024-05-28", "km": 1, "source": 5, "final": 1, "from": "soon"})", true, false},
        {R"({"date": "2024-05-28", "km": 1, "vehicles": [5, null, {"plate": null, "km": 3}]})", true, false},
        {R"({"date": "2024-05-28", "km": 1, "vehicles": "none"})", false, true},
        {R"({"date": "2024-05-28", "km": 1, "vehicles": [{"tachograph": false}]})", false, true},
        {R"({"date": "2024-05-28", "km": 1, "vehicles": [{"vehicle_id": "7"}]})", false, true},
        {R"({"date": "2024-05-28", "km": 1, "vehicles": [{"km": []}]})", false, true},
    };
    for (const auto &c : cases) {
        if (c.fails) {
            EXPECT_THROW(DayKm::fromJson(Json::parse(c.json)), json::JsonError) << c.json;
            // An entry that throws has no day to look at, so the checks below are passed over.
            continue;
        }
        const auto day = DayKm::fromJson(Json::parse(c.json));
        EXPECT_EQ(day.has_value(), c.day) << c.json;
        if (day) {
            EXPECT_EQ(day->source, "tacho");
            EXPECT_FALSE(day->isFinal);
            EXPECT_FALSE(day->from);
        }
    }
}

} // namespace
