/*
 * Checks what lies behind the day page without a window: the one-line summary of a day, the names
 * and choice of time zones, the rule for swipes, and the rows the day view model builds. Test days
 * are written as JSON and go through the real month parser, so the expected texts cover parsing
 * and formatting together. The view model is given a whole month and moves through it by index,
 * with index 0 as the newest day. The zone store and the language are shared instances, so tests
 * that change them restore them at the end.
 */
#include "i18n/lang.h"
#include "test_support.h"
#include "ui/card_activity_screen/activity_zone.h"
#include "ui/card_activity_screen/card_activity_model.h"
#include "ui/card_activity_screen/card_day_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui::activity;
using tacho::ActivityDay;
using tacho::ActivityMonth;

namespace {

Json total(const char *kind, int minutes) { return Json{{"kind", kind}, {"minutes", minutes}, {"label", kind}}; }

// Wraps the day in a month because the parser works on whole months. The day is returned by value,
// as the month is gone when the call ends.
ActivityDay dayOf(Json day) { return ActivityMonth::fromJson(Json{{"days", Json::array({day})}}).days.at(0); }

// A day with one driving stretch, these totals and any more members.
Json dayWith(Json totals, Json more = Json::object())
{
    Json d = more;
    // The default drive is added only when the caller gives no segments. Without any, each day
    // would read as having no card, whatever its totals say.
    if (!d.contains("segments"))
        d["segments"] = Json::array({Json{{"kind", "driving"}, {"start_min", 0}, {"end_min", 60}}});
    d["totals"] = std::move(totals);
    return d;
}

TEST(DaySummary, NamesTheDaysTimesKmAndIncidents)
{
    test::Sandbox sandbox;
    // A full day of "unknown", used for the case where distance is known but no card was in.
    const Json unknown = Json::array({Json{{"kind", "unknown"}, {"start_min", 0}, {"end_min", 1440}}});
    const Json incident = Json{{"kind", "event"}, {"from", "08:00"}, {"label", "x"}};
    const Json part = Json{{"kind", "driving"}, {"part", true}, {"minutes", 30}};
    struct Case {
        const char *name;
        Json day;
        const char *summary;
    };
    // The summary names rest only when there is no driving or work: 660 minutes of rest give
    // 11:00, but the 600 next to 545 of driving are left out. Work alone still shows driving as
    // 0:00. A total marked as a part is skipped, so that day reads as rest only, and a day without
    // a card hides its kilometres.
    const Case cases[] = {
        {"rest only", dayWith(Json::array({total("rest", 660)})), "Почивка 11:00"},
        {"work only", dayWith(Json::array({total("driving", 0), total("rest", 0), total("work", 30)})),
         "Каране 0:00 · Работа 0:30"},
        {"driving and rest",
         dayWith(Json::array({total("driving", 545), total("rest", 600)}), Json{{"distance", Json{{"km", 1234}}}}),
         "Каране 9:05 · 1 234 км"},
        {"a part does not count", dayWith(Json::array({total("rest", 60), part})), "Почивка 1:00"},
        {"no card with km",
         dayWith(Json::array({total("unknown", 1440)}), Json{{"segments", unknown}, {"distance", Json{{"km", 80}}}}),
         "без карта"},
        {"no segments", Json::object(), "без карта"},
        {"one incident", dayWith(Json::array({total("driving", 60)}), Json{{"incidents", Json::array({incident})}}),
         "Каране 1:00 · 1 събитие"},
        {"three incidents",
         dayWith(Json::array({total("driving", 60)}), Json{{"incidents", Json::array({incident, incident, incident})}}),
         "Каране 1:00 · 3 събития"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(daySummary(dayOf(c.day)), QString::fromUtf8(c.summary)) << c.name;
}

TEST(ZoneNames, ReadAsTheDriverKnowsThem)
{
    test::Sandbox sandbox;
    // The phone's zone is added in brackets only when it is known. A zone outside the list keeps
    // its id as its name.
    struct Case {
        const char *zone;
        std::optional<QString> phone;
        const char *name;
    } cases[] = {
        {"utc", std::nullopt, "UTC (като тахографа)"},
        {"phone", QStringLiteral("Europe/Sofia"), "Времето на телефона (Europe/Sofia)"},
        {"phone", std::nullopt, "Времето на телефона"},
        {"Europe/Kyiv", std::nullopt, "Киев"},
        {"America/New_York", std::nullopt, "America/New_York"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(activityZoneName(QString::fromLatin1(c.zone), c.phone), QString::fromUtf8(c.name)) << c.zone;

    const auto zones = activityZones();
    // The count and both ends pin the list and its order, which the zone sheet follows.
    ASSERT_EQ(zones.size(), 28u);
    EXPECT_EQ(zones.front().id, "Europe/Sofia");
    EXPECT_EQ(zones.back().id, "Asia/Tbilisi");
    test::run(Lang::instance().set(Lang::kEnglish));
    EXPECT_EQ(activityZoneName("Europe/Sofia"), "Sofia");
    EXPECT_EQ(activityZones().front().id, "Europe/Sofia"); // ids never change with the language
    // Other tests compare Bulgarian text, so the shared language has to go back.
    test::run(Lang::instance().set(Lang::kBulgarian));
}

TEST(ZoneSheetRows, MarkTheCurrentChoiceAndNothingForAnUnlistedZone)
{
    test::Sandbox sandbox;
    // Collects the value of each row marked as selected, so a test sees both a missing mark and a
    // second one.
    auto selected = [](const QVariantList &rows) {
        QStringList out;
        for (const QVariant &r : rows)
            if (r.toMap().value("selected").toBool())
                out << r.toMap().value("value").toString();
        return out;
    };
    const QVariantList rows = zoneSheetRows("phone", std::nullopt);
    // Two rows come before the 28 zones, which makes 30. The phone is at index 1, and the first
    // zone, at index 2, carries the divider.
    ASSERT_EQ(rows.size(), 30);
    EXPECT_EQ(rows.at(1).toMap().value("title"), "Времето на телефона");
    EXPECT_EQ(selected(rows), QStringList{"phone"});
    EXPECT_TRUE(rows.at(2).toMap().value("divider").toBool());
    EXPECT_EQ(rows.at(2).toMap().value("subtitle"), "Europe/Sofia");
    EXPECT_EQ(selected(zoneSheetRows("Europe/Rome", std::nullopt)), QStringList{"Europe/Rome"});
    // A stored zone that the sheet does not list must not mark some other row.
    EXPECT_TRUE(selected(zoneSheetRows("America/New_York", std::nullopt)).isEmpty());
}

TEST(ZoneChoice, OnlyAnotherZoneIsStoredAndAnnounced)
{
    test::Sandbox sandbox;
    auto &store = tacho::CardActivities::instance();
    // The store is one shared instance. Resetting it and loading from the empty sandbox makes
    // "utc" the current choice, whatever ran before.
    store.reset();
    test::run(store.load());
    // The spy is attached after loading, so it counts only signals caused by the choices below.
    QSignalSpy changed(&store, &tacho::CardActivities::changed);
    EXPECT_FALSE(test::run(takeZoneChoice(store, QStringLiteral("utc")))); // the same one
    EXPECT_FALSE(test::run(takeZoneChoice(store, std::nullopt)));         // dismissed
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(sandbox.prefs->getString(tacho::CardActivities::kZonePreference));
    EXPECT_TRUE(test::run(takeZoneChoice(store, QStringLiteral("phone"))));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(sandbox.prefs->getString(tacho::CardActivities::kZonePreference), "phone");
    // A caller that is gone gets no sheet and no change.
    EXPECT_FALSE(test::run(pickActivityZone(nullptr)));
    EXPECT_EQ(store.zoneChoice(), "phone");
    // Leaves no "phone" choice behind for later tests.
    store.reset();
}

TEST(Fling, MovesOnlyPastTheSpeedAndOnlyToADayThatExists)
{
    // The speed must be beyond 300 in either direction; exactly 300 does nothing. A positive speed
    // goes one index up, to an older day, and a negative one goes one down. From 0 of 5, 301 gives
    // 1, while 1000 from index 4 would leave the list and gives no target.
    struct Case {
        int index, count;
        double speed;
        std::optional<int> target;
    } cases[] = {
        {0, 5, 301, 1},  {0, 5, 300, std::nullopt}, {0, 5, -301, std::nullopt}, {4, 5, 1000, std::nullopt},
        {4, 5, -301, 3}, {2, 5, -300, std::nullopt}, {0, 1, 5000, std::nullopt}, {0, 1, -5000, std::nullopt},
        {2, 5, 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flingTarget(c.index, c.count, c.speed), c.target) << c.index << "/" << c.count << " at " << c.speed;
}

// A month of five days, newest first, in Sofia time.
std::shared_ptr<const ActivityMonth> fiveDays(const char *tz = "Europe/Sofia")
{
    Json days = Json::array();
    for (const char *date : {"2025-03-30", "2025-03-29", "2025-03-28", "2025-03-27", "2025-03-26"})
        days.push_back(Json{{"date", date}, {"complete", true}});
    // The reference is taken after the last push_back, since growing the array could move its
    // elements and leave it dangling. Only this newest day gets details; the other four have just
    // a date and a complete mark.
    Json &d = days[0];
    // The five stretches cover the differing cases: no data, a manual rest that began the day
    // before, a drive with the card in, and two vehicles. The rest has 340 minutes inside this day
    // but 760 as a whole, from 18:00 to 06:40.
    d["segments"] = {
        {{"kind", "none"}, {"start_min", 0}, {"end_min", 60}, {"from", "00:00"}, {"to", "01:00"}, {"minutes", 60}, {"label", "Няма данни"}},
        {{"kind", "rest"}, {"start_min", 60}, {"end_min", 400}, {"from", "01:00"}, {"to", "06:40"}, {"minutes", 340},
         {"label", "Почивка"}, {"manual", true}, {"whole", {{"from", "2025-03-29T18:00"}, {"to", "2025-03-30T06:40"}, {"minutes", 760}}}},
        {{"kind", "driving"}, {"start_min", 400}, {"end_min", 600}, {"from", "06:40"}, {"to", "10:00"}, {"minutes", 200},
         {"label", "Каране"}, {"card_inserted", true}, {"vehicle", {{"label", "CB 1234 AB"}}}, {"slot_label", "Шофьор"}},
        {{"kind", "work"}, {"start_min", 600}, {"end_min", 700}, {"from", "10:00"}, {"to", "11:40"}, {"minutes", 100},
         {"label", "Работа"}, {"vehicle", {{"label", "CB 1234 AB"}}}},
        {{"kind", "availability"}, {"start_min", 700}, {"end_min", 760}, {"from", "11:40"}, {"to", "12:40"}, {"minutes", 60},
         {"label", "Готовност"}, {"vehicle", {{"label", "PB 5678 CC"}}}},
    };
    // Times come both as a bare "14:05" and with a full date, and the rows must cope with either.
    d["incidents"] = {
        {{"kind", "fault"}, {"from", "2025-03-30T14:05"}, {"label", "Неизправност"}},
        {{"kind", "event"}, {"from", "14:05"}, {"to", "2025-03-30T14:30"}, {"label", "Каране без карта"}, {"vehicle", {{"label", "CB 1234 AB"}}}},
    };
    d["places"] = {{{"time", "06:35"}, {"label", "Начало"}, {"country_code", "BG"}, {"odometer_km", 123456}, {"lat", 42.69751}, {"lng", 23.32418}}};
    // The second vehicle has neither a name nor a distance, and its null must show as a dash and
    // not as 0.
    d["distance"] = {{"km", 412}, {"complete", false},
                     {"vehicles", {{{"label", "CB 1234 AB"}, {"km", 400}, {"from_km", 123456}, {"to_km", 123856}}, {{"km", nullptr}}}}};
    d["sources"] = {{{"downloaded_at", "2025-03-30T16:00:00Z"}}};
    // Overrides the true set in the loop, so this is the one day with a note about being
    // incomplete.
    d["complete"] = false;
    return std::make_shared<const ActivityMonth>(
        ActivityMonth::fromJson(Json{{"tz", tz}, {"month", "2025-03"}, {"days", days}}));
}

QStringList names(const QVariantList &rows, const char *key)
{
    QStringList out;
    // A row without the key gives an empty string, so the list keeps one entry per row and
    // positions can be compared.
    for (const QVariant &r : rows)
        out << r.toMap().value(QLatin1String(key)).toString();
    return out;
}

TEST(CardDay, RowsOfTheDayPage)
{
    test::Sandbox sandbox;
    CardDayViewModel day;
    day.setMonth(fiveDays());
    day.setZone(QStringLiteral("София"));
    EXPECT_EQ(day.title(), "нд, 30.03.2025");
    EXPECT_EQ(day.zoneLine(), "Време: София");
    EXPECT_FALSE(day.incompleteNote().isEmpty());
    EXPECT_EQ(names(day.log(), "span").first(), "00:00 – 01:00");
    // The truck shows under the first stretch in it, and again when it changes.
    EXPECT_EQ(names(day.log(), "vehicle"), QStringList({"", "", "CB 1234 AB", "", "PB 5678 CC"}));
    // An end given with a full date is shortened to 30.03 14:30, and the vehicle follows when
    // there is one.
    EXPECT_EQ(names(day.incidents(), "subtitle"),
              QStringList({"2025-03-30T14:05", "14:05 – 30.03 14:30 · CB 1234 AB"}));
    // Coordinates are rounded to four decimals: 42.69751 gives 42.6975 and 23.32418 gives 23.3242.
    EXPECT_EQ(names(day.places(), "subtitle"), QStringList{"BG · 123 456 км · 42.6975, 23.3242"});
    EXPECT_EQ(day.kmTitle(), "По картата до свалянето");
    // The day's figure is the report's own 412, not the sum of the vehicles, which would be 400.
    EXPECT_EQ(day.kmValue(), "412 км");
    EXPECT_EQ(names(day.vehicles(), "name"), QStringList({"CB 1234 AB · 123 456 – 123 856", "—"}));
    EXPECT_EQ(names(day.vehicles(), "value"), QStringList({"400 км", "—"}));
    // The note is needed because the month is in Sofia time while the kilometres are counted by
    // UTC day. The same month in UTC has no note, as checked below.
    EXPECT_EQ(day.utcNote(), "Километрите са за UTC деня 30.03, както ги брои тахографът.");
    // Only the text up to the date is compared; the time of day after it is left open.
    EXPECT_TRUE(day.sourcesLine().startsWith("От свалянето на картата на 30.03.2025 ")) << day.sourcesLine().toStdString();

    CardDayViewModel utc;
    utc.setMonth(fiveDays("UTC"));
    EXPECT_TRUE(utc.utcNote().isEmpty());
    utc.go(1); // no km that day: no section
    EXPECT_FALSE(utc.hasKm());
    EXPECT_TRUE(utc.kmTitle().isEmpty());
    EXPECT_TRUE(utc.vehicles().isEmpty());
    EXPECT_TRUE(utc.incompleteNote().isEmpty());
}

TEST(CardDay, DetailsOfAStretch)
{
    test::Sandbox sandbox;
    CardDayViewModel day;
    day.setMonth(fiveDays());
    // Joins each name and value into one string, so a comparison checks the texts, their order and
    // that no extra row is present.
    auto rows = [&](int i) {
        QStringList out;
        for (const QVariant &r : day.details(i).value("rows").toList())
            out << r.toMap().value("name").toString() + "=" + r.toMap().value("value").toString();
        return out;
    };
    EXPECT_EQ(rows(0), QStringList({"От – до=00:00 – 01:00", "Продължителност=1:00"})); // "none": no card row
    // The part inside the day is 340 minutes, or 5:40, and the whole stretch is 760, or 12:40. The
    // row for the whole appears only where the report gives one.
    EXPECT_EQ(rows(1), QStringList({"От – до=01:00 – 06:40", "Продължителност=5:40", "Цялото=29.03 18:00 – 30.03 06:40 · 12:40",
                                    "Картата=извън тахографа, въведено ръчно"}));
    EXPECT_EQ(rows(2), QStringList({"От – до=06:40 – 10:00", "Продължителност=3:20", "Картата=в тахографа",
                                    "Камион=CB 1234 AB", "Слот=Шофьор"}));
    // This stretch has no card_inserted member, and a missing mark reads as the card being out.
    EXPECT_TRUE(rows(3).contains("Картата=извън тахографа"));
    // An index past the five stretches gives an empty map instead of failing.
    EXPECT_TRUE(day.details(9).isEmpty());
}

TEST(CardDay, ChevronsSwipesAndTheFrame)
{
    test::Sandbox sandbox;
    CardDayViewModel day;
    // A new month opens at index 0, the newest day, so only older days can be reached.
    day.setMonth(fiveDays());
    EXPECT_FALSE(day.canNewer());
    EXPECT_TRUE(day.canOlder());
    // A frame is set first, to show that a swipe which is too slow leaves it alone along with the
    // day.
    day.select(2);
    day.fling(300); // not fast enough
    EXPECT_EQ(day.index(), 0);
    EXPECT_EQ(day.selected(), 2);
    day.fling(301);
    EXPECT_EQ(day.index(), 1);
    EXPECT_EQ(day.selected(), -1); // a new day clears the frame
    day.go(4);
    EXPECT_FALSE(day.canOlder());
    // Index 4 is the oldest day, so even a fast swipe toward older days stays put.
    day.fling(1000);
    EXPECT_EQ(day.index(), 4);
    day.fling(-301);
    EXPECT_EQ(day.index(), 3);
    // From index 3 this goes to 2, which is the 28th.
    day.newer();
    EXPECT_EQ(day.title(), "пт, 28.03.2025");

    auto one = std::make_shared<const ActivityMonth>(
        ActivityMonth::fromJson(Json{{"days", {{{"date", "2025-03-30"}}}}}));
    // With a single day both ends meet: index 0 is the newest and the oldest, so no swipe or step
    // may leave it.
    CardDayViewModel single;
    single.setMonth(one);
    EXPECT_FALSE(single.canOlder());
    EXPECT_FALSE(single.canNewer());
    single.fling(5000);
    single.fling(-5000);
    single.older();
    EXPECT_EQ(single.index(), 0);
}

} // namespace
