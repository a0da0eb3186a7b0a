/*
 * Checks the fake clock that lets time-dependent code run in tests without waiting, along with the
 * pauses and date conversions built on clocks. Time moves only when a test asks: advance() runs
 * the timers due on the way, in order of their due times, and resumes sleeping coroutines before
 * it returns. Wall time and monotonic time are kept apart, so setNow() shifts the first while
 * timers follow the second. The midnight tests cover the one service that has to reconcile the
 * two.
 */
#include "core/fake_clock.h"
#include "core/iso_time.h"
#include "core/pause.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

TEST(FakeClock, PeriodicTimerFiresSixTimesInAMinuteWithoutWaiting)
{
    FakeClock clock;
    std::unique_ptr<Timer> timer(clock.createTimer());
    int fired = 0;
    QObject::connect(timer.get(), &Timer::timeout, [&] { ++fired; });
    timer->start(10s);

    QElapsedTimer real;
    real.start();
    clock.advance(60s);
    // The timer due exactly at the end of the advance fires too: 10, 20, ... 60 seconds make six.
    EXPECT_EQ(fired, 6);
    EXPECT_LT(real.elapsed(), 1000);
    // A new FakeClock starts at the same instant as this one did, so it serves as the origin.
    EXPECT_EQ(clock.now() - FakeClock().now(), Micros(60s));
}

TEST(FakeClock, FiresInTimeOrderIncludingTimersStartedByCallbacks)
{
    FakeClock clock;
    const TimePoint t0 = clock.now();
    std::vector<std::pair<std::string, Micros>> log;
    QObject owner;
    // "c" is registered first but due last. "b" is created at 10 s and due at 15 s, so advance()
    // has to look for the next due timer again after each callback instead of working from a list
    // made at the start. Each callback also sees its own due time as now, not the 40 s the advance
    // ends at.
    clock.singleShot(30s, &owner, [&] { log.push_back({"c", clock.now() - t0}); });
    clock.singleShot(10s, &owner, [&] {
        log.push_back({"a", clock.now() - t0});
        // Started from inside a callback, due before "c".
        clock.singleShot(5s, &owner, [&] { log.push_back({"b", clock.now() - t0}); });
    });
    clock.advance(40s);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], (std::pair<std::string, Micros>{"a", 10s}));
    EXPECT_EQ(log[1], (std::pair<std::string, Micros>{"b", 15s}));
    EXPECT_EQ(log[2], (std::pair<std::string, Micros>{"c", 30s}));
}

TEST(FakeClock, StoppedRestartedAndDeletedTimers)
{
    FakeClock clock;
    int a = 0, b = 0;
    std::unique_ptr<Timer> ta(clock.createTimer());
    QObject::connect(ta.get(), &Timer::timeout, [&] { ++a; });
    ta->setSingleShot(true);
    ta->start(10s);
    clock.advance(9s);
    // Restarted at 9 s, the timer is due at 19 s: nothing happens at 18 s, and one more second
    // fires it.
    ta->start(10s); // restart pushes the deadline out
    clock.advance(9s);
    EXPECT_EQ(a, 0);
    clock.advance(1s);
    EXPECT_EQ(a, 1);
    EXPECT_FALSE(ta->isActive());

    auto *tb = clock.createTimer();
    QObject::connect(tb, &Timer::timeout, [&] { ++b; });
    tb->start(1s);
    delete tb;
    clock.advance(5s);
    EXPECT_EQ(b, 0);
    // Deleting a running timer also takes it off the clock's list, so a later advance cannot reach
    // a dead object.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(FakeClock, SingleShotIsDroppedWhenItsContextIsGone)
{
    FakeClock clock;
    int fired = 0;
    auto *context = new QObject;
    clock.singleShot(1s, context, [&] { ++fired; });
    // The context's life bounds the callback's: once it is deleted, the shot no longer fires.
    delete context;
    clock.advance(2s);
    EXPECT_EQ(fired, 0);
}

namespace {
// Runs up to its first sleep as soon as it is called. The clock and the steps are held by
// reference and must outlive the coroutine.
QCoro::Task<int> sleepThenReturn(Clock &clock, std::vector<int> &steps)
{
    steps.push_back(1);
    co_await clock.sleep(5s);
    steps.push_back(2);
    co_await clock.sleep(5s);
    steps.push_back(3);
    co_return 42;
}
} // namespace

TEST(FakeClock, AwaitedSleepResumesWithinAdvance)
{
    FakeClock clock;
    std::vector<int> steps;
    auto task = sleepThenReturn(clock, steps);
    EXPECT_EQ(steps, (std::vector<int>{1}));
    clock.advance(4s);
    EXPECT_EQ(steps, (std::vector<int>{1}));
    // The first sleep ends at exactly 5 s, and the second is counted from there, ending at 10 s.
    // Each step is visible as soon as advance() returns, with no event loop run in between.
    clock.advance(1s);
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    clock.advance(5s);
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(task.isReady());
}

namespace {
QCoro::Task<void> pauseInto(Clock &clock, QObject *owner, std::optional<bool> &outcome)
{
    // The outcome stays unset while the pause lasts, then holds true if it ran its full time or
    // false if the owner went first.
    outcome = co_await pauseFor(clock, 5s, owner);
}
} // namespace

// A coroutine pausing on behalf of an object is resumed, never left waiting for good, when that
// object goes before the pause ends.
TEST(FakeClock, APauseEndsInTimeOrAtOnceWhenItsOwnerGoes)
{
    FakeClock clock;
    auto owner = std::make_unique<QObject>();
    std::optional<bool> inTime, ownerGone;
    auto a = pauseInto(clock, owner.get(), inTime);
    clock.advance(5s);
    EXPECT_EQ(inTime, true);
    EXPECT_TRUE(a.isReady());

    auto b = pauseInto(clock, owner.get(), ownerGone);
    clock.advance(1s);
    // Tests that there is no outcome yet, not that the outcome is false.
    EXPECT_FALSE(ownerGone);
    owner.reset();
    // No advance comes between the owner's end and this check: the pause ends during the
    // destruction itself, and its timer goes with it.
    EXPECT_EQ(ownerGone, false);
    EXPECT_TRUE(b.isReady());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(Clock, DateTimeConversionsKeepMilliseconds)
{
    // The instant carries 123456 microseconds past the second; the conversions keep the 123
    // milliseconds and drop the rest. Sofia is two hours ahead of UTC on this date, hence 10:30.
    FakeClock clock(TimePoint(Micros(1'741'768'200'123'456)), QTimeZone("Europe/Sofia"));
    EXPECT_EQ(iso::writeUtc(clock.nowUtc()), "2025-03-12T08:30:00.123Z");
    EXPECT_EQ(iso::writeUtc(clock.now()), "2025-03-12T08:30:00.123Z");
    EXPECT_EQ(clock.nowLocal().toString("HH:mm"), "10:30");
}

TEST(FakeClock, AWallClockStepMovesNeitherTheMonotonicClockNorTheTimers)
{
    FakeClock clock;
    const TimePoint wall0 = clock.now();
    const Micros mono0 = clock.monotonic();
    QObject owner;
    std::vector<Micros> fired;
    clock.every(300s, &owner, [&] { fired.push_back(clock.monotonic() - mono0); });

    clock.advance(100s);
    // The wall clock goes back an hour with the timer 200 s from firing. The timer still fires at
    // 300 s and 600 s of monotonic time, while wall time ends at 600 s less the hour.
    clock.setNow(clock.now() - 1h);
    EXPECT_EQ(clock.monotonic() - mono0, Micros(100s));
    clock.advance(500s);
    EXPECT_EQ(fired, (std::vector<Micros>{300s, 600s}));
    EXPECT_EQ(clock.now() - wall0, Micros(600s - 1h));

    clock.setNow(clock.now() + 2h);
    // Two hours forward on the wall make nothing due: the next shot stays at 900 s of monotonic
    // time, where advanceToNext() goes. The two steps leave wall time one hour ahead.
    clock.runDue();
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(clock.monotonic() - mono0, Micros(600s));
    EXPECT_TRUE(clock.advanceToNext());
    EXPECT_EQ(fired.back(), Micros(900s));
    EXPECT_EQ(clock.now() - wall0, Micros(900s + 1h));
}

TEST(FakeClock, EveryMidnightCallsAsEachLocalDayBeginsAlsoWhenTheClocksChange)
{
    // From noon before the night to noon two days on; the days between last 23, 24 or 25 hours,
    // and where the clocks skip midnight the day begins at 01:00.
    struct Case {
        const char *zone;
        QDate day; // the first day that begins
        QStringList begins;
    };
    // Sofia's clocks go back on 26 October and forward on 30 March, so noon to noon two days on
    // spans 49 and 47 hours; a timer repeating every 24 hours would miss the second midnight by an
    // hour.
    const Case cases[] = {
        {"Europe/Sofia", QDate(2025, 1, 15), {"2025-01-15 00:00:00.000", "2025-01-16 00:00:00.000"}},
        {"Europe/Sofia", QDate(2025, 10, 26), {"2025-10-26 00:00:00.000", "2025-10-27 00:00:00.000"}},
        {"Europe/Sofia", QDate(2025, 3, 30), {"2025-03-30 00:00:00.000", "2025-03-31 00:00:00.000"}},
        {"UTC", QDate(2025, 10, 26), {"2025-10-26 00:00:00.000", "2025-10-27 00:00:00.000"}},
        {"America/Santiago", QDate(2025, 9, 7), {"2025-09-07 01:00:00.000", "2025-09-08 00:00:00.000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString());
        const QTimeZone zone(c.zone);
        FakeClock clock(fromDateTime(QDateTime(c.day.addDays(-1), QTime(12, 0), zone)), zone);
        QObject owner;
        QStringList begins;
        clock.everyMidnight(&owner, [&] { begins << clock.nowLocal().toString("yyyy-MM-dd HH:mm:ss.zzz"); });
        // The span is the difference between two instants, so it already includes the hour gained
        // or lost.
        clock.advance(fromDateTime(QDateTime(c.day.addDays(1), QTime(12, 0), zone)) - clock.now());
        EXPECT_EQ(begins, c.begins);
    }
}

TEST(FakeClock, EveryMidnightCatchesUpWithAWallClockSetWithinTheHour)
{
    FakeClock clock(fromDateTime(QDateTime(QDate(2025, 1, 15), QTime(12, 0), QTimeZone::utc())));
    auto owner = std::make_unique<QObject>();
    int days = 0;
    clock.everyMidnight(owner.get(), [&] { ++days; });
    clock.setNow(clock.now() + 24h); // the next noon, the timers not moved (a machine that slept)
    clock.advance(59min);
    EXPECT_EQ(days, 0);
    // The missed midnight is noticed an hour after the timers were set, not at the step itself,
    // and is reported once.
    clock.advance(1min);
    EXPECT_EQ(days, 1);
    clock.setNow(clock.now() - 2h); // back within the day: no new day
    // Wall time goes from 13:00 to 11:00 and back to 13:00 on the same date, so the day already
    // reported is not reported again.
    clock.advance(2h);
    EXPECT_EQ(days, 1);
    owner.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
}
