/*
 * Drives ScreenCare on a fake clock and checks the pixel shift, the hot state, the dimming and the
 * stored switches. The fixture hands the object a battery reader that returns a member value, and
 * ticks() moves time on one timer period at a time. Timings are given in ticks of 30 s, so the
 * number of ticks run since start() decides which step of the shift cycle and which battery
 * reading a test sees.
 */
#include "ui/screen_care.h"

#include "test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Screen care on the fake clock with a scripted battery.
class ScreenCareTest : public ::testing::Test {
protected:
    ScreenCareTest()
    {
        // The reader looks at the member on each call, so a test scripts the next reading by
        // assigning battery between ticks.
        care.setBatteryReader([this]() -> QCoro::Task<std::optional<double>> {
            ++reads;
            co_return battery;
        });
    }

    // Runs `n` ticks of the timer and returns the shift after each.
    std::vector<QPointF> ticks(int n)
    {
        std::vector<QPointF> out;
        for (int i = 0; i < n; ++i) {
            // One period per pass, so the shift is sampled after every tick and not just after the
            // last.
            sandbox.clock.advance(ScreenCare::tickPeriod);
            out.push_back(care.shift());
        }
        return out;
    }

    // Declared before care, which takes pointers to its clock and prefs and so has to be destroyed
    // first.
    test::Sandbox sandbox;
    ScreenCare care{&sandbox.clock, sandbox.prefs.get()};
    std::optional<double> battery;
    int reads = 0;
};

} // namespace

TEST_F(ScreenCareTest, CoolAppMovesEveryFourthTickAroundTheCycle)
{
    test::run(care.load());
    care.start();
    // Attached after load(), whose own signal would otherwise be counted.
    QSignalSpy changed(&care, &ScreenCare::changed);
    const auto shifts = ticks(40);
    // The expected path: the nine-step cycle times 2 px, one step on every 4th tick.
    const std::vector<QPointF> cycle = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {-2, 2}, {-2, 0}, {-2, -2}, {0, -2}, {2, -2}};
    for (int i = 0; i < 40; ++i) {
        const int tick = i + 1;
        // Ticks 1 to 3 give index 0, tick 4 gives 1, and tick 36 gives 9 % 9 = 0, the start again.
        const QPointF want = cycle[(tick / 4) % 9];
        EXPECT_EQ(shifts[i], want) << "tick " << tick;
    }
    EXPECT_EQ(shifts[35], QPointF(0, 0)) << "back at the start after nine steps";
    EXPECT_FALSE(care.hot());
    EXPECT_EQ(changed.count(), 10) << "listeners hear only of the shift steps";
    EXPECT_EQ(reads, 10) << "battery read on ticks 1, 5, 9, ...";
}

TEST_F(ScreenCareTest, LongInFrontTurnsHotAndMovesThreePixelsEveryTick)
{
    test::run(care.load());
    care.start();
    ticks(239); // 119.5 min
    EXPECT_FALSE(care.hot());
    // Step 59 of the path, index 59 % 9 = 5, which is (-2, 0); tick 240 goes on to index 6 at the
    // wider scale.
    const QPointF before = care.shift();
    ticks(1); // 120 min
    EXPECT_TRUE(care.hot());
    EXPECT_NE(care.shift(), before);
    const QPointF firstHot = care.shift();
    // Every further tick is one step, scaled by 3.
    for (const QPointF &s : ticks(9)) {
        EXPECT_TRUE(std::abs(s.x()) == 3 || s.x() == 0) << s.x();
        EXPECT_TRUE(std::abs(s.y()) == 3 || s.y() == 0) << s.y();
    }
    EXPECT_EQ(care.shift(), firstHot) << "nine steps later the cycle is where it was";
    EXPECT_FALSE(care.dimmed()) << "no darkening with OLED off";
    // Dimming needs both hot and OLED, and the switch takes effect without waiting for a tick.
    care.setOled(true);
    EXPECT_TRUE(care.dimmed());
}

TEST_F(ScreenCareTest, ReturningToTheFrontEndsHotAtTheNextTick)
{
    test::run(care.load());
    care.start();
    // Far enough to reach the two-hour limit, with every tick on the way run by this one advance.
    sandbox.clock.advance(2h);
    ASSERT_TRUE(care.hot());
    care.foreground();
    EXPECT_TRUE(care.hot()) << "nothing changes before the tick";
    ticks(1);
    EXPECT_FALSE(care.hot());
}

TEST_F(ScreenCareTest, HotBatteryIsReadEveryFourthTick)
{
    test::run(care.load());
    care.start();
    battery = 41.0;
    ticks(1);
    EXPECT_TRUE(care.hot());
    ASSERT_TRUE(care.tempC().has_value());
    EXPECT_DOUBLE_EQ(*care.tempC(), 41.0);
    battery = 39.9;
    ticks(3);
    EXPECT_TRUE(care.hot()) << "the old reading holds until tick 5";
    // Battery readings fall on ticks 1, 5 and 9, so this is the first tick to see 39.9 and the
    // next four end on the one that sees the empty value.
    ticks(1);
    EXPECT_FALSE(care.hot());
    battery = std::nullopt;
    ticks(4);
    EXPECT_FALSE(care.tempC().has_value()) << "a failed reading counts as none";
    EXPECT_FALSE(care.hot());
}

TEST_F(ScreenCareTest, BatteryReaderThatThrowsCountsAsNoReading)
{
    care.setBatteryReader([]() -> QCoro::Task<std::optional<double>> {
        throw std::runtime_error("no channel");
        // Never reached, but the co_return makes the lambda a coroutine, so the exception surfaces
        // when the task is awaited and not from the call itself.
        co_return 50.0;
    });
    care.start();
    ticks(4);
    EXPECT_FALSE(care.tempC().has_value());
    EXPECT_EQ(care.shift(), QPointF(2, 0)) << "the tick goes on";
}

TEST_F(ScreenCareTest, ProtectionOffRestoresAtOnceAndResumesTheCycleLater)
{
    test::run(care.load());
    care.start();
    ticks(8);
    ASSERT_EQ(care.shift(), QPointF(2, 2));
    QSignalSpy changed(&care, &ScreenCare::changed);
    care.setProtect(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(care.shift(), QPointF(0, 0));
    ticks(8);
    EXPECT_EQ(care.shift(), QPointF(0, 0)) << "no shift while off";
    // Time in front keeps counting while protection is off, which is why switching it on again is
    // hot at once.
    sandbox.clock.advance(2h);
    EXPECT_FALSE(care.hot()) << "never hot while off";
    care.setProtect(true);
    EXPECT_TRUE(care.hot());
    // The cycle stood still at step 2 while off. When hot every tick is a step, so this one moves
    // to step 3, (0, 1) times 3 px.
    ticks(1);
    EXPECT_EQ(care.shift(), QPointF(0, 3)) << "step 3 of the cycle, at 3 px";
    EXPECT_EQ(sandbox.prefs->getBool("screen_protect"), true);
}

TEST_F(ScreenCareTest, LoadReadsSwitchesWithDefaults)
{
    QSignalSpy changed(&care, &ScreenCare::changed);
    test::run(care.load());
    EXPECT_FALSE(care.oled());
    EXPECT_TRUE(care.protect());
    EXPECT_EQ(changed.count(), 1) << "listeners are told in every case";

    sandbox.prefs->setBool("screen_oled", true);
    sandbox.prefs->setBool("screen_protect", false);
    // A second object on the same prefs shows that the values come from storage and not from the
    // first one's state.
    ScreenCare other(&sandbox.clock, sandbox.prefs.get());
    test::run(other.load());
    EXPECT_TRUE(other.oled());
    EXPECT_FALSE(other.protect());

    other.setOled(false);
    EXPECT_EQ(sandbox.prefs->getBool("screen_oled"), false);
}

TEST_F(ScreenCareTest, SecondStartOnlyRestartsTheCount)
{
    care.start();
    // Three ticks. The second start() clears the time in front but keeps the tick count, so one
    // more tick makes the fourth and shifts.
    sandbox.clock.advance(90s);
    care.start();
    EXPECT_EQ(sandbox.clock.pendingTimers(), 1);
    EXPECT_EQ(care.inFront(), 0us);
    ticks(1);
    EXPECT_EQ(care.shift(), QPointF(2, 0)) << "the 4th tick overall";
}
