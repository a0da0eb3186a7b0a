/*
 * Checks the compensation calendar store and the parser behind it. A load takes its zone from the
 * card activity store, asks the fake server or reads the cache, and returns the calendar; a
 * separate rule decides whether that result also becomes current() and signals a change.
 * Concurrent ensure() calls join one load and share its outcome, including an error. The "as_of"
 * text serves as a marker telling which answer or stored copy was used.
 */
#include "report_store_fixture.h"

#include <QSignalSpy>

namespace corvane::tacho {
namespace {

using fakes::Reply;
using test::run;

const char *kPath = "/v1/my/tacho/compensations";

// Null arguments leave their key out altogether. That matters because an answer without "cards" is
// treated as the current card's, while an empty array would still add the key.
Json calendarAnswer(const char *tz, const char *asOf, Json cards = nullptr, Json card = nullptr)
{
    Json j{{"tz", tz}, {"as_of", asOf}};
    if (!card.is_null())
        j["card"] = card;
    if (!cards.is_null())
        j["cards"] = cards;
    return j;
}

class CardCompensationsTest : public test::ReportStoreTest {
protected:
    CardCompensations &store = CardCompensations::instance();
};

TEST_F(CardCompensationsTest, AsksInTheChosenZoneWithoutLanguageAndKeepsPerCardAndZone)
{
    installActivityFetcher();
    // The zone is chosen on the other store; the calendar has no zone setting of its own in these
    // tests.
    run(CardActivities::instance().choose("Europe/Sofia"));
    server.on("GET", kPath, Reply::json(calendarAnswer("Europe/Sofia", "a")));

    const auto kept = run(store.calendar());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->fresh);
    run(store.calendar(false, QStringLiteral("A B")));
    EXPECT_EQ(received(), QStringList({"/my/tacho/compensations?tz=Europe%2FSofia",
                                       "/my/tacho/compensations?tz=Europe%2FSofia&card=A+B"}));
    // The file name is card, two underscores, then zone, so the calendar asked for without a card
    // starts with the underscores. No language appears in the name or in the request.
    EXPECT_EQ(filesIn("card_compensations"), QStringList({"A_B__Europe_Sofia.json", "__Europe_Sofia.json"}));
}

TEST_F(CardCompensationsTest, AnAnswerThatIsNoCalendarLeavesTheStoredCopy)
{
    installActivityFetcher();
    server.once("GET", kPath, Reply::json(calendarAnswer("UTC", "stored")));
    run(store.calendar());
    const QByteArray before = contents("card_compensations/__UTC.json");

    struct Case {
        const char *name;
        Reply reply;
    };
    // The cases fail at different stages: the wrong JSON kind, an error status, a member the
    // parser rejects, and a connection that breaks off. All must end in the same stored copy,
    // returned as not fresh.
    const Case cases[] = {
        {"a JSON array", Reply::json(Json::array())},
        {"status 500", Reply::json(Json{{"message", "boom"}}, 500)},
        {"a summary that is text", Reply::json(Json{{"tz", "UTC"}, {"summary", "x"}})},
        {"a cut connection", Reply::cut()},
    };
    for (const Case &c : cases) {
        server.once("GET", kPath, c.reply);
        const auto kept = run(store.calendar());
        ASSERT_TRUE(kept) << c.name;
        EXPECT_FALSE(kept->fresh) << c.name;
        EXPECT_EQ(kept->data.asOf, "stored") << c.name;
        EXPECT_EQ(contents("card_compensations/__UTC.json"), before) << c.name;
    }
}

TEST_F(CardCompensationsTest, TheKeepRuleDecidesWhatBecomesCurrent)
{
    installActivityFetcher();
    QSignalSpy changed(&store, &Observable::changed);

    // No "cards": the current card's calendar, even when a card was asked for.
    server.once("GET", kPath, Reply::json(calendarAnswer("UTC", "first")));
    run(store.calendar(false, QStringLiteral("OLD")));
    ASSERT_TRUE(store.current());
    EXPECT_EQ(store.current()->data.asOf, "first");
    EXPECT_EQ(changed.count(), 1);

    // An older card: returned, current left alone.
    server.once("GET", kPath,
                Reply::json(calendarAnswer("UTC", "older", Json::array({{{"card", "NEW"}}, {{"card", "OLD"}}}),
                                           Json{{"card", "OLD"}})));
    // This answer names card OLD, listed second after NEW. The caller still gets it, but current()
    // must keep "first".
    const auto older = run(store.calendar(false, QStringLiteral("OLD")));
    EXPECT_EQ(older->data.asOf, "older");
    EXPECT_EQ(store.current()->data.asOf, "first");

    // "cards" without "card" is not the current card's either.
    server.once("GET", kPath, Reply::json(calendarAnswer("UTC", "no card", Json::array({{{"card", "NEW"}}}))));
    run(store.calendar(false, QStringLiteral("NEW")));
    EXPECT_EQ(store.current()->data.asOf, "first");

    // A stored copy of the same zone never replaces a fresh answer...
    run(store.calendar(true));
    EXPECT_TRUE(store.current()->fresh);
    // The count is still 1: the older card's answer, the one without "card" and the cached read
    // all left current() alone, so none of them signalled.
    EXPECT_EQ(changed.count(), 1);

    // ...but one of another zone does.
    keepRecord("card_compensations/__Europe_Sofia.json", calendarAnswer("Europe/Sofia", "sofia"));
    // The zone change is what lets a stored copy in. The fresh UTC calendar no longer fits the
    // chosen zone, so the older Sofia record takes its place and the count goes to 2.
    run(CardActivities::instance().choose("Europe/Sofia"));
    run(store.calendar(true));
    EXPECT_FALSE(store.current()->fresh);
    EXPECT_EQ(store.current()->data.asOf, "sofia");
    EXPECT_EQ(changed.count(), 2);
}

// No zone is chosen and both records are for Berlin, so neither is an exact match. The zone may
// differ but the card may not: A gets its own record, and B gets nothing although the record
// without a card exists.
TEST_F(CardCompensationsTest, CachedOnlyTakesTheSameCardInAnyZone)
{
    keepRecord("card_compensations/A__Europe_Berlin.json", calendarAnswer("Europe/Berlin", "berlin"));
    keepRecord("card_compensations/__Europe_Berlin.json", calendarAnswer("Europe/Berlin", "current card"));
    const auto kept = run(store.calendar(true, QStringLiteral("A")));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data.asOf, "berlin");
    EXPECT_EQ(run(store.calendar(true, QStringLiteral("B"))), std::nullopt);
}

TEST_F(CardCompensationsTest, EnsureCallsShareOneLoad)
{
    installActivityFetcher();
    // The delay runs on the sandbox clock, which holds the load open until the test advances it.
    // Without that the first load could finish before the overlap is checked.
    server.on("GET", kPath, Reply::json(calendarAnswer("UTC", "fresh")).after(std::chrono::seconds(1)));

    auto a = test::begin(store.ensure());
    auto b = test::begin(store.ensure());
    auto c = test::begin(store.ensure());
    // Waits until the request has reached the server; advancing the clock earlier could miss the
    // delayed reply.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(store.loading());
    sandbox.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(test::end(a) && test::end(b) && test::end(c));
    EXPECT_EQ(server.count("GET", kPath), 1);
    EXPECT_EQ(store.current()->data.asOf, "fresh");
    EXPECT_FALSE(store.loading());

    // Joining applies only while a load is running. This call starts a new one, so it needs its
    // own request and its own second on the clock.
    auto again = test::begin(store.ensure());
    ASSERT_TRUE(server.waitForRequests(2));
    sandbox.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(test::end(again));
    EXPECT_EQ(server.count("GET", kPath), 2) << "a finished load is not reused";
}

TEST_F(CardCompensationsTest, EnsureHandsAFailureToEveryCaller)
{
    // A number as "period" makes the stored record unreadable, and with no fetcher installed there
    // is nothing else to load, so the shared load ends in an error.
    keepRecord("card_compensations/__UTC.json", Json{{"period", 5}});
    auto a = test::begin(store.ensure());
    auto b = test::begin(store.ensure());
    // end() tells that the call finished, not that it succeeded; the failure is kept in the error
    // member. loading() must drop back to false after a failure too.
    ASSERT_TRUE(test::end(a) && test::end(b));
    EXPECT_TRUE(a->error);
    EXPECT_TRUE(b->error);
    EXPECT_FALSE(store.loading());
}

TEST(CompCalendarRecord, DefaultsAndMarks)
{
    const CompCalendar c = CompCalendar::fromJson(Json::parse(R"({
        "compensations": [
            {"id": "c1", "next_weekly": {"end": "x"}, "paid_by": {"start": "2024-05-01", "minutes": 600.5},
             "together_min": "x"},
            {"id": "c2", "status": "paid_late", "due_reason": "next_weekly_rest"},
            {"id": "c3", "status": "paid"}, {"id": "c4", "status": "overdue"}, 7],
        "days": [{"date": "2024-05-01", "marks": [{"kind": "reduced", "id": "c1"}]},
                 {"date": 20240502, "marks": [{"kind": "due"}]},
                 {"date": "2024-05-01", "marks": [{"kind": "paid", "id": "c2"}, "x"]}],
        "months": [{"month": "2024-05", "ids": ["c1", 2], "count": 1}, {"month": "2024-05", "count": 9}],
        "summary": null, "period": {"from": "2023-05-01"}
    })"));
    EXPECT_EQ(c.tz, "UTC");
    ASSERT_EQ(c.compensations.size(), 4u);
    const Compensation &open = c.compensations[0];
    // A missing status reads as "open" and a missing due reason as "three_weeks".
    EXPECT_EQ(open.status, "open");
    EXPECT_FALSE(open.paid());
    EXPECT_EQ(open.dueReason, "three_weeks");
    // An object with just the end "x" is not enough for a next weekly rest, so the whole value is
    // absent.
    EXPECT_EQ(open.nextWeekly, std::nullopt);
    EXPECT_EQ(open.togetherMin, std::nullopt);
    ASSERT_TRUE(open.paidBy);
    EXPECT_EQ(open.paidBy->minutes, 600);
    // Both "paid_late" and "paid" count as paid; "open" and "overdue" do not.
    EXPECT_TRUE(c.compensations[1].paid());
    EXPECT_TRUE(c.compensations[2].paid());
    EXPECT_FALSE(c.compensations[3].paid());

    // The entry with a numeric date is dropped and the other two share a date, so one day is left.
    ASSERT_EQ(c.days.size(), 1u);
    const auto &marks = c.days.at("2024-05-01");
    ASSERT_EQ(marks.size(), 1u) << "the later entry of a day replaces the earlier";
    EXPECT_EQ(marks[0].kind, "paid");
    // Repeated months work the other way round from repeated days: the first match is returned, so
    // the count is 1 and not 9. The number among the ids is dropped.
    EXPECT_EQ(c.month("2024-05")->count, 1);
    EXPECT_EQ(c.month("2024-05")->ids, QStringList{"c1"});
    EXPECT_EQ(c.month("2024-06"), std::nullopt);
    EXPECT_EQ(c.leftMin, 0);
    EXPECT_EQ(c.nextDueBy, std::nullopt);
    EXPECT_EQ(c.periodFrom, "2023-05-01");
    EXPECT_TRUE(c.forCurrentCard());

    // A null summary is accepted above and gives 0 minutes left, but text in place of the period
    // object rejects the whole calendar.
    EXPECT_THROW(CompCalendar::fromJson(Json{{"period", "x"}}), json::JsonError);
}

} // namespace
} // namespace corvane::tacho
