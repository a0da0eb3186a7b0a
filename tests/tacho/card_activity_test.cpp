/*
 * Runs the card activity store against a fake server, a file cache and a preference store, then
 * tests the record parser by itself. The store tests first seed the language, zone, cached files
 * and fetcher, since zone and language decide which cache file a call uses. They then compare the
 * returned data and its fresh flag with the requests the server saw and the files left behind. The
 * parser tests feed raw JSON to fromJson and pin which odd values are dropped, which get a default
 * and which reject the whole answer.
 */
#include "report_store_fixture.h"

#include <QSignalSpy>

namespace corvane::tacho {
namespace {

using fakes::Reply;
using test::run;

const char *kMonthPath = "/v1/my/tacho/activity";
const char *kMonthsPath = "/v1/my/tacho/activity/months";

// The label is the marker by which the tests tell which answer or stored copy came back. The extra
// brace level around the legend, day and place entries makes each a one-element array; with one
// level less the pairs would form a plain object.
Json monthAnswer(const QString &label)
{
    return Json{{"tz", "Europe/Sofia"},
                {"month", "2024-05"},
                {"legend", {{{"kind", "driving"}, {"label", json::str(label)}}}},
                {"days", {{{"date", "2024-05-02"}, {"places", {{{"label", "Sofia"}, {"lat", 42.7}, {"lng", 23.3}}}}}}}};
}

class CardActivitiesTest : public test::ReportStoreTest {
protected:
    CardActivities &store = CardActivities::instance();
};

TEST_F(CardActivitiesTest, FreshInstallAsksInUtcAndKeepsTheMonthListPerLanguage)
{
    installActivityFetcher();
    run(Lang::instance().set(Lang::kEnglish));
    // Unusable entries are dropped without failing the answer: the 7 goes from the months, and the
    // bare 1 and the object without a "card" key go from the cards. Two months and one card
    // remain.
    server.on("GET", kMonthsPath, Reply::json(Json{{"months", {"2024-04", 7, "2024-05"}}, {"cards", {{{"card", "A"}}, 1, {{"number", "x"}}}}}));

    const auto kept = run(store.months(false));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->fresh);
    EXPECT_EQ(kept->data.months, QStringList({"2024-04", "2024-05"}));
    ASSERT_EQ(kept->data.cards.size(), 1u);
    // received() lists paths without the "/v1" prefix that the server routes carry.
    EXPECT_EQ(received(), QStringList{"/my/tacho/activity/months?tz=UTC"});
    // The name is built from kind, card, month, zone and language joined by two underscores. Card
    // and month are empty here, hence six underscores in a row. The language is part of the name
    // although the months request does not send it.
    EXPECT_EQ(filesIn("card_activity"), QStringList{"months______UTC__en.json"});
}

TEST_F(CardActivitiesTest, NamedZoneAndCardGoIntoPathsAsFormComponents)
{
    installActivityFetcher();
    run(store.choose("Europe/Sofia"));
    server.on("GET", kMonthsPath, Reply::json(Json{{"months", Json::array()}}));
    server.on("GET", kMonthPath, Reply::json(monthAnswer("Шофиране")));

    // The space in the card becomes "+" and the slash in the zone "%2F" in the request, while both
    // become "_" in the file name.
    run(store.months(false, QStringLiteral("A B")));
    const auto month = run(store.month("2024-05", false));
    ASSERT_TRUE(month);
    EXPECT_EQ(month->data.legend.at(0).label, "Шофиране");
    EXPECT_EQ(month->data.days.at(0).places.at(0).lat, 42.7);
    EXPECT_EQ(received(), QStringList({"/my/tacho/activity/months?tz=Europe%2FSofia&card=A+B",
                                       "/my/tacho/activity?month=2024-05&tz=Europe%2FSofia&lang=bg"}));
    EXPECT_EQ(filesIn("card_activity"),
              QStringList({"month____2024-05__Europe_Sofia__bg.json", "months__A_B____Europe_Sofia__bg.json"}));
    const auto record = json::parse(contents("card_activity/month____2024-05__Europe_Sofia__bg.json"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->begin().key(), "at");
    // The stored time and the returned one must be the same moment, so a later read from the cache
    // reports the same age as the fresh answer did.
    EXPECT_EQ((*record)["at"], json::str(iso::writeUtc(month->at)));
    EXPECT_EQ((*record)["data"], monthAnswer("Шофиране"));
}

TEST_F(CardActivitiesTest, AnAnswerThatIsNoReportLeavesTheStoredCopy)
{
    installActivityFetcher();
    run(store.choose("Europe/Sofia"));
    server.once("GET", kMonthPath, Reply::json(monthAnswer("stored")));
    run(store.month("2024-05", false));
    const QString file = "card_activity/month____2024-05__Europe_Sofia__bg.json";
    // Comparing raw bytes also catches a rewrite that keeps the data but changes the "at" time.
    const QByteArray before = contents(file);

    Json badPlace = monthAnswer("bad");
    badPlace["days"][0]["places"][0]["lat"] = "x";
    struct Case {
        const char *name;
        Reply reply;
    };
    const Case cases[] = {
        {"a JSON array", Reply::json(Json::array({1, 2}))},
        {"status 500", Reply::json(Json{{"message", "boom"}}, 500)},
        {"a place with a text lat", Reply::json(badPlace)},
        {"no answer", Reply::empty(204)},
    };
    for (const Case &c : cases) {
        // once() queues one reply for the next request, so each case meets its own bad answer
        // while the stored copy from the first load stays in place.
        server.once("GET", kMonthPath, c.reply);
        const auto kept = run(store.month("2024-05", false));
        ASSERT_TRUE(kept) << c.name;
        EXPECT_FALSE(kept->fresh) << c.name;
        EXPECT_EQ(kept->data.legend.at(0).label, "stored") << c.name;
        EXPECT_EQ(contents(file), before) << c.name;
    }
}

// With English and Europe/Sofia chosen, the exact file would end in "Europe_Sofia__en", and there
// is none for May without a card. The June record and the record of card A must not stand in for
// it, which leaves the two Bulgarian ones, with the UTC file listed last.
TEST_F(CardActivitiesTest, CachedOnlyFallsBackToTheSameMonthInAnotherZoneOrLanguage)
{
    run(store.choose("Europe/Sofia"));
    keepRecord("card_activity/month____2024-05__Europe_Sofia__bg.json", monthAnswer("Sofia bg"));
    keepRecord("card_activity/month____2024-05__UTC__bg.json", monthAnswer("UTC bg"));
    keepRecord("card_activity/month____2024-06__Europe_Sofia__en.json", monthAnswer("June"));
    keepRecord("card_activity/month__A__2024-05__Europe_Sofia__en.json", monthAnswer("card A"));

    run(Lang::instance().set(Lang::kEnglish));
    installActivityFetcher();
    const auto kept = run(store.month("2024-05", true));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->fresh);
    EXPECT_EQ(kept->data.legend.at(0).label, "UTC bg") << "the last listed of the same card and month";
    EXPECT_EQ(kept->at.toString("yyyy-MM-ddTHH:mm:ss.zzz"), "2024-05-01T14:03:22.123");
    EXPECT_TRUE(server.requests().empty()) << "cachedOnly never asks the server";
    EXPECT_EQ(run(store.month("2024-07", true)), std::nullopt);
}

TEST_F(CardActivitiesTest, NoFetcherReadsOnlyTheCache)
{
    keepRecord("card_activity/months______UTC__bg.json", Json{{"months", {"2024-05"}}});
    // No fetcher is installed, so even a call that allows the network ends at the stored copy and
    // returns it as not fresh.
    const auto kept = run(store.months(false));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->fresh);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CardActivitiesTest, PhoneZoneAsksTheSourceUntilItAnswers)
{
    installActivityFetcher();
    server.on("GET", kMonthsPath, Reply::json(Json{{"months", Json::array()}}));
    int asked = 0;
    store.zoneSource = [&]() -> QString {
        // A failing source must not fail the load: the first request goes out in UTC. The second
        // load asks again and gets Sofia, and the third reuses that name, so three loads make two
        // calls.
        if (++asked == 1)
            throw std::runtime_error("no zone facility");
        return QStringLiteral("Europe/Sofia");
    };
    run(store.choose("phone"));
    run(store.months(false));
    run(store.months(false));
    run(store.months(false));
    EXPECT_EQ(asked, 2) << "asked again after the failure, then kept";
    EXPECT_EQ(store.phoneZoneName(), "Europe/Sofia");
    EXPECT_EQ(received(), QStringList({"/my/tacho/activity/months?tz=UTC", "/my/tacho/activity/months?tz=Europe%2FSofia",
                                       "/my/tacho/activity/months?tz=Europe%2FSofia"}));
}

TEST_F(CardActivitiesTest, TheZoneChoiceIsReadOnceAndStoredWhenChosen)
{
    sandbox.prefs->setString(CardActivities::kZonePreference, "Europe/Berlin");
    EXPECT_EQ(run(store.zone()), "Europe/Berlin");
    // Changes the preference behind the store's back to show that zone() answers from memory after
    // its first read.
    sandbox.prefs->setString(CardActivities::kZonePreference, "utc");
    EXPECT_EQ(run(store.zone()), "Europe/Berlin") << "only the first load reads";

    QSignalSpy changed(&store, &Observable::changed);
    // The zone in memory is still Berlin, so this counts as a change and signals once. The
    // preference keeps the choice as given, "utc", while zone() returns the zone name "UTC".
    run(store.choose("utc"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(run(store.zone()), "UTC");
    EXPECT_EQ(sandbox.prefs->getString(CardActivities::kZonePreference), "utc");
}

TEST(ActivityRecords, DefaultsOfADay)
{
    const Json day = Json::parse(R"({
        "date": "2024-05-02", "distance": null,
        "totals": [{"kind": "driving", "minutes": 120}, {"kind": "driving", "minutes": 45, "part": true},
                   {"kind": "work", "minutes": 30}, {"kind": "driving", "minutes": 15.9}],
        "segments": [{"start_min": 10, "vehicle": "AB", "whole": {"from": "22:00", "minutes": 600}}],
        "ticks": [{"min": 360, "label": "06:00"}, {"min": 720}],
        "incidents": [{"kind": "fault", "vehicle": {"label": "CA 1234"}}, {"kind": "event", "to": 5}],
        "places": [{"label": "x", "lat": null}],
        "sources": [{"downloaded_at": "2024-05-03T08:00:00+02:00"}, {"downloaded_at": "soon"}, {}]
    })");
    // The bare 5 among the days is skipped, so one day remains.
    const ActivityMonth month = ActivityMonth::fromJson(Json{{"days", {day, 5}}});
    EXPECT_EQ(month.tz, "UTC");
    ASSERT_EQ(month.days.size(), 1u);
    const ActivityDay &d = month.days[0];
    EXPECT_EQ(d.lengthMin, 1440);
    // A null distance means unknown, so the value is absent and not 0.
    EXPECT_EQ(d.km, std::nullopt);
    EXPECT_FALSE(d.kmComplete);
    EXPECT_TRUE(d.vehicles.empty());
    // Totals of one kind are added up, but entries marked "part" are left out and fractions are
    // cut: 120 + 15 = 135, without the 45.
    EXPECT_EQ(d.minutesOf("driving"), 135);
    EXPECT_EQ(d.minutesOf("rest"), 0);
    EXPECT_EQ(d.segments.at(0).kind, "none");
    // The vehicle label is read from an object, as in the first incident; the plain text "AB"
    // gives none.
    EXPECT_EQ(d.segments.at(0).vehicleLabel, std::nullopt);
    ASSERT_TRUE(d.segments.at(0).whole);
    EXPECT_EQ(d.segments.at(0).whole->minutes, 600);
    EXPECT_EQ(d.ticks.at(1).label, "");
    EXPECT_TRUE(d.incidents.at(0).fault);
    EXPECT_EQ(d.incidents.at(0).vehicleLabel, "CA 1234");
    EXPECT_FALSE(d.incidents.at(1).fault);
    EXPECT_EQ(d.incidents.at(1).to, std::nullopt);
    EXPECT_EQ(d.places.at(0).lat, std::nullopt);
    // Sources whose time is missing or unreadable are dropped. The one left keeps its +02:00
    // offset, 7200 seconds, and is not converted to UTC.
    ASSERT_EQ(d.sources.size(), 1u);
    EXPECT_EQ(d.sources[0].offsetFromUtc(), 7200) << "kept as given";

    const ActivityDay withDistance = ActivityMonth::fromJson(Json::parse(
        R"({"days": [{"length_min": 1500, "distance": {"km": 412.7, "complete": true,
                      "vehicles": [{"label": "CA 1234", "from_km": 1000, "to_km": "x"}]}}]})")).days.at(0);
    EXPECT_EQ(withDistance.lengthMin, 1500);
    EXPECT_EQ(withDistance.km, 412);
    EXPECT_TRUE(withDistance.kmComplete);
    EXPECT_EQ(withDistance.vehicles.at(0).fromKm, 1000);
    // Each end of the distance stands alone: a text "to_km" is absent while "from_km" is kept.
    EXPECT_EQ(withDistance.vehicles.at(0).toKm, std::nullopt);
}

// A null latitude reads as absent, but any of these other kinds throws and rejects the whole
// month. The store relies on this to keep its stored copy when such an answer arrives.
TEST(ActivityRecords, PlaceCoordinatesAreStrict)
{
    for (const char *lat : {R"("x")", "true", "[]", "{}"}) {
        const Json month = Json::parse(std::string(R"({"days": [{"places": [{"lat": )") + lat + "}]}]}");
        EXPECT_THROW(ActivityMonth::fromJson(month), json::JsonError) << lat;
    }
}

TEST(ActivityRecords, CardsNeedATextKey)
{
    const ActivityMonths m = ActivityMonths::fromJson(Json::parse(
        R"({"card": {"card": 5}, "cards": [{"card": "A", "holder_name": "Иван"}, {"number": "1"}, "B"]})"));
    // A card is kept only if its "card" member is text. The number 5, the object with just a
    // "number" and the bare "B" all fail that, leaving card A.
    EXPECT_EQ(m.card.has_value(), false);
    ASSERT_EQ(m.cards.size(), 1u);
    EXPECT_EQ(m.cards[0].holderName, "Иван");
    EXPECT_EQ(m.cards[0].number, std::nullopt);
}

} // namespace
} // namespace corvane::tacho
