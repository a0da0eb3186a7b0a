/*
 * Pins how an analysis answer is read and how a card holder's name is matched with a driver's.
 * fromJson accepts any JSON object and looks no deeper; each getter reads its own member when
 * called, so a malformed part fails that getter and leaves the others usable. Moments are compared
 * in UTC, and calendar dates are given as UTC midnight. Missing or null parts give empty values
 * and do not throw.
 */
#include "tacho/card_analysis.h"
#include "test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::tacho;

namespace {

using test::utc;

CardAnalysis analysis(const char *text)
{
    auto a = CardAnalysis::fromJson(Json::parse(text));
    EXPECT_TRUE(a.has_value()) << text;
    return *a;
}

// An answer as the server sends it after an upload.
const char *const kAnswer = R"({
  "as_of": "2024-05-08T14:30:00+02:00",
  "two_week_driving_min": 3120.7,
  "week": {"start": "2024-05-06", "driving_min": 1500,
           "extended_days": ["2024-05-06T01:00:00+03:00", "2024-05-07", "05-08", 17, null, "2024-13-01"]},
  "last_weekly_rest": {"end": "2024-05-05T22:00:00Z", "minutes": 2760, "reduced": false},
  "weekly_rests": [{"end": "2024-04-28T20:00:00Z", "minutes": 1500, "reduced": true},
                   {"minutes": 2000},
                   {"end": "2024-05-05T22:00:00Z"},
                   "2024-05-01", 12],
  "reduced_daily_rests": [{"end": "2024-05-07T05:00:00Z", "minutes": 560, "reduced": true}],
  "card": {"expiry": "2029-01-31", "next_download_due": "2024-06-02T00:00:00"}
})";

} // namespace

TEST(CardAnalysis, ReadsEveryValueOfAnAnswer)
{
    const CardAnalysis a = analysis(kAnswer);
    // 14:30 at offset +02:00 is 12:30 UTC.
    EXPECT_EQ(a.asOf(), utc(2024, 5, 8, 12, 30));
    // Fractions are cut, not rounded: 3120.7 gives 3120.
    EXPECT_EQ(a.twoWeekDrivingMin(), 3120);
    EXPECT_EQ(a.weekStart(), utc(2024, 5, 6));
    EXPECT_EQ(a.weekDrivingMin(), 1500);
    // The server's calendar date counts, not the UTC date of the moment (which is 5 May).
    EXPECT_EQ(a.extendedDays(), (QList<QDateTime>{utc(2024, 5, 6), utc(2024, 5, 7)}));
    EXPECT_EQ(a.lastWeeklyRest(), (CardRest{utc(2024, 5, 5, 22), 2760, false}));
    // A rest needs an end to count, so the entry with just minutes is dropped, as are the text and
    // the number. The entry with just an end stays, with 0 minutes and not reduced.
    EXPECT_EQ(a.weeklyRests(),
              (QList<CardRest>{{utc(2024, 4, 28, 20), 1500, true}, {utc(2024, 5, 5, 22), 0, false}}));
    EXPECT_EQ(a.reducedDailyRests(), (QList<CardRest>{{utc(2024, 5, 7, 5), 560, true}}));
    EXPECT_EQ(a.cardExpiry(), utc(2029, 1, 31));
    EXPECT_EQ(a.nextDownloadDue(), utc(2024, 6, 2));
}

TEST(CardAnalysis, MissingOrNullPartsGiveEmptyValues)
{
    // The three texts cover absent members, null or wrongly typed ones, and present parts with
    // unusable contents. Text such as "3000" is not converted to a number, and a last weekly rest
    // without an end counts as none.
    for (const char *text : {R"({})", R"({"week": null, "card": null, "last_weekly_rest": null,
                                      "weekly_rests": {}, "reduced_daily_rests": null, "as_of": 5,
                                      "two_week_driving_min": "3000"})",
                             R"({"week": {"extended_days": null, "driving_min": "9"}, "as_of": "soon",
                                 "last_weekly_rest": {"minutes": 2700}})"}) {
        SCOPED_TRACE(text);
        const CardAnalysis a = analysis(text);
        EXPECT_EQ(a.asOf(), std::nullopt);
        EXPECT_EQ(a.twoWeekDrivingMin(), 0);
        EXPECT_EQ(a.weekStart(), std::nullopt);
        EXPECT_EQ(a.weekDrivingMin(), 0);
        EXPECT_TRUE(a.extendedDays().isEmpty());
        EXPECT_EQ(a.lastWeeklyRest(), std::nullopt);
        EXPECT_TRUE(a.weeklyRests().isEmpty());
        EXPECT_TRUE(a.reducedDailyRests().isEmpty());
        EXPECT_EQ(a.cardExpiry(), std::nullopt);
        EXPECT_EQ(a.nextDownloadDue(), std::nullopt);
    }
}

// Other JSON kinds, null included, give an empty optional and not an exception, so callers must
// check the result before using it.
TEST(CardAnalysis, OnlyAnObjectIsAnAnalysis)
{
    for (const char *text : {"null", "[]", R"("x")", "3"})
        EXPECT_FALSE(CardAnalysis::fromJson(Json::parse(text)).has_value()) << text;
}

// Null counts as missing, but a number, text or list in place of an object, or text in place of
// the list of extended days, is an error. It appears when the getter runs, not in fromJson, which
// is why each case carries its own getter call.
TEST(CardAnalysis, AMemberOfTheWrongKindFailsTheGetterThatReadsIt)
{
    struct Case {
        const char *text;
        std::function<void(const CardAnalysis &)> read;
        const char *member;
    };
    const Case cases[] = {
        {R"({"week": 5})", [](const CardAnalysis &a) { a.weekDrivingMin(); }, "week"},
        {R"({"week": [1]})", [](const CardAnalysis &a) { a.weekStart(); }, "week"},
        {R"({"week": {"extended_days": "2024-05-06"}})", [](const CardAnalysis &a) { a.extendedDays(); },
         "extended_days"},
        {R"({"card": "none"})", [](const CardAnalysis &a) { a.cardExpiry(); }, "card"},
        {R"({"last_weekly_rest": []})", [](const CardAnalysis &a) { a.lastWeeklyRest(); }, "last_weekly_rest"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const CardAnalysis a = analysis(c.text);
        try {
            c.read(a);
            // Reached only if the getter returned normally, which would mean the wrong kind went
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const json::JsonError &e) {
            // The message must name the member in quotes, so that a longer name containing the
            // same word does not pass.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.member + "\""), std::string::npos) << e.what();
        }
        // The rest of the answer stays readable.
        EXPECT_EQ(a.asOf(), std::nullopt);
        EXPECT_TRUE(a.weeklyRests().isEmpty());
    }
}

// Names are split at spaces and commas, case is ignored, and the two sets of words must be equal.
// "PETROV, Ivan" and "ivan petrov" both give {ivan, petrov} and match, while one extra word on
// either side, such as a middle name, does not. Names without words never match, not even each
// other, so two blank names are not taken for the same person.
TEST(CardAnalysis, SameHolderComparesTheWordsOfTheNames)
{
    struct Case {
        std::optional<QString> holder;
        QString driver;
        bool same;
    };
    const Case cases[] = {
        {QStringLiteral("PETROV, Ivan"), QStringLiteral("ivan petrov"), true},
        {QStringLiteral("  Иван   ПЕТРОВ "), QStringLiteral("петров,иван"), true},
        {QStringLiteral("Petrov Ivan"), QStringLiteral("Ivan Petrov Petrov"), true}, // repeats do not count
        {QStringLiteral("PETROV, Ivan Georgiev"), QStringLiteral("Ivan Petrov"), false},
        {QStringLiteral("Petrov Ivan"), QStringLiteral("Ivan Georgiev Petrov"), false},
        {QStringLiteral("Petrov Ivan"), QStringLiteral("Ivan Petrova"), false},
        {QString(), QString(), false},
        {QStringLiteral(" , "), QStringLiteral(""), false},
        {std::nullopt, QStringLiteral("Ivan Petrov"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sameHolder(c.holder, c.driver), c.same) << c.holder.value_or("<none>").toStdString() << " / "
                                                           << c.driver.toStdString();
}
