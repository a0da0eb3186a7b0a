#include "platform/sleep_watch.h"

#include "core/fake_clock.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Sunday 2025-03-09 22:32 in Sofia (20:32 UTC), where a driver closes the laptop for the night.
FakeClock sundayEvening()
{
    return FakeClock(fromDateTime(test::utc(2025, 3, 9, 20, 32)), QTimeZone("Europe/Sofia"));
}

} // namespace

// A suspended machine stops the monotonic clock and not the wall clock: on the fake clock the wall
// clock is set ahead (setNow) while the monotonic one moves only by the seconds around the sleep.
TEST(SleepWatch, TheWallClockGainingMoreThanAMinuteBetweenTwoLooksIsASleep)
{
    struct Case {
        const char *what;
        Micros wallJump;  // the wall clock set ahead by this, monotonic time standing still
        Micros monotonic; // then both move by this
        bool woke;
    };
    const Case cases[] = {
        {"a night: 9 h asleep, 15 s around it", 9h, 15s, true},
        {"a weekend: 73 h", 73h, 15s, true},
        {"a minute and a microsecond", 60s + 1us, 5s, true},
        {"exactly a minute", 60s, 5s, false},
        {"59 s", 59s, 15s, false},
        {"awake across midnight: both clocks move together", 0s, 2h, false},
        {"the wall clock set back 2 h", -2h, 15s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock = sundayEvening();
        SleepWatch watch(clock);
        QList<TimePoint> woke;
        QObject::connect(&watch, &SleepWatch::woke, [&](TimePoint lastLook) { woke << lastLook; });
        clock.advance(12s); // looks at 5 and 10 s
        const TimePoint lastLook = watch.lastLook();
        EXPECT_EQ(lastLook, clock.now() - 2s);

        clock.setNow(clock.now() + c.wallJump);
        clock.advance(c.monotonic);
        if (c.woke)
            EXPECT_EQ(woke, QList<TimePoint>{lastLook}) << "once, from the last look before the sleep";
        else
            EXPECT_TRUE(woke.isEmpty());
        // The next looks measure from the one that noticed it: a sleep is told once.
        woke.clear();
        clock.advance(1min);
        EXPECT_TRUE(woke.isEmpty());
    }
}

// Looks come every few seconds of monotonic time, so a machine that wakes is noticed within one
// period of it.
TEST(SleepWatch, AWakeIsNoticedAtTheFirstLookAfterIt)
{
    FakeClock clock = sundayEvening();
    SleepWatch watch(clock);
    int woke = 0;
    QObject::connect(&watch, &SleepWatch::woke, [&] { ++woke; });
    clock.advance(SleepWatch::kLookPeriod - 1s);
    clock.setNow(clock.now() + 9h);
    clock.advance(999ms);
    EXPECT_EQ(woke, 0);
    clock.advance(1ms);
    EXPECT_EQ(woke, 1);
}
