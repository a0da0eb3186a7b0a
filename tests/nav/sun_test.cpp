#include "nav/sun.h"

#include "core/fake_clock.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;
using namespace std::chrono;

namespace {

TimePoint utc(int y, unsigned m, unsigned d, int h, int min = 0)
{
    return TimePoint(sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min));
}

constexpr Point kSofia{42.6977, 23.3219};

} // namespace

TEST(Sun, ElevationAgreesWithKnownPositions)
{
    struct Case {
        TimePoint time;
        double lat, lng;
        double elevation;
    };
    const Case cases[] = {
        {utc(2024, 6, 21, 12), 0, 0, 66.56},           // June solstice noon on the equator: 90 − 23.44
        {utc(2024, 12, 21, 17), kSofia.lat, kSofia.lng, -21.8}, // a winter evening in Sofia
    };
    for (const Case &c : cases)
        EXPECT_NEAR(sunElevation(c.time, c.lat, c.lng), c.elevation, 0.3);
}

// Night begins 3 degrees below the horizon: found on a Sofia evening by halving the time.
TEST(Sun, NightStartsThreeDegreesBelowTheHorizon)
{
    auto when = [](double elevation) {
        TimePoint lo = utc(2024, 12, 21, 14), hi = utc(2024, 12, 21, 17); // falling through the range
        while (hi - lo > seconds(1)) {
            const TimePoint mid = lo + (hi - lo) / 2;
            (sunElevation(mid, kSofia.lat, kSofia.lng) > elevation ? lo : hi) = mid;
        }
        return lo;
    };
    EXPECT_FALSE(isNight(when(-2), kSofia.lat, kSofia.lng));
    EXPECT_TRUE(isNight(when(-4), kSofia.lat, kSofia.lng));
}

TEST(Sun, WithoutAFixNightRunsFrom19To0659LocalTime)
{
    FakeClock clock(utc(2024, 6, 21, 0), QTimeZone("Europe/Sofia")); // UTC+3 in summer
    struct Case {
        int utcHour, utcMinute;
        bool night;
    };
    const Case cases[] = {{3, 59, true}, {4, 0, false}, {15, 59, false}, {16, 0, true}, {21, 0, true}};
    for (const Case &c : cases) {
        clock.setNow(utc(2024, 6, 21, c.utcHour, c.utcMinute));
        EXPECT_EQ(isNightNow(std::nullopt, clock), c.night) << c.utcHour << ":" << c.utcMinute;
    }
    // With a fix the sun decides.
    clock.setNow(utc(2024, 6, 21, 12));
    EXPECT_FALSE(isNightNow(kSofia, clock));
    clock.setNow(utc(2024, 6, 21, 22));
    EXPECT_TRUE(isNightNow(kSofia, clock));
}
