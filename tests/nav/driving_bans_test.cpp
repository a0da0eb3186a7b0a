/*
 * Checks how driving bans are read from a JSON reply, matched against a moving vehicle's route,
 * put into Bulgarian text and kept up to date by a store. The pure parts come first: readReply
 * builds bans, bansHit turns them into hits with entry and leaving times, and each hit words
 * itself for a given moment. The store tests then feed BansOnRoute through a fake fetch whose
 * reply, delay and failure are fixture members, so a test sets these before it calls update. Times
 * hang on one fixed evening and on the sandbox clock, whose zone and time the fixture sets before
 * a test body runs.
 */
#include "nav/driving_bans.h"
#include "nav_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using namespace corvane::nav;
using namespace std::chrono_literals;

namespace {

// The strings carry an offset or Z, so the result is an absolute instant and does not depend on
// the zone of the machine that runs the tests.
TimePoint at(const char *iso) { return fromDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)); }

// Wednesday 15 January 2025, 20:00 in Sofia.
const char *const kNow = "2025-01-15T20:00:00+02:00";
const QTimeZone kSofia("Europe/Sofia");

// The from and to texts are independent of start and end: they are what hours() prints, while the
// instants decide whether the window applies. The default offset of 120 minutes is Sofia's winter
// time, so a plain window counts as being in the device's own zone.
Json window(const char *start, const char *end, const char *from = "", const char *to = "", int offsetMin = 120)
{
    return Json{{"start", start}, {"end", end}, {"from", from}, {"to", to}, {"offset_min", offsetMin}};
}

Json ban(const char *title, double fromM, double toM, Json windows)
{
    return Json{{"title", title}, {"from_m", fromM}, {"to_m", toM}, {"windows", std::move(windows)}};
}

// Goes through the whole reply reader, so the bans used for hits have passed the same parsing as
// those the store receives.
std::vector<RouteBan> read(Json bans) { return BansOnRoute::readReply(Json{{"bans", bans}}, kSofia).bans; }

// 400 km at 25 m/s: 90 km are an hour away.
RoutePtr motorway() { return nav::navtest::routeOfLength(400'000, 16'000); }

// The base for tests that need a clock. The zone matters as much as the time, because a hit
// compares its window's offset with the device's to decide whether to add the local time remark.
class DrivingBans : public ::testing::Test {
protected:
    DrivingBans()
    {
        sandbox.clock.setLocalZone(kSofia);
        sandbox.clock.setNow(now);
    }

    corvane::test::Sandbox sandbox;
    TimePoint now = at(kNow);
};

// ---- reading ----

TEST(RouteBanReading, ReadsEveryMemberAndItsDefaults)
{
    // Each member has a value that differs from its default, so a member that is not read shows
    // up. The number 7 among the refs must come out as text.
    const Json full = {
        {"code", "BG-N"}, {"kind", "night"}, {"country", "BG"}, {"in_country", "в България"}, {"title", "Нощна"},
        {"rule", "22–06"}, {"vehicle", "над 12 т"}, {"road", "Тракия"}, {"note", "бележка"}, {"source", "https://x"},
        {"verified", "2025-01-01"}, {"refs", {"A1", 7}}, {"exemptions", {"ADR"}}, {"from_m", 1000.5},
        {"to_m", 2000}, {"vehicle_fit", "maybe"}, {"goods_only", true},
        {"windows", {window("2025-01-15T22:00:00+02:00", "2025-01-16T06:00:00+02:00", "22:00", "06:00", 120)}},
        {"confidence", "secondary"}, {"manual", true}};
    const RouteBan b = RouteBan::fromJson(full, kSofia);
    EXPECT_EQ(b.code, "BG-N");
    EXPECT_EQ(b.kind, "night");
    EXPECT_EQ(b.inCountry, QString::fromUtf8("в България"));
    EXPECT_EQ(b.road, QString::fromUtf8("Тракия"));
    EXPECT_EQ(b.verified, "2025-01-01");
    EXPECT_EQ(b.refs, QStringList({"A1", "7"}));
    EXPECT_EQ(b.exemptions, QStringList({"ADR"}));
    EXPECT_EQ(b.fromM, 1000.5);
    EXPECT_EQ(b.toM, 2000);
    EXPECT_TRUE(b.maybe);
    EXPECT_TRUE(b.goodsOnly);
    EXPECT_FALSE(b.primary);
    EXPECT_TRUE(b.manual);
    ASSERT_EQ(b.windows.size(), 1u);
    // 22:00 at +02:00 is 20:00 UTC; the offset in the string decides the instant, and offset_min
    // is kept beside it for display.
    EXPECT_EQ(b.windows[0].start, at("2025-01-15T20:00:00Z"));
    EXPECT_EQ(b.windows[0].end, at("2025-01-16T04:00:00Z"));
    EXPECT_EQ(b.windows[0].hours(), QString::fromUtf8("22:00–06:00"));
    EXPECT_EQ(b.windows[0].offsetMin, 120);

    // Null counts as absent, so kind falls back to "other" and road stays empty. Flags need a real
    // JSON true: neither the text "yes" nor the number 1 switches one on. Likewise a vehicle_fit
    // other than "maybe" leaves maybe off.
    const Json bare = {{"from_m", 1}, {"to_m", 2}, {"kind", nullptr}, {"road", nullptr}, {"goods_only", "yes"},
                       {"vehicle_fit", "yes"}, {"confidence", "primary"}, {"manual", 1}};
    const RouteBan d = RouteBan::fromJson(bare, kSofia);
    EXPECT_EQ(d.kind, "other");
    EXPECT_EQ(d.code, "");
    EXPECT_EQ(d.road, std::nullopt);
    EXPECT_TRUE(d.refs.isEmpty());
    EXPECT_TRUE(d.windows.empty());
    EXPECT_FALSE(d.maybe);
    EXPECT_FALSE(d.goodsOnly);
    EXPECT_TRUE(d.primary);
    EXPECT_FALSE(d.manual);

    // A bare date is accepted as an end. The from and to texts are left out here, which leaves
    // hours() with the dash alone.
    const BanWindow w = BanWindow::fromJson(Json{{"start", "2025-01-15T22:00:00"}, {"end", "2025-01-16"},
                                                 {"offset_min", -90.7}},
                                            kSofia);
    EXPECT_EQ(w.start, at("2025-01-15T20:00:00Z")); // no zone: the device's
    // A fractional offset is cut toward zero: -90.7 becomes -90, where rounding down would give
    // -91.
    EXPECT_EQ(w.offsetMin, -90);
    EXPECT_EQ(w.hours(), QString::fromUtf8("–"));
}

TEST(RouteBanReading, UntilIsOptional)
{
    EXPECT_EQ(BansOnRoute::readReply(Json{{"until", "2025-01-16T06:00:00Z"}}, kSofia).until,
              at("2025-01-16T06:00:00Z"));
    // An until that is null, unreadable or of the wrong type means no expiry and does not reject
    // the reply, unlike an unreadable window start. Null bans are accepted as well.
    for (const Json &until : {Json(nullptr), Json("soon"), Json(5)})
        EXPECT_EQ(BansOnRoute::readReply(Json{{"until", until}, {"bans", nullptr}}, kSofia).until, std::nullopt);
}

TEST(RouteBanReading, WhereNamesRoadsOrTheCountry)
{
    // The country phrase is the last resort: it is used just when there are neither refs nor a
    // road name. A road without refs keeps its brackets.
    const struct {
        QStringList refs;
        std::optional<QString> road;
        const char *where;
    } cases[] = {
        {{"A1", "A2"}, QString::fromUtf8("Тракия"), "A1, A2 (Тракия)"},
        {{}, QString::fromUtf8("Тракия"), "(Тракия)"},
        {{"A1"}, std::nullopt, "A1"},
        {{}, std::nullopt, "в цялата страна"},
    };
    for (const auto &c : cases) {
        RouteBan b;
        b.refs = c.refs;
        b.road = c.road;
        b.inCountry = QString::fromUtf8("в цялата страна");
        EXPECT_EQ(b.where(), QString::fromUtf8(c.where));
    }
}

TEST(BanTexts, WeekdaysAndTwoDigits)
{
    // Both 0 and 7 are Sunday, so either way of numbering the week works. Values outside the range
    // do not wrap round: 8 gives Sunday, not Monday.
    const char *const names[] = {"нед", "пон", "вт", "ср", "чет", "пет", "съб", "нед", "нед"};
    for (int d = 0; d <= 8; ++d)
        EXPECT_EQ(weekdayShort(d), QString::fromUtf8(names[d])) << d;
    EXPECT_EQ(weekdayShort(-1), QString::fromUtf8("нед"));
    EXPECT_EQ(_two(0), "00");
    EXPECT_EQ(_two(7), "07");
    EXPECT_EQ(_two(23), "23");
    // Padding adds a leading zero but never cuts, so three digits pass unchanged.
    EXPECT_EQ(_two(123), "123");
}

// ---- hits ----

TEST_F(DrivingBans, AWindowThatStartsOnTheStretchAppliesFromWhereTheVehicleIsThen)
{
    // Reached at 21:00, left at 23:00; the ban starts at 22:00, when the vehicle is at 180 km.
    const auto bans = read({ban("Нощна", 90'000, 270'000,
                                {window("2025-01-15T22:00:00+02:00", "2025-01-16T06:00:00+02:00", "22:00", "06:00")})});
    const auto hits = bansHit(bans, *motorway(), now, 0);
    ASSERT_EQ(hits.size(), 1u);
    const BanHit &h = hits[0];
    EXPECT_FALSE(h.inForceOnEntry());
    EXPECT_EQ(h.enterAt, at("2025-01-15T21:00:00+02:00"));
    EXPECT_EQ(h.leaveAt, at("2025-01-15T23:00:00+02:00"));
    // The position is where the vehicle is when the window opens: two hours at 25 m/s make 180 km.
    // It may come out up to 50 m further on, which is two seconds of driving, but not before that
    // point.
    EXPECT_GE(h.atM, 180'000);
    EXPECT_LE(h.atM, 180'050);
    EXPECT_EQ(h.headline(), QString::fromUtf8("Нощна  22:00–06:00"));
    // The short form leaves out how long the vehicle stays on the stretch. Both forms keep the
    // end, with "утре" because 06:00 falls on the next date.
    EXPECT_EQ(h.detail(now, true), QString::fromUtf8("Започва в 22:00 · до утре 06:00"));
    EXPECT_EQ(h.detail(now), QString::fromUtf8("Започва в 22:00, там си до 23:00 · до утре 06:00"));
}

TEST_F(DrivingBans, ABanInForceWhileInsideAppliesHereAndNow)
{
    const auto bans =
        read({ban("Празник", 90'000, 270'000, {window("2025-01-15T08:00:00+02:00", "2025-01-15T23:00:00+02:00")})});
    const auto hits = bansHit(bans, *motorway(), now, 100'000);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(hits[0].inForceOnEntry());
    // The stretch began 10 km behind the vehicle, so entry is set to now and not to a moment in
    // the past. The remaining 170 km at 25 m/s give the 6800 s until it leaves.
    EXPECT_EQ(hits[0].enterAt, now);
    EXPECT_EQ(hits[0].leaveAt, now + 6800s);
    EXPECT_EQ(hits[0].atM, 100'000);
    EXPECT_EQ(hits[0].detail(now), QString::fromUtf8("В сила сега – до 23:00"));
}

TEST_F(DrivingBans, OnlyBansMetOnTheWayAheadHit)
{
    // With the vehicle at 100 km, each ban tests one border. "passed" ends exactly at the vehicle
    // and is out, while "ahead, just" starts half a metre on and is in. 190 km is reached at
    // 21:00, one second after the earlier window closes. 370 km is reached at 23:00, the very
    // moment the later window opens, and merely touching does not count.
    const Json tonight = window("2025-01-15T19:00:00+02:00", "2025-01-15T23:00:00+02:00");
    const Json yesterday = window("2025-01-14T08:00:00+02:00", "2025-01-14T20:00:00+02:00");
    const Json earlier = window("2025-01-15T08:00:00+02:00", "2025-01-15T20:59:59+02:00");
    const Json later = window("2025-01-15T23:00:00+02:00", "2025-01-16T06:00:00+02:00");
    Json goods = ban("goods", 90'000, 270'000, {tonight});
    // A goods-only ban yields no hit, although its stretch and window would otherwise match.
    goods["goods_only"] = true;
    const Json bansJson = {
        ban("passed", 50'000, 100'000, {tonight}),
        goods,
        ban("no windows", 90'000, 270'000, Json::array()),
        ban("over before the vehicle gets there", 190'000, 270'000, {earlier}),
        ban("starts as the vehicle leaves", 90'000, 370'000, {later}),
        ban("second", 150'000, 170'000, {yesterday, tonight, later}),
        ban("first", 120'000, 130'000, {tonight}),
        ban("ahead, just", 100'000.5, 110'000, {tonight}),
    };
    const auto hits = bansHit(read(bansJson), *motorway(), now, 100'000);
    // Hits come in the order in which the vehicle meets them, not in reply order: entry after 0.02
    // s, 800 s and 2000 s.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].ban.title, "ahead, just");
    EXPECT_EQ(hits[1].ban.title, "first");
    EXPECT_EQ(hits[2].ban.title, "second");
    EXPECT_EQ(hits[2].window.start, at("2025-01-15T19:00:00+02:00")); // the first overlapping window
    EXPECT_EQ(hits[2].enterAt, now + 2000s);
}

TEST_F(DrivingBans, TextsAreToldInTheBanZonesClock)
{
    // Fills in the times alone; the ban itself stays default, since detail() does not need a title
    // for these texts.
    const auto hit = [](const char *start, const char *end, const char *enter, const char *leave, int offsetMin) {
        BanHit h;
        h.window.start = at(start);
        h.window.end = at(end);
        h.window.offsetMin = offsetMin;
        h.enterAt = at(enter);
        h.leaveAt = at(leave);
        return h;
    };
    // The first two cases pin the limit for "in force now": an entry up to two minutes ahead still
    // counts as now, one second more becomes an announced entry. Days are worded from the date in
    // the ban's zone: none for today, "утре" for tomorrow, a weekday after that. The short form
    // changes the text just for windows that start later, not for entries into a running one.
    const struct {
        BanHit hit;
        bool shortForm;
        const char *text;
    } cases[] = {
        {hit("2025-01-15T19:00:00+02:00", "2025-01-15T23:00:00+02:00", "2025-01-15T20:02:00+02:00",
             "2025-01-15T22:00:00+02:00", 120),
         false, "В сила сега – до 23:00"},
        {hit("2025-01-15T19:00:00+02:00", "2025-01-15T23:00:00+02:00", "2025-01-15T20:02:01+02:00",
             "2025-01-15T22:00:00+02:00", 120),
         false, "Ще влезеш в 20:02 · чакаш до 23:00"},
        {hit("2025-01-15T19:00:00+02:00", "2025-01-15T23:00:00+02:00", "2025-01-15T21:00:00+02:00",
             "2025-01-15T22:00:00+02:00", 120),
         true, "Ще влезеш в 21:00 · чакаш до 23:00"},
        // One hour ahead of the device: 21:00 in Sofia is 22:00 there.
        {hit("2025-01-15T19:00:00+02:00", "2025-01-15T21:00:00+02:00", "2025-01-15T20:00:00+02:00",
             "2025-01-15T21:00:00+02:00", 180),
         false, "В сила сега – до 22:00 (местно време)"},
        // 23:30 in Sofia is already tomorrow an hour ahead.
        {hit("2025-01-15T19:00:00+02:00", "2025-01-15T23:30:00+02:00", "2025-01-15T20:00:00+02:00",
             "2025-01-15T21:00:00+02:00", 180),
         false, "В сила сега – до утре 00:30 (местно време)"},
        {hit("2025-01-16T07:00:00+02:00", "2025-01-16T22:00:00+02:00", "2025-01-16T08:00:00+02:00",
             "2025-01-16T09:00:00+02:00", 120),
         false, "Ще влезеш утре в 08:00 · чакаш до утре 22:00"},
        {hit("2025-01-17T07:00:00+02:00", "2025-01-18T22:00:00+02:00", "2025-01-17T10:00:00+02:00",
             "2025-01-17T11:00:00+02:00", 120),
         false, "Ще влезеш пет в 10:00 · чакаш до съб 22:00"},
        {hit("2025-01-15T22:00:00+02:00", "2025-01-18T06:00:00+02:00", "2025-01-15T21:00:00+02:00",
             "2025-01-16T01:00:00+02:00", 120),
         false, "Започва в 22:00, там си до утре 01:00 · до съб 06:00"},
        {hit("2025-01-16T22:00:00+02:00", "2025-01-17T06:00:00+02:00", "2025-01-16T21:00:00+02:00",
             "2025-01-16T23:00:00+02:00", 120),
         true, "Започва утре в 22:00 · до пет 06:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.hit.detail(now, c.shortForm), QString::fromUtf8(c.text));
}

TEST_F(DrivingBans, AnotherZoneFollowsTheDevicesSummerTime)
{
    BanHit h;
    h.window.offsetMin = 120;
    EXPECT_FALSE(h.otherZone());
    // The clock moves into summer, when Sofia is at +180. The same 120-minute window is now
    // foreign and 180 is local, so the device's offset must be taken from the current date and not
    // stored once.
    sandbox.clock.setNow(at("2025-07-15T12:00:00Z"));
    EXPECT_TRUE(h.otherZone());
    h.window.offsetMin = 180;
    EXPECT_FALSE(h.otherZone());
}

// ---- the store ----

// A fetch that records its rows and answers after `delay` on the fake clock, or fails.
class BansStore : public DrivingBans {
protected:
    // Static, with the fixture passed as a parameter, so the pointer lives in the coroutine's own
    // frame and stays valid while it sleeps.
    static QCoro::Task<Json> answer(BansStore *self, Json rows)
    {
        // The settings are copied before the first suspension. A test may therefore change reply,
        // fail or delay for its next request without touching one that is still waiting.
        self->requests.push_back(rows);
        const Millis delay = self->delay;
        const Json reply = self->reply;
        const bool fail = self->fail;
        // Without a delay the coroutine never suspends, so the answer is there without the clock
        // being advanced.
        if (delay > 0ms)
            co_await Clock::instance().sleep(delay);
        if (fail)
            throw std::runtime_error("no connection");
        co_return reply;
    }

    BansOnRoute::Fetch fetch()
    {
        // The lambda only forwards and is no coroutine itself. Captures of a coroutine lambda live
        // in the closure, which may be gone by the time a delayed answer resumes.
        return [this](Json rows) { return answer(this, std::move(rows)); };
    }

    // Writes the result through a pointer so that a test can look at an update in flight: an empty
    // optional means still waiting, which is different from an update that returned false.
    static QCoro::Task<void> collect(QCoro::Task<bool> task, std::optional<bool> *out)
    {
        *out = co_await std::move(task);
    }

    bool update(BansOnRoute &store, TimePoint t, double along = 0) { return corvane::test::run(store.update(t, along)); }

    std::vector<Json> requests;
    // Both bans are hit from the start of the route. The first stretch is reached at 21:00, an
    // hour before its window opens; 300 km is reached after 12,000 s, at 23:20, when the second
    // window is already open. The expiry lies 28 hours ahead, far enough not to trigger a renewal
    // by itself.
    Json reply = Json{{"bans", Json::array({ban("Нощна", 90'000, 270'000,
                                                {window("2025-01-15T22:00:00+02:00", "2025-01-16T06:00:00+02:00",
                                                        "22:00", "06:00")}),
                                            ban("Празник", 300'000, 310'000,
                                                {window("2025-01-15T23:00:00+02:00", "2025-01-17T00:00:00+02:00")})})},
                      {"until", "2025-01-17T00:00:00+02:00"}};
    bool fail = false;
    Millis delay = 0ms;
    // 2001 points 200 m apart make 400 km, driven in 16,000 s, so the timings match those of
    // motorway().
    RoutePtr route = nav::navtest::routeOver(nav::navtest::straightLine(2001, 200.0), 1.0, 16'000);
};

TEST_F(BansStore, AsksFirstThenAfterHalfAnHourOrWhenTheAnswerRunsOut)
{
    BansOnRoute store(fetch(), route);
    EXPECT_TRUE(store.due(now));
    EXPECT_TRUE(update(store, now));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(store.bans.size(), 2u);
    EXPECT_EQ(store.fetchedAt, now);
    EXPECT_EQ(store.until, at("2025-01-17T00:00:00+02:00"));

    // Exactly half an hour is still too early; the answer must be older than that, as the check
    // one second later shows.
    EXPECT_FALSE(update(store, now + 30min));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(store.due(now + 30min + 1s));

    // An answer valid for less than 12 h more is renewed at once.
    reply["until"] = "2025-01-16T07:59:00+02:00";
    EXPECT_TRUE(update(store, now + 31min));
    // At 20:32 an expiry at 07:59 is 11 h 27 min away, so a new request is due although the last
    // one is a minute old.
    EXPECT_TRUE(store.due(now + 32min));
    reply["until"] = "2025-01-16T09:00:00+02:00";
    EXPECT_TRUE(update(store, now + 32min));
    // At 20:59 an expiry at 09:00 is 12 h 1 min away and the answer is 27 minutes old, so neither
    // reason to ask applies.
    EXPECT_FALSE(store.due(now + 59min));
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(BansStore, AFailureKeepsTheBansAndWaitsTwoMinutes)
{
    BansOnRoute store(fetch(), route);
    ASSERT_TRUE(update(store, now));
    const auto before = store.hits(now, 0);
    ASSERT_EQ(before.size(), 2u);

    fail = true;
    const TimePoint later = now + 31min;
    EXPECT_FALSE(update(store, later));
    EXPECT_EQ(store.failedAt, later);
    // A failure leaves the time of the last good answer alone. That answer is now over half an
    // hour old, so it is failedAt alone that holds back the next request, for 120 s.
    EXPECT_EQ(store.fetchedAt, now);
    EXPECT_EQ(store.bans.size(), 2u);
    EXPECT_FALSE(store.due(later + 119s));
    EXPECT_TRUE(store.due(later + 120s));

    fail = false;
    EXPECT_TRUE(update(store, later + 120s));
    // Success clears the failure time, otherwise the short retry wait would go on governing later
    // requests.
    EXPECT_EQ(store.failedAt, std::nullopt);
}

TEST_F(BansStore, AMalformedReplyKeepsThePreviousBans)
{
    // Each bad reply differs from a valid one in a single respect; an empty window list is fine,
    // as "good" shows. Good entries stand before or after the bad one, so a reader that stores
    // bans as it goes would leave a partial list behind.
    Json noFrom = ban("no from", 1000, 2000, Json::array());
    noFrom.erase("from_m");
    const Json noStart = ban("no start", 1000, 2000, {Json{{"end", "2025-01-16T06:00:00Z"}}});
    const Json badTime = ban("bad time", 1000, 2000, {window("tonight", "2025-01-16T06:00:00Z")});
    const Json good = ban("good", 1000, 2000, Json::array());
    const Json malformed[] = {
        Json{{"bans", {good, noFrom}}},
        Json{{"bans", {noStart, good}}},
        Json{{"bans", {good, badTime}}},
        Json{{"bans", {good, 5}}},
        Json{{"bans", "none"}},
        Json::array({good}),
    };
    const Json good2 = reply;
    // A fresh store per reply, filled with good bans first, keeps one case's failure time from
    // holding back the next.
    for (const Json &bad : malformed) {
        reply = good2;
        BansOnRoute store(fetch(), route);
        ASSERT_TRUE(update(store, now));
        const auto before = store.hits(now, 0);
        reply = bad;
        EXPECT_FALSE(update(store, now + 31min)) << bad.dump();
        EXPECT_EQ(store.bans.size(), 2u) << bad.dump();
        EXPECT_EQ(store.until, at("2025-01-17T00:00:00+02:00"));
        EXPECT_EQ(store.fetchedAt, now);
        EXPECT_EQ(store.failedAt, now + 31min);
        // Hits are taken for the same moment and position as before, so a difference could come
        // from changed bans alone.
        const auto after = store.hits(now, 0);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].headline(), before[i].headline());
    }
}

TEST_F(BansStore, AnEmptyReplyClearsTheBans)
{
    BansOnRoute store(fetch(), route);
    ASSERT_TRUE(update(store, now));
    // A missing list is a valid answer meaning no bans, unlike a list of the wrong type. The old
    // expiry has to go too, as it belonged to the old answer.
    reply = Json::object();
    EXPECT_TRUE(update(store, now + 31min));
    EXPECT_TRUE(store.bans.empty());
    EXPECT_EQ(store.until, std::nullopt);
}

TEST_F(BansStore, AsksOneAtATimeAndDropsAnAnswerForAStoreThatIsGone)
{
    delay = 5s;
    auto store = std::make_unique<BansOnRoute>(fetch(), route);
    std::optional<bool> first, second;
    auto a = collect(store->update(now, 0), &first);
    // The update runs up to the sleeping fetch as soon as it is called, so busy is already set
    // here. While it is, due() is false even though nothing has been fetched yet.
    EXPECT_TRUE(store->busy);
    EXPECT_FALSE(store->due(now));
    auto b = collect(store->update(now, 0), &second);
    // The second call ends at once with false, without the clock moving and without a request of
    // its own.
    EXPECT_EQ(second, false);
    sandbox.clock.advance(5s);
    EXPECT_EQ(first, true);
    EXPECT_FALSE(store->busy);
    EXPECT_EQ(requests.size(), 1u);

    std::optional<bool> third;
    auto c = collect(store->update(now + 31min, 0), &third);
    // The store goes while its fetch is still asleep. When the answer arrives, the update must
    // notice this before touching any member, and report false.
    store.reset();
    sandbox.clock.advance(5s);
    EXPECT_EQ(third, false);
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(BansStore, SendsTheRestOfTheRouteWithTheSecondsUntilEachPoint)
{
    // 10 km with a bend, planned at 20 days.
    const Point start{45.0, 10.0};
    // The detour makes each half about 5025 m long, the root of 5000² + 500². The absurdly long
    // plan brings the end beyond the 14-day limit while the bend, at about 10 days, stays below
    // it.
    const auto bent = nav::navtest::routeOver({start, streams::offset(start, 5000, 500), streams::offset(start, 10'000, 0)},
                                      1.0, 20 * 86400);
    BansOnRoute store(fetch(), bent);
    const Json rows = store.points(0);
    ASSERT_EQ(rows.size(), 3u);
    for (const Json &row : rows) {
        ASSERT_EQ(row.size(), 4u);
        // Whole values such as the leading 0 must go out as floating-point numbers too, so each
        // column has one type.
        for (const Json &v : row)
            EXPECT_TRUE(v.is_number_float());
    }
    EXPECT_EQ(rows[0][2], 0);
    EXPECT_EQ(rows[0][3], 0);
    const double middle = rows[1][2].get<double>();
    EXPECT_NEAR(middle, 5025, 10);
    // Time is shared out by distance, at the plan's average speed, and rounded to whole seconds.
    EXPECT_EQ(rows[1][3], std::round(20 * 86400 * middle / bent->distanceM));
    EXPECT_EQ(rows[2][2], bent->distanceM);
    EXPECT_EQ(rows[2][3], 1'209'600); // 14 days at most
    EXPECT_NEAR(rows[1][0].get<double>(), bent->polyline[1].lat, 1e-12);
    EXPECT_NEAR(rows[1][1].get<double>(), bent->polyline[1].lng, 1e-12);

    // From before the bend: the seconds count from the vehicle.
    const Json rest = store.points(2000);
    // Just the bend and the end are left; the vehicle's own position is not added as a row.
    // Distances still count from the start of the route, while the seconds cover the roughly 3025
    // m from the vehicle to the bend.
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0][2], middle);
    EXPECT_EQ(rest[0][3], std::round(20 * 86400 * (middle - 2000) / bent->distanceM));
}

TEST_F(BansStore, SendsNothingForARestOfFewerThanTwoPoints)
{
    BansOnRoute store(fetch(), route);
    // At the end of the route there is nothing to ask about. This is not recorded as a failure, so
    // the store stays due and the next call from the start goes straight through.
    EXPECT_FALSE(update(store, now, route->distanceM));
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(store.busy);
    EXPECT_TRUE(store.due(now));
    ASSERT_TRUE(update(store, now, 0));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].size(), 2u); // a straight road: its two ends
}

} // namespace
