/*
 * Checks how Glide predicts a vehicle's position and heading between location fixes. Each call to
 * fix() updates the last position, speed, heading, turn rate and usual interval, and at()
 * extrapolates from these for a given time without needing a new fix. The tests feed short series
 * of fixes with made-up times, so no clock is involved, and compare the predicted pose or the
 * stored values with hand-worked numbers.
 */
#include "location/distance.h"
#include "nav/glide.h"
#include "nav_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace corvane;
using namespace corvane::nav;
using namespace std::chrono_literals;

namespace {

const TimePoint kT0 = TimePoint(std::chrono::seconds(1'736'000'000));
const Point kStart{45.0, 10.0};

double metresFrom(const Point &a, const Point &b) { return corvane::distanceM(a.lat, a.lng, b.lat, b.lng); }

TEST(Glide, KnowsNothingBeforeTheFirstFix)
{
    Glide g;
    EXPECT_FALSE(g.at(kT0));
}

TEST(Glide, RunsAheadAlongTheHeadingUpToItsHorizon)
{
    Glide g;
    g.fix(kStart, kT0, 90.0, 20.0);
    // At 20 m/s the distance grows to 60 m after 3 s and then stays there, so a lost signal does
    // not send the vehicle on without end. A time before the fix gives the fix itself, not a point
    // behind it.
    const struct {
        Millis after;
        double metres;
    } cases[] = {{0ms, 0}, {500ms, 10}, {1s, 20}, {2s, 40}, {3s, 60}, {5s, 60}, {60s, 60}, {-1s, 0}};
    for (const auto &c : cases) {
        const auto pose = g.at(kT0 + c.after);
        ASSERT_TRUE(pose);
        EXPECT_NEAR(metresFrom(kStart, pose->point), c.metres, 0.3) << c.after.count() << " ms";
        EXPECT_NEAR(pose->point.lat, kStart.lat, 1e-6); // due east
        EXPECT_DOUBLE_EQ(pose->heading, 90);
    }
}

TEST(Glide, StandsStillBelowWalkingPaceWithTheLastMovingHeading)
{
    Glide g;
    g.fix(kStart, kT0, 45.0, 15.0);
    const Point stop = streams::offset(kStart, 10, 10);
    g.fix(stop, kT0 + 1s, 200.0, 1.0); // the heading of a standing vehicle is noise
    const auto pose = g.at(kT0 + 3s);
    ASSERT_TRUE(pose);
    // At 1 m/s the position is not extrapolated, even two seconds later, and the 200° reported
    // with that fix does not replace the 45° from the last moving one.
    EXPECT_EQ(pose->point, stop);
    EXPECT_DOUBLE_EQ(pose->heading, 45);
}

TEST(Glide, IgnoresAFixThatFollowsWithin50Milliseconds)
{
    Glide g;
    g.fix(kStart, kT0, 90.0, 20.0);
    // The second fix differs in position, heading and speed, so the checks show that it is dropped
    // whole. Taking it in would mean dividing the heading change by just 0.03 s.
    g.fix(streams::offset(kStart, 0, 30), kT0 + 30ms, 0.0, 5.0);
    EXPECT_EQ(g.position, kStart);
    EXPECT_EQ(g.recordedAt, kT0);
    EXPECT_EQ(g.speed, 20);
    EXPECT_EQ(g.heading, 90);
    EXPECT_EQ(g.interval, 1);
}

TEST(Glide, TurnRateComesFromTheHeadingChangeBetweenMovingFixes)
{
    // The change is taken the short way round and divided by the time: 355° to 5° is +10°, and 5°
    // to 355° in 2 s is -5° per second. Rates are limited to 15 either way. Exactly 180° counts as
    // -180°, hence -15. Both fixes must be moving and have a usable gap; otherwise the rate
    // becomes 0.
    const struct {
        const char *name;
        double speedBefore;
        double headingBefore;
        std::optional<double> heading;
        double speed;
        Millis dt;
        double turnRate;
    } cases[] = {
        {"steady turn", 20, 10, 20.0, 20, 1s, 10},
        {"across north", 20, 355, 5.0, 20, 1s, 10},
        {"across north the other way", 20, 5, 355.0, 20, 2s, -5},
        {"a U-turn is clamped", 20, 0, 170.0, 20, 1s, 15},
        {"half a turn counts as turning left", 20, 0, 180.0, 20, 1s, -15},
        {"no heading", 20, 0, std::nullopt, 20, 1s, 0},
        {"stopping", 20, 0, 30.0, 1, 1s, 0},
        {"starting", 1, 0, 30.0, 20, 1s, 0},
        {"after a long gap", 20, 0, 30.0, 20, 16s, 0},
    };
    for (const auto &c : cases) {
        Glide g;
        g.fix(kStart, kT0, c.headingBefore, c.speedBefore);
        // A leftover value shows that the rate is replaced outright, neither kept nor blended with
        // the old one.
        g.turnRate = 7; // whatever came before
        g.fix(kStart, kT0 + c.dt, c.heading, c.speed);
        EXPECT_NEAR(g.turnRate, c.turnRate, 1e-9) << c.name;
    }
}

TEST(Glide, IntervalFollowsTheFixesSmoothly)
{
    Glide g;
    g.fix(kStart, kT0, 0.0, 20.0);
    g.fix(kStart, kT0 + 3s, 0.0, 20.0);
    // Each gap moves the estimate by 30% of the difference, starting from 1 s: 3 s gives 1.6. The
    // next gap of 60 s counts as 15, which gives 5.62.
    EXPECT_NEAR(g.interval, 1 + (3 - 1) * 0.3, 1e-12);
    g.fix(kStart, kT0 + 63s, 0.0, 20.0); // clamped to 15 s
    EXPECT_NEAR(g.interval, 1.6 + (15 - 1.6) * 0.3, 1e-12);
}

// Fixes every second at 20 m/s, each 10° to the right of the one before: the predicted heading
// bends by 10 × 4 × (1 − e^(−T/4)) degrees within T seconds.
TEST(Glide, ATurnFadesWithATimeConstantOfFourSeconds)
{
    Glide g;
    Point p = kStart;
    double heading = 0;
    TimePoint t = kT0;
    for (int i = 0; i < 6; ++i) {
        g.fix(p, t, heading, 20.0);
        p = streams::offset(p, 20 * std::sin(heading * std::numbers::pi / 180), 20 * std::cos(heading * std::numbers::pi / 180));
        heading += 10;
        t += 1s;
    }
    // The loop steps time and heading once more after its sixth fix, so both are taken back by one
    // step: the last fix was 5 s in, at 50°.
    const TimePoint last = t - 1s;
    const double lastHeading = heading - 10;
    EXPECT_NEAR(g.turnRate, 10, 1e-9);
    EXPECT_NEAR(g.interval, 1, 1e-12);
    for (double T : {0.25, 1.0, 2.0, 2.9, 3.0}) {
        // Rounding to whole microseconds keeps a product such as 2.9 × 10⁶ from being cut one
        // short. At 3 s the bend is about 21.1°, not the 30° of an unfading turn.
        const auto pose = g.at(last + Micros(std::llround(T * 1e6)));
        ASSERT_TRUE(pose);
        EXPECT_NEAR(pose->heading, lastHeading + 10 * 4 * (1 - std::exp(-T / 4)), 0.01) << T << " s";
    }
    // Beyond the horizon of 3 s the prediction stands.
    EXPECT_EQ(g.at(last + 3s)->point, g.at(last + 10s)->point);
    // The path curves right but keeps the speed: 60 m of arc in 3 s.
    const auto end = g.at(last + 3s);
    // A bend of some 21° shortens the straight line between the ends by well under a metre, so a
    // chord from 59 to 60 m shows both the curve and the unchanged speed.
    const double chord = metresFrom(g.position.value(), end->point);
    EXPECT_LT(chord, 60);
    EXPECT_GT(chord, 59);
}

} // namespace
