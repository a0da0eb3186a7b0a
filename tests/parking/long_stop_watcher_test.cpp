/*
 * Tests the rules for long stops on the watcher alone, without timers, session or screen. Fixes go
 * in through onFix(), which tracks the current stay and moves a long one to the pending stops when
 * the truck leaves. due() then says which stop to ask about now, and later() and done() record the
 * answer. Time comes from a fake clock that the tests move by hand, so each limit can be checked
 * just before and right at its value. The last tests cover the stored JSON.
 */
#include "parking/long_stop.h"
#include "long_stop_kit.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::parking;
using namespace std::chrono_literals;
using namespace corvane::test::longstop;

namespace {



// A watcher on a fake clock that starts at 20:00 local time; fixes every 30 s while standing.
class Watcher : public ::testing::Test {
protected:
    Watcher()
        : clock(evening(), kZone)
    {
    }

    // Stands at `metresNorth` for `d`, one fix every 30 s (the first one now).
    void stand(std::chrono::seconds d, double metresNorth = 0, double speedKmh = 0)
    {
        // Unlike a plain loop up to `d`, a closing fix follows at the end, so the stay covers the
        // whole duration: 60 s gives fixes at 0, 30 and 60 s. Two calls in a row therefore send
        // two fixes at the same moment, which changes nothing.
        for (auto t = 0s; t < d; t += 30s) {
            watcher.onFix(speedKmh, north(metresNorth), kLng);
            clock.advance(30s);
        }
        watcher.onFix(speedKmh, north(metresNorth), kLng);
    }
    // Drives away to `metresNorth` with one fix at speed.
    void drive(double metresNorth, std::chrono::seconds d = 10min)
    {
        clock.advance(d);
        watcher.onFix(60, north(metresNorth), kLng);
    }
    std::string localNow() const { return clock.nowLocal().toString("dd.MM HH:mm").toStdString(); }

    FakeClock clock;
    LongStopWatcher watcher{clock};
};

TEST_F(Watcher, AStayOfEightHoursIsAskedAsTheCurrentStopFromItsFirstFix)
{
    watcher.onFix(0, north(0), kLng);
    stand(8h - 30s, 100); // within 250 m of the first fix; the still point moved 100 m
    // The clock stands at 7 h 59 min 30 s after the first fix. The next 30 s bring it to exactly 8
    // hours, which is already enough.
    EXPECT_EQ(watcher.due(false), std::nullopt) << localNow();
    clock.advance(30s);
    watcher.onFix(0, north(100), kLng);
    const auto stop = watcher.due(false);
    ASSERT_TRUE(stop) << localNow();
    EXPECT_TRUE(stop->current);
    EXPECT_EQ(stop->from.toString("dd.MM HH:mm"), "05.03 20:00");
    EXPECT_EQ(stop->to.toString("dd.MM HH:mm"), "06.03 04:00");
    EXPECT_EQ(stop->length(), 8h);
}

TEST_F(Watcher, AStayJustShortOfEightHoursIsNeverAsked)
{
    stand(7h + 59min);
    // The truck is seen elsewhere 8 h 9 min after its first fix, but a stay ends with its last fix
    // at the place, at 7 h 59 min. Counting the gap would wrongly make it a long stop.
    drive(5000);
    stand(20min, 5000);
    EXPECT_EQ(watcher.due(false), std::nullopt);
    EXPECT_TRUE(watcher.pending().empty());
}

TEST_F(Watcher, ALongStopLeftBehindIsAskedOnceTheTruckStandsStillLongEnough)
{
    stand(9h);
    drive(20'000);
    EXPECT_EQ(watcher.pending().size(), 1u);
    struct Case {
        bool navigating;
        // The time needed is 3 minutes, or 10 while navigating, and the exact value counts. Each
        // refused case stays 30 s below its limit.
        std::chrono::seconds still;
        bool asked;
    } cases[] = {{false, 150s, false}, {false, 180s, true}, {true, 570s, false}, {true, 600s, true}};
    for (const Case &c : cases) {
        clock.advance(1min);
        watcher.onFix(50, north(20'000), kLng); // moving: the still count restarts
        stand(c.still, 20'000);
        // Asking does not use the stop up: it is returned in the second case and again in the
        // fourth, until it is answered or expires.
        const auto stop = watcher.due(c.navigating);
        ASSERT_EQ(bool(stop), c.asked) << c.navigating << " " << c.still.count();
        if (stop) {
            EXPECT_FALSE(stop->current);
            EXPECT_EQ(stop->length(), 9h);
            EXPECT_DOUBLE_EQ(stop->lat, kLat);
        }
    }
    // Forty-eight hours after the last fix there, the stop is dropped.
    drive(40'000, 48h);
    stand(5min, 40'000);
    EXPECT_EQ(watcher.due(false), std::nullopt);
    EXPECT_TRUE(watcher.pending().empty());
}

TEST_F(Watcher, CreepingSlowlyCountsAsStandingStill)
{
    stand(9h);
    drive(20'000);
    struct Fix {
        double metres;
        double kmh;
    };
    // Creeping at 5 km/h within 150 m for 3 minutes keeps the still count.
    for (Fix f : {Fix{20'000, 0}, Fix{20'040, 5}, Fix{20'080, 5}, Fix{20'120, 4}, Fix{20'140, 5}, Fix{20'100, 0},
                  Fix{20'100, 0}}) {
        watcher.onFix(f.kmh, north(f.metres), kLng);
        clock.advance(30s);
    }
    // Seven fixes 30 s apart put the clock 210 s past the first still one, and the farthest lies
    // 140 m from it. 5 km/h still counts as standing; the 6 km/h below does not.
    EXPECT_TRUE(watcher.due(false));
    // One faster fix starts the count again.
    watcher.onFix(6, north(20'100), kLng);
    clock.advance(30s);
    watcher.onFix(0, north(20'100), kLng);
    // No fix arrives during this wait. The still time is measured against the clock, so 150 s is
    // too short and 30 s more reach the 180 s.
    clock.advance(150s);
    EXPECT_FALSE(watcher.due(false));
    clock.advance(30s);
    EXPECT_TRUE(watcher.due(false));
    // So does a still fix more than 150 m away.
    watcher.onFix(0, north(20'300), kLng);
    clock.advance(170s);
    EXPECT_FALSE(watcher.due(false));
}

TEST_F(Watcher, LaterWaitsTwoHoursAndAsksTheSameStopAgain)
{
    stand(9h);
    const auto first = watcher.due(false);
    ASSERT_TRUE(first);
    watcher.later();
    stand(2h - 1min);
    EXPECT_EQ(watcher.due(false), std::nullopt);
    // Brings the wait to exactly two hours after later(), and that moment already counts.
    stand(1min);
    const auto again = watcher.due(false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->from, first->from);
}

TEST_F(Watcher, AnsweredPlacesStayQuietForEverOrThirtyDays)
{
    struct Case {
        const char *name;
        bool always;
        std::chrono::hours after;
        bool askedAgain;
    } cases[] = {
        {"for ever, a year later", true, 24h * 365, false},
        {"sent, 29 days later", false, 24h * 29, false},
        {"sent, 31 days later", false, 24h * 31, true},
    };
    for (const Case &c : cases) {
        // Each case has its own watcher, so the quiet places of one do not affect the next. The
        // clock is shared and only moves on.
        LongStopWatcher w(clock);
        auto standHere = [&](double metres, std::chrono::hours h) {
            for (auto t = 0min; t <= h; t += 30min) {
                w.onFix(0, north(metres), kLng);
                // The last round advances by nothing, so the clock ends at the last fix: 9 hours
                // give 19 fixes and exactly 9 hours.
                clock.advance(t == std::chrono::duration_cast<std::chrono::minutes>(h) ? 0min : 30min);
            }
        };
        standHere(0, 9h);
        const auto stop = w.due(false);
        ASSERT_TRUE(stop) << c.name;
        w.done(*stop, c.always);
        EXPECT_EQ(w.due(false), std::nullopt) << c.name; // the current stay is answered
        // A fix far away ends the answered stay, so that the return below begins a new one.
        w.onFix(60, north(50'000), kLng);
        clock.advance(c.after);
        // 280 m is beyond the 250 m of one stay but still inside the quiet area around the answer.
        // When due() is asked, 29 days and 9 hours have passed in the second case, still short of
        // thirty days.
        standHere(280, 9h); // a new stay 280 m from the answered place
        EXPECT_EQ(bool(w.due(false)), c.askedAgain) << c.name;
    }
}

TEST_F(Watcher, KeepsThreePendingStopsAndTwoHundredQuietPlaces)
{
    for (int i = 0; i < 4; ++i) {
        stand(9h, i * 10'000);
        drive((i + 1) * 10'000);
    }
    ASSERT_EQ(watcher.pending().size(), 3u);
    // The stop at 0 m was dropped by the limit of three and not by its age: only about 28 hours
    // have passed since its last fix, and stops expire after 48.
    EXPECT_DOUBLE_EQ(watcher.pending().front().lat, north(10'000)); // the first one left
    EXPECT_DOUBLE_EQ(watcher.pending().back().lat, north(30'000));

    for (int i = 0; i < 201; ++i)
        watcher.done(LongStop{kLat + i, kLng, {}, {}, false}, true);
    ASSERT_EQ(watcher.quiet().size(), 200u);
    EXPECT_DOUBLE_EQ(watcher.quiet().front().lat, kLat + 1);
}

TEST_F(Watcher, StoredFormKeepsItsKeyOrderAndReadsBack)
{
    stand(9h);
    clock.advance(30min);
    watcher.onFix(60, 42.6, 23.25);
    // This stop is not among the pending ones, so only the quiet list grows and the pending stop
    // remains.
    watcher.done(LongStop{1.5, 2, clock.nowLocal(), clock.nowLocal(), false}, true);
    watcher.later();
    // Compared as text, because comparing parsed values need not notice a change in the order of
    // the keys. The snooze is two hours after 05:30.
    EXPECT_EQ(json::dump(watcher.toJson()),
              R"({"anchor":{"lat":42.6,"lng":23.25,"since":"2026-03-06T05:30:00.000",)"
              R"("last":"2026-03-06T05:30:00.000","answered":false},)"
              R"("pending":[{"lat":42.5,"lng":23.25,"from":"2026-03-05T20:00:00.000","to":"2026-03-06T05:00:00.000"}],)"
              R"("quiet":[{"lat":1.5,"lng":2,"at":"2026-03-06T05:30:00.000","always":true}],)"
              R"("snooze":"2026-03-06T07:30:00.000","off":false})");

    LongStopWatcher back(clock);
    back.load(watcher.toJson());
    EXPECT_EQ(back.toJson(), watcher.toJson());
    // `current` is not part of the stored form, so a stop that is read back is one left behind.
    EXPECT_EQ(back.pending().front().current, false);
}

TEST_F(Watcher, AMalformedMemberEndsTheReadingKeepingWhatCameBefore)
{
    const Json good = Json::parse(R"({"anchor":{"lat":1,"lng":2,"since":"2026-03-05T10:00:00","last":"2026-03-05T11:00:00",
        "answered":true},"pending":[{"lat":1,"lng":2,"from":"2026-03-05T10:00:00","to":"2026-03-05T19:00:00"}],
        "quiet":[{"lat":1,"lng":2,"at":"2026-03-05T10:00:00","always":1}],"snooze":"2026-03-05T21:00:00","off":true})");
    LongStopWatcher w(clock);
    w.load(good);
    ASSERT_TRUE(w.anchor());
    EXPECT_TRUE(w.anchor()->answered);
    EXPECT_EQ(w.pending().size(), 1u);
    ASSERT_EQ(w.quiet().size(), 1u);
    EXPECT_FALSE(w.quiet().front().always); // true only for JSON true
    EXPECT_TRUE(w.snooze());
    EXPECT_TRUE(w.off());

    struct Case {
        const char *name;
        const char *json;
        bool anchor;
        std::size_t pending;
        std::size_t quiet;
        bool off;
    } cases[] = {
        {"bad pending time", R"({"anchor":null,"pending":[{"lat":1,"lng":2,"from":"x","to":"y"}],"quiet":[],"off":false})",
         false, 0, 1, true},
        {"quiet not a list", R"({"anchor":null,"pending":[],"quiet":5,"off":false})", false, 0, 0, true},
        {"snooze not a time", R"({"anchor":null,"pending":[],"quiet":[],"snooze":"soon","off":false})", false, 0, 0,
         false},
        {"anchor not an object", R"({"anchor":"here","pending":[],"quiet":[],"off":false})", false, 0, 0, false},
    };
    for (const Case &c : cases) {
        LongStopWatcher r(clock);
        r.load(good);
        // The second load goes over the good state, so what is left of the first shows where the
        // reading ended. With the bad pending time the anchor and the pending list are already
        // cleared, while the quiet place and `off` are still the old ones. A bad snooze or anchor
        // does not end the reading: `off` is false there, read from the new JSON.
        r.load(Json::parse(c.json));
        EXPECT_EQ(bool(r.anchor()), c.anchor) << c.name;
        EXPECT_EQ(r.pending().size(), c.pending) << c.name;
        EXPECT_EQ(r.quiet().size(), c.quiet) << c.name;
        EXPECT_EQ(r.off(), c.off) << c.name;
    }
}

} // namespace
