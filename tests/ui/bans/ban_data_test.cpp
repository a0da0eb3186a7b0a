// The ban map's data: reading bans and replies, the state of a country, and the ban times.
#include "ui/bans/ban_parts.h"
#include "ui/bans/driving_bans_screen.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui::bans;
using namespace std::chrono_literals;

namespace {

// Feeds hand-written JSON to the ban readers and checks the parsed fields, then asks the parsed
// bans and the text helpers about fixed instants. Each test that depends on the time passes its
// own "now", so the results do not hang on the machine's clock. Times go in as ISO texts and are
// compared as instants, while the texts for the driver come out in the ban zone's clock, given as
// minutes ahead of UTC. Sofia is the zone handed to every reading here.
const QTimeZone kSofia("Europe/Sofia");

TimePoint at(const char *iso) { return fromDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)); }

// The "from" and "to" texts stay 22:00 and 06:00 whatever the instants are, so only start and end
// decide what a test sees. The default of 120 minutes is Sofia's winter offset.
Json window(const char *start, const char *end, int offsetMin = 120)
{
    return Json{{"start", start}, {"end", end}, {"from", "22:00"}, {"to", "06:00"}, {"offset_min", offsetMin}};
}

MapBan read(const Json &j) { return MapBan::fromJson(j, kSofia); }

} // namespace

TEST(MapBanReading, ReadsEveryMemberAndTheDefaults)
{
    // Besides plain values this ban holds ones that must be converted or dropped: a fractional
    // offset, numbers among texts, a null label and an odd count of coordinates.
    const MapBan full = read(Json::parse(R"({
        "code": "at-1", "kind": "night", "country": "AT", "area": "roads", "title": "Нощна", "rule": "22:00–05:00 · над 7,5 т",
        "vehicle": "Камиони", "windows": [{"start": "2025-03-07T20:00:00Z", "end": "2025-03-08T04:00:00Z", "offset_min": 60.9}],
        "regional_windows": [{"regions": ["Тирол", 5], "start": "2025-03-07T10:00:00Z", "end": "2025-03-07T12:00:00Z"}],
        "roads": [{"ref": "A12", "label": "Инталя", "lines": [[47.1, 11.1, 47.2, 11.3, 9]]}, {"ref": "A13", "label": null}],
        "exemptions": [12, "x"], "note": "Бележка", "source": "https://example.test/at", "confidence": "secondary",
        "manual": "true"})"));
    EXPECT_EQ(full.kind, "night");
    EXPECT_EQ(full.area, "roads");
    ASSERT_EQ(full.windows.size(), 1u);
    // 60.9 is cut to 60, not rounded to 61.
    EXPECT_EQ(full.windows[0].offsetMin, 60);
    ASSERT_EQ(full.regionalWindows.size(), 1u);
    // A number inside a list of texts is turned into text, whereas a number as the title makes the
    // reading throw.
    EXPECT_EQ(full.regionalWindows[0].regions, (QStringList{"Тирол", "5"}));
    ASSERT_EQ(full.roads.size(), 2u);
    ASSERT_EQ(full.roads[0].lines.size(), 1u);
    EXPECT_EQ(full.roads[0].lines[0].size(), 2u); // the trailing odd number is dropped
    // A label goes in brackets after the ref; A13 has a null label, so its ref stands alone.
    EXPECT_EQ(full.roadsText(), "A12 (Инталя), A13");
    EXPECT_EQ(full.exemptions, (QStringList{"12", "x"}));
    // The confidence "secondary" makes a ban unofficial. With no confidence given it counts as
    // official, as the empty ban below shows.
    EXPECT_FALSE(full.official);
    EXPECT_FALSE(full.manual); // the text "true" is not JSON true

    // An empty object is a valid ban: no member is required, and missing ones take these defaults.
    const MapBan bare = read(Json::object());
    EXPECT_EQ(bare.kind, "other");
    EXPECT_EQ(bare.area, "country");
    EXPECT_TRUE(bare.official);
    EXPECT_FALSE(bare.manual);
    EXPECT_FALSE(bare.note);
    EXPECT_EQ(bare.roadsText(), "");
    EXPECT_TRUE(read(Json{{"manual", true}}).manual);
}

TEST(MapBanReading, AMemberOfTheWrongKindFailsTheWholeReply)
{
    // Each text breaks one member: a number for a text, an object for a list, a start that is no
    // date, a coordinate in quotes, or a single value where a list belongs.
    for (const char *bad : {R"({"title": 5})", R"({"code": 1})", R"({"windows": {}})", R"({"windows": [{"start": "x", "end": "2025-01-01T00:00:00Z"}]})",
                            R"({"roads": [{"lines": [[1, "2"]]}]})", R"({"regional_windows": [{"regions": 3, "start": "2025-01-01T00:00:00Z", "end": "2025-01-01T01:00:00Z"}]})",
                            R"({"exemptions": "x"})", R"({"note": 3})"})
        EXPECT_THROW(read(Json::parse(bad)), json::JsonError) << bad;
    // The country is well formed and only the ban is bad, yet the error leaves BanMapReply::read,
    // so the caller gets no partial reply.
    const Json reply{{"countries", Json::array({Json{{"country", "AT"}}})}, {"bans", Json::array({Json{{"title", 5}}})}};
    EXPECT_THROW(BanMapReply::read(reply, kSofia), json::JsonError);
}

TEST(BanMapReplyReading, KeepsTheCountriesInOrderAndOnlyTextDates)
{
    // Null bans are accepted like an empty list. AT has a null name and a number as its date,
    // which are tolerated here although a ban's title of the wrong kind is not.
    const auto reply = BanMapReply::read(Json::parse(R"({
        "countries": [{"country": "DE", "name": "Германия", "verified": "2025-05-30"}, {"country": "AT", "name": null, "verified": 20250530}],
        "bans": null, "to": "2025-03-15T00:00:00+02:00"})"), kSofia);
    ASSERT_EQ(reply.names.size(), 2u);
    EXPECT_EQ(reply.names[0], (std::pair<QString, QString>{"DE", "Германия"}));
    // Without a name the country's code is shown in its place.
    EXPECT_EQ(reply.names[1], (std::pair<QString, QString>{"AT", "AT"}));
    EXPECT_EQ(reply.verified.size(), 1u);
    EXPECT_EQ(reply.verified.at("DE"), "2025-05-30");
    // Midnight at +02:00 on the 15th is 22:00 UTC on the 14th; the offset in the text counts.
    EXPECT_EQ(reply.to, at("2025-03-14T22:00:00Z"));
    // An unreadable "to" leaves the value empty instead of throwing, unlike an unreadable window
    // start.
    EXPECT_FALSE(BanMapReply::read(Json{{"to", "later"}}, kSofia).to);
    EXPECT_THROW(BanMapReply::read(Json::array(), kSofia), json::JsonError);
}

TEST(MapBanTimes, AWindowHoldsFromItsStartUpToItsEnd)
{
    const MapBan ban = read(Json{{"windows", Json::array({window("2025-03-07T20:00:00Z", "2025-03-08T04:00:00Z"),
                                                          window("2025-03-09T20:00:00Z", "2025-03-10T04:00:00Z")})},
                                 {"regional_windows", Json::array({[] {
                                      // The regional window is an ordinary window with its regions
                                      // added; the lambda allows that inside the initializer.
                                      Json r = window("2025-03-08T06:00:00Z", "2025-03-08T08:00:00Z");
                                      r["regions"] = Json::array({"Тирол"});
                                      return r;
                                  }()})}});
    EXPECT_TRUE(ban.at(at("2025-03-07T20:00:00Z")));
    EXPECT_FALSE(ban.at(at("2025-03-08T04:00:00Z")));
    // The regional window starts two hours later, at 06:00, so neither kind holds at 04:00.
    EXPECT_FALSE(ban.regionalAt(at("2025-03-08T04:00:00Z")));
    EXPECT_TRUE(ban.regionalAt(at("2025-03-08T06:00:00Z")));
    // The next start of all windows, regional ones too.
    EXPECT_EQ(ban.next(at("2025-03-08T05:00:00Z"))->start, at("2025-03-08T06:00:00Z"));
    // The start must be strictly later: at 06:00 the regional window has just begun, so the next
    // one is on the 9th.
    EXPECT_EQ(ban.next(at("2025-03-08T06:00:00Z"))->start, at("2025-03-09T20:00:00Z"));
    EXPECT_EQ(ban.next(at("2025-03-09T20:00:00Z")), nullptr);

    const BanWindow w = ban.windows[0];
    // Soon means more than zero and at most three hours before the start: exactly 3h counts, one
    // microsecond earlier does not, and at the start itself the ban is already in force.
    EXPECT_TRUE(MapBan::startsSoon(w, w.start - 3h));
    EXPECT_FALSE(MapBan::startsSoon(w, w.start - 3h - 1us));
    EXPECT_FALSE(MapBan::startsSoon(w, w.start));
}

TEST(BanStateOfACountry, WorstOfItsBansWithWholeEndingTheScan)
{
    // Against this noon the windows are in force (11 to 13), two hours off (14, within the
    // three-hour limit) and four hours off (16, beyond it).
    const TimePoint now = at("2025-03-07T12:00:00Z");
    const Json inForce = window("2025-03-07T11:00:00Z", "2025-03-07T13:00:00Z");
    const Json inTwoHours = window("2025-03-07T14:00:00Z", "2025-03-07T16:00:00Z");
    const Json inFourHours = window("2025-03-07T16:00:00Z", "2025-03-07T18:00:00Z");
    Json regional = inForce;
    regional["regions"] = Json::array({"Тирол"});

    const MapBan whole = read(Json{{"windows", Json::array({inForce})}});
    const MapBan roads = read(Json{{"area", "roads"}, {"windows", Json::array({inForce})}});
    // The area is the whole country, but only a regional window is in force, so the state must be
    // partly and not whole.
    const MapBan regionalOnly = read(Json{{"regional_windows", Json::array({regional})}}); // area "country"
    const MapBan soon = read(Json{{"windows", Json::array({inTwoHours})}});
    const MapBan later = read(Json{{"windows", Json::array({inFourHours})}});
    const MapBan empty = read(Json::object());

    // Roads and soon are tried in both orders to show that the result does not depend on the order
    // of the bans. Whole wins even when a partly ban came first.
    struct Case {
        std::vector<const MapBan *> bans;
        BanState state;
    } cases[] = {
        {{}, BanState::none},
        {{&empty, &later}, BanState::none},
        {{&soon}, BanState::soon},
        {{&roads}, BanState::partly},
        {{&regionalOnly}, BanState::partly},
        {{&roads, &soon}, BanState::partly}, // partly is never lowered to soon
        {{&soon, &roads}, BanState::partly},
        {{&roads, &whole}, BanState::whole},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(banState(cases[i].bans, now), cases[i].state) << "case " << i;
}

TEST(BanTimes, InTheBanZonesClockAMidnightEndBelongingToTheDayBefore)
{
    // The phone runs on UTC; the ban zone is two hours ahead. Now: Friday 7 March, 12:00 UTC (14:00 there).
    const TimePoint now = at("2025-03-07T12:00:00Z");
    // The offset is added before the day is chosen. 22:00 UTC on the 7th is 00:00 on the 8th
    // there, and as an end it reads 24:00 of the 7th, so no "tomorrow" appears. As a start, 22:00
    // UTC on the 8th stays Sunday 00:00.
    struct Case {
        const char *what;
        QString text;
        const char *expected;
    } cases[] = {
        {"midnight at the end of today", banUntil(at("2025-03-07T22:00:00Z"), 120, now), "до 24:00"},
        {"midnight at the end of tomorrow", banUntil(at("2025-03-08T22:00:00Z"), 120, now), "до утре 24:00"},
        {"later that week", banUntil(at("2025-03-09T04:00:00Z"), 120, now), "до нед 06:00"},
        {"22:00 there, 20:00 on the phone", banAt(at("2025-03-07T20:00:00Z"), 120, now), "в 22:00"},
        {"a start in the past", banAt(at("2025-03-05T20:00:00Z"), 120, now), "в 22:00"},
        {"tomorrow", banAt(at("2025-03-08T05:00:00Z"), 120, now), "утре в 07:00"},
        {"a start at midnight is not moved", banAt(at("2025-03-08T22:00:00Z"), 120, now), "нед в 00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected)) << c.what;
    // The same instant reads 00:00 by default and 24:00 when the last argument marks it as an end.
    EXPECT_EQ(banClock(at("2025-03-07T22:00:00Z"), 120), "00:00");
    EXPECT_EQ(banClock(at("2025-03-07T22:00:00Z"), 120, true), "24:00");
}

TEST(BanParts, RulePillsKindIconsFlagsAndDates)
{
    // The pieces between the dots are trimmed and blank ones dropped, so a doubled or trailing dot
    // gives no empty pill.
    EXPECT_EQ(banRulePills("Неделя ·  · над 7,5 т ·  "), (QStringList{"Неделя", "над 7,5 т"}));
    EXPECT_EQ(banRulePills(""), QStringList());
    EXPECT_EQ(banKindIcon("night"), "nights_stay");
    // A kind without an icon of its own falls back to the warning sign.
    EXPECT_EQ(banKindIcon("meteor"), "warning");
    ASSERT_TRUE(flagStripes("FR"));
    EXPECT_TRUE(flagStripes("FR")->vertical);
    EXPECT_FALSE(flagStripes("NL"));
    // Only a full year-month-day text is turned round; anything else comes back unchanged.
    EXPECT_EQ(dmy("2025-05-30"), "30.05.2025");
    EXPECT_EQ(dmy("30 май"), "30 май");
    EXPECT_EQ(dmy("2025-05"), "2025-05");
}

TEST(BanParts, CardsGiveTheSourceButtonOnlyForAWebAddress)
{
    BanCardFields card;
    card.source = "https://example.test/rules";
    EXPECT_EQ(card.toMap().value("sourceButton").toString(), "Официален източник");
    card.official = false;
    EXPECT_EQ(card.toMap().value("sourceButton").toString(), "Източник");
    EXPECT_TRUE(card.toMap().value("unofficial").toBool());
    // No scheme, a script, a local file and a bare path: for each of them both the button's text
    // and the address are emptied, so the card has nothing to open.
    for (const char *bad : {"example.test/rules", "javascript:alert(1)", "file:///etc/passwd", "/rules"}) {
        card.source = QString::fromLatin1(bad);
        EXPECT_EQ(card.toMap().value("sourceButton").toString(), "") << bad;
        EXPECT_EQ(card.toMap().value("source").toString(), "") << bad;
    }
    card.exemptions = {"a", "b"};
    EXPECT_EQ(card.toMap().value("exemptionsTitle").toString(), "Освободени (2)");
}
