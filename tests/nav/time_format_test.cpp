/*
 * Checks the texts for durations and arrival times, and the rule in TrafficAhead::due, with tables
 * of inputs and expected results. The functions that need to know what day it is take a clock, so
 * those tests hand them a FakeClock fixed to one moment in the Sofia zone. The results then depend
 * neither on the machine's time nor on its zone.
 */
#include "nav/time_format.h"
#include "nav/traffic_ahead.h"
#include "test_support.h"

#include "core/fake_clock.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;
using namespace std::chrono_literals;

namespace {

// The string must carry an offset or a Z: Qt reads an ISO time without one in the machine's own
// zone.
TimePoint at(const char *iso) { return fromDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)); }

// Seconds are cut off, not rounded, and a negative duration counts as zero. 90061 s is one day
// plus 3661 s, hence "1 д 01:01".
TEST(HoursMinutes, WritesHoursAndMinutesWithDaysAboveOne)
{
    const struct {
        int seconds;
        const char *text;
    } cases[] = {
        {-5, "00:00"}, {0, "00:00"}, {59, "00:00"}, {3661, "01:01"}, {86399, "23:59"}, {86400, "1 д 00:00"},
        {90061, "1 д 01:01"}, {3 * 86400 + 7200, "3 д 02:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hoursMinutes(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

// Local dates in Sofia; the clock stands on the given local time.
struct DayCase {
    const char *now;
    const char *t;
    int days;
    const char *offset;
};

// Dates are compared, not hours divided by 24: from 29 March 10:00 to 1 April 08:00 only 69 hours
// pass, yet that is 3 days. An earlier day gives a negative count but an empty text.
TEST(DayOffset, CountsCalendarDaysInTheClocksZone)
{
    const DayCase cases[] = {
        {"2025-01-15T10:00:00+02:00", "2025-01-15T23:59:00+02:00", 0, ""},
        {"2025-01-15T10:00:00+02:00", "2025-01-16T00:01:00+02:00", 1, "+1 ден"},
        {"2025-01-15T23:30:00+02:00", "2025-01-16T07:05:00+02:00", 1, "+1 ден"},
        {"2025-01-15T10:00:00+02:00", "2025-01-18T09:00:00+02:00", 3, "+3 дни"},
        {"2025-01-15T10:00:00+02:00", "2025-01-14T22:00:00+02:00", -1, ""},
        // Midnight in Sofia is still the day before in UTC.
        {"2025-01-15T10:00:00+02:00", "2025-01-15T23:30:00Z", 1, "+1 ден"},
        // 30 March has 23 hours (clocks go forward), 26 October 25 (clocks go back).
        {"2025-03-30T10:00:00+03:00", "2025-03-31T08:00:00+03:00", 1, "+1 ден"},
        {"2025-03-29T10:00:00+02:00", "2025-04-01T08:00:00+03:00", 3, "+3 дни"},
        {"2025-10-26T10:00:00+02:00", "2025-10-27T08:00:00+02:00", 1, "+1 ден"},
    };
    for (const auto &c : cases) {
        FakeClock clock(at(c.now), QTimeZone("Europe/Sofia"));
        EXPECT_EQ(daysFromToday(at(c.t), clock), c.days) << c.now << " → " << c.t;
        EXPECT_EQ(dayOffset(at(c.t), clock), QString::fromUtf8(c.offset)) << c.now << " → " << c.t;
    }
}

TEST(ClockWithDay, ShowsTheLocalTimeAndTheDayMark)
{
    FakeClock clock(at("2025-01-15T22:00:00+02:00"), QTimeZone("Europe/Sofia"));
    EXPECT_EQ(clockWithDay(at("2025-01-16T07:05:00+02:00"), clock), QString::fromUtf8("07:05 +1 ден"));
    EXPECT_EQ(clockWithDay(at("2025-01-15T23:59:00+02:00"), clock), "23:59");
    EXPECT_EQ(clockWithDay(at("2025-01-17T05:00:00Z"), clock), QString::fromUtf8("07:00 +2 дни"));
}

// Two ways to be due: 40 min with 75 km driven, or at least 300 s behind plan, which counts at 15
// min but not yet at 14. Behind means elapsed less planned: 1200 - 800 = 400 s.
TEST(TrafficAhead, IsDueAfterADistanceAndTimeOrWhenBehindPlan)
{
    const struct {
        Micros elapsed;
        double drivenM;
        double plannedS;
        bool due;
    } cases[] = {
        {40min, 75'000, 2400, true},
        {39min, 100'000, 2340, false},     // far, but not long enough, and on plan
        {40min, 74'999, 2400, false},
        {20min, 20'000, 800, true},        // 400 s behind
        {20min, 20'000, 901, false},       // 299 s behind
        {20min, 20'000, 900, true},        // exactly 5 min behind
        {14min, 10'000, 240, false},       // 600 s behind, but too early
        {15min, 10'000, 600, true},
        {Micros(20min) + 999ms, 20'000, 901, false}, // only whole seconds count
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrafficAhead::due(c.elapsed, c.drivenM, c.plannedS), c.due)
            << c.elapsed.count() / 1'000'000 << " s, " << c.drivenM << " m, " << c.plannedS << " s planned";
}

} // namespace
