/*
 * Checks how the dashboard turns minute counts, durations and times into text. Tables of cases
 * cover the edges where a number gives way to a dash. Language is state shared by the whole
 * program, so a test that switches it holds a Sandbox and sets Bulgarian again before it ends.
 */
#include "i18n/lang.h"
#include "test_support.h"
#include "ui/dashboard/dashboard_format.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui::dashboard;

namespace {

TEST(DashboardFormat, MinutesAsHoursAndMinutes)
{
    // 65534 still reads as a time, 1092 × 60 + 14, while 65535, 70000, -1 and no value all give
    // the dash.
    struct Case {
        std::optional<int> minutes;
        const char *hm;
    } cases[] = {{std::nullopt, "—"}, {-1, "—"},       {65535, "—"},     {70000, "—"},   {65534, "1092:14"},
                 {0, "0:00"},         {65, "1:05"},    {2700, "45:00"},  {5400, "90:00"}};
    // -999 in a failure message stands for "no value", so it can't be mistaken for the -1 case.
    for (const Case &c : cases)
        EXPECT_EQ(hm(c.minutes), QString::fromUtf8(c.hm)) << c.minutes.value_or(-999);
}

TEST(DashboardFormat, DurationsInWordsBothLanguages)
{
    test::Sandbox sandbox;
    struct Case {
        // Whole hours drop the minutes (60), under an hour drops the hours (5), and minutes after
        // hours take two digits (61 gives 01).
        int minutes;
        const char *bg;
        const char *en;
    } cases[] = {{0, "0 мин", "0 min"},       {5, "5 мин", "5 min"},         {60, "1 ч", "1 h"},
                 {61, "1 ч 01 мин", "1 h 01 min"}, {630, "10 ч 30 мин", "10 h 30 min"},
                 {65534, "1092 ч 14 мин", "1092 h 14 min"}, {65535, "—", "—"}, {-1, "—", "—"}};
    for (const Case &c : cases)
        EXPECT_EQ(dur(c.minutes), QString::fromUtf8(c.bg)) << c.minutes;
    // The language is looked up on each call, so the same table runs again after the switch.
    test::run(Lang::instance().set("en"));
    for (const Case &c : cases)
        EXPECT_EQ(dur(c.minutes), QString::fromUtf8(c.en)) << c.minutes;
    EXPECT_EQ(days(), QStringList({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    test::run(Lang::instance().set("bg"));
    EXPECT_EQ(days(), QStringList({"пн", "вт", "ср", "чт", "пт", "сб", "нд"}));
}

TEST(DashboardFormat, WhenShowsTheWeekdayOnlyOffToday)
{
    test::Sandbox sandbox;
    // A fixed offset of 7200 seconds, so no daylight saving rule can move the expected times.
    const QTimeZone sofia(2 * 3600);
    const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), sofia); // a Wednesday
    // when() gets no "now", so today has to come from the sandbox's clock and zone.
    sandbox.clock.setNow(fromDateTime(now));
    sandbox.clock.setLocalZone(sofia);

    EXPECT_EQ(when(QDateTime(QDate(2025, 3, 5), QTime(23, 59), sofia)), "23:59");
    EXPECT_EQ(when(QDateTime(QDate(2025, 3, 6), QTime(0, 1), sofia)), "чт 00:01");
    EXPECT_EQ(when(QDateTime(QDate(2025, 3, 15), QTime(14, 30), sofia)), "сб 14:30") << "no date, only the weekday";
    // The clock time is read in the time's own zone, not converted.
    EXPECT_EQ(clock(QDateTime(QDate(2025, 3, 5), QTime(7, 4), QTimeZone::utc())), "07:04");
    // Just after midnight in Sofia is still the day before in UTC: the day is each time's own.
    EXPECT_FALSE(sameDay(QDateTime(QDate(2025, 3, 6), QTime(0, 30), sofia),
                         QDateTime(QDate(2025, 3, 5), QTime(23, 0), QTimeZone::utc())));
    // Converted to UTC the first time would be 22:30 on the 5th and the answer would flip; by
    // their own dates both are the 6th.
    EXPECT_TRUE(sameDay(QDateTime(QDate(2025, 3, 6), QTime(0, 30), sofia),
                        QDateTime(QDate(2025, 3, 6), QTime(23, 0), QTimeZone::utc())));
    test::run(Lang::instance().set("en"));
    EXPECT_EQ(when(QDateTime(QDate(2025, 3, 6), QTime(0, 1), sofia)), "Thu 00:01");
    test::run(Lang::instance().set("bg"));
}

} // namespace
