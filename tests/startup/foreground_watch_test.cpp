/*
 * Checks how ForegroundWatch turns lifecycle states into time away and acts on it. Hidden or
 * paused starts the count, inactive does not, and resumed ends it: more than 72 h away locks the
 * session, more than 1 h runs the release check. The tests move the lifecycle and the clock by
 * hand and read the effects from the session, the notifier, screen care and three counters. A
 * sleep of the machine is played by setting the wall clock ahead and passing the last look before
 * it to the lifecycle.
 */
#include "startup/foreground_watch.h"

#include "api/session_test_kit.h"
#include "fake_app_lifecycle.h"
#include "fake_notification_port.h"
#include "ui/notifier.h"
#include "ui/screen_care.h"

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// A ready session, screen care, the notifier and a release check that counts, all watched on
// the fake clock through a lifecycle moved by hand.
class ForegroundWatchTest : public test::SessionFixture {
protected:
    void SetUp() override
    {
        // The session is made ready first, because Services takes session.get() as it stands at
        // this moment.
        startReady();
        watch = std::make_unique<ForegroundWatch>(
            lifecycle, sandbox.clock,
            ForegroundWatch::Services{session.get(), &care, &notifier, [this] { ++checks; },
                                      [this] { ++mapResumes; }, [this] { ++usageFlushes; }});
    }

    // Leaves with `states`, stays away for `away`, then comes back.
    void awayFor(QList<AppState> states, Micros away)
    {
        // No time passes between these states, so together they are one leaving and `away` is the
        // whole absence.
        for (AppState s : states)
            lifecycle.setState(s);
        sandbox.clock.advance(away);
        lifecycle.setState(AppState::resumed);
    }

    fakes::FakeAppLifecycle lifecycle{AppState::resumed};
    ScreenCare care{&sandbox.clock, sandbox.prefs.get()};
    test::FakeNotificationPort port;
    Notifier notifier{port};
    int checks = 0;
    int mapResumes = 0;
    int usageFlushes = 0;
    // Declared last and so destroyed first, before the lifecycle and the services it points to.
    std::unique_ptr<ForegroundWatch> watch;
};

} // namespace

TEST_F(ForegroundWatchTest, TimeAwayDecidesLockAndReleaseCheck)
{
    struct Case {
        const char *what;
        QList<AppState> leaving;
        Micros away;
        bool locked;
        int checks;
    };
    // Both limits are exclusive: 259'200 s is 72 h and does not lock, but it is over 3'600 s and
    // so runs the check. The last row is longer than both limits and still does nothing, as losing
    // focus starts no count.
    const Case cases[] = {
        {"exactly 72 h", {AppState::paused}, 259'200s, false, 1},
        {"72 h and 1 µs", {AppState::paused}, 259'200s + 1us, true, 1},
        {"exactly 1 h", {AppState::hidden}, 3'600s, false, 0},
        {"1 h and 1 µs", {AppState::hidden}, 3'600s + 1us, false, 1},
        {"no leaving state", {AppState::inactive}, 300'000s, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The row just over 72 h leaves the session locked; the next row needs it ready again.
        if (session->state() != SessionState::ready)
            startReady();
        checks = 0;
        awayFor(c.leaving, c.away);
        EXPECT_EQ(session->state() == SessionState::needPin, c.locked);
        EXPECT_EQ(checks, c.checks);
        // Coming back clears the time of leaving, so the next absence is measured afresh.
        EXPECT_FALSE(watch->leftAt().has_value());
    }
}

TEST_F(ForegroundWatchTest, HiddenThenPausedCountsFromHiding)
{
    lifecycle.setState(AppState::hidden);
    const TimePoint hiddenAt = sandbox.clock.now();
    sandbox.clock.advance(1'800s);
    lifecycle.setState(AppState::paused);
    // Pausing must not move the start. Counted from here, the time away would be 1'800 s and 1 µs,
    // under the hour, and no check would run.
    EXPECT_EQ(watch->leftAt(), hiddenAt);
    sandbox.clock.advance(1'800s + 1us); // 1 h and 1 µs since hiding, half an hour since pausing
    lifecycle.setState(AppState::resumed);
    EXPECT_EQ(checks, 1);
}

TEST_F(ForegroundWatchTest, LeavingReportsTheMapUsageAndComingBackResumesTheMaps)
{
    lifecycle.setState(AppState::inactive);
    EXPECT_EQ(usageFlushes, 0) << "losing focus is not leaving";
    lifecycle.setState(AppState::hidden);
    lifecycle.setState(AppState::paused);
    // Hidden and paused each report the usage, so one absence that passes through both reports it
    // twice.
    EXPECT_EQ(usageFlushes, 2);
    EXPECT_EQ(mapResumes, 0);
    lifecycle.setState(AppState::resumed);
    EXPECT_EQ(mapResumes, 1);
}

TEST_F(ForegroundWatchTest, PopUpsOnlyWhileResumedAndTheScreenCareCountRestarts)
{
    EXPECT_TRUE(notifier.foreground());
    sandbox.clock.advance(600s);
    for (AppState s : {AppState::inactive, AppState::hidden, AppState::paused, AppState::detached}) {
        lifecycle.setState(s);
        EXPECT_FALSE(notifier.foreground()) << toString(s).toStdString();
    }
    lifecycle.setState(AppState::resumed);
    EXPECT_TRUE(notifier.foreground());
    // The clock stands still between resuming and this read, so a restarted count is exactly zero.
    EXPECT_EQ(care.inFront(), 0us) << "the time in front starts again";
}

TEST_F(ForegroundWatchTest, AWindowThatOpensWithoutFocusIsNotInFront)
{
    fakes::FakeAppLifecycle behind{AppState::inactive};
    // The fixture's watch has already put the notifier in front, so the change comes from this one
    // reading its lifecycle's state when it is made. It also has to accept a null session, null
    // screen care and empty callbacks.
    ForegroundWatch other(behind, sandbox.clock, ForegroundWatch::Services{nullptr, nullptr, &notifier, {}, {}, {}});
    EXPECT_FALSE(notifier.foreground());
}

// The machine slept with the app open: away from the last look before the sleep, as if the window
// had been put away then and brought back at waking. The wall clock jumps; monotonic time does not.
TEST_F(ForegroundWatchTest, TheMachinesSleepIsTimeAwayFromTheLastLookBeforeIt)
{
    struct Case {
        const char *what;
        AppState before;
        Micros asleep;
        QList<AppState> states;
        bool locked;
        int checks;
        int checksOnceInFront;
    };
    // The 15 s awake count too: the nights are 9 h 15 s away, the weekend 73 h 15 s, and the half
    // hour stays under the limit of one hour.
    const Case cases[] = {
        {"a night in front", AppState::resumed, 9h, {AppState::paused, AppState::resumed}, false, 1, 1},
        {"a weekend in front", AppState::resumed, 73h, {AppState::paused, AppState::resumed}, true, 1, 1},
        {"half an hour", AppState::resumed, 30min, {AppState::paused, AppState::resumed}, false, 0, 0},
        // Without focus the resume steps wait for the window to come in front.
        {"a night open behind another window", AppState::inactive, 9h, {AppState::paused, AppState::inactive}, false, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (session->state() != SessionState::ready)
            startReady();
        lifecycle.setState(c.before);
        checks = 0;
        mapResumes = 0;
        QList<AppState> states;
        std::optional<TimePoint> leftAtWhenPaused;
        QMetaObject::Connection seen = QObject::connect(&lifecycle, &AppLifecycle::stateChanged, [&](AppState s) {
            states << s;
            // Read inside the signal because resuming clears it. The watch was connected earlier,
            // in SetUp, so it has already handled this state when the lambda runs.
            if (s == AppState::paused)
                leftAtWhenPaused = watch->leftAt();
        });
        const TimePoint lastLook = sandbox.clock.now();
        sandbox.clock.setNow(lastLook + c.asleep);
        sandbox.clock.advance(15s);
        lifecycle.passSleep(lastLook);
        // The lambda refers to locals of this pass and must not outlive them.
        QObject::disconnect(seen);

        EXPECT_EQ(states, c.states);
        EXPECT_EQ(leftAtWhenPaused, lastLook);
        EXPECT_EQ(session->state() == SessionState::needPin, c.locked);
        EXPECT_EQ(checks, c.checks);
        EXPECT_EQ(mapResumes, c.states.back() == AppState::resumed ? 1 : 0);
        // For the window without focus this is the real return, and the night's check runs now.
        // For the others it repeats the state they are in and must add no second check.
        lifecycle.setState(AppState::resumed);
        EXPECT_EQ(checks, c.checksOnceInFront);
    }
}

// A window already put away keeps its own time away: the sleep changes nothing of it.
TEST_F(ForegroundWatchTest, ASleepWhileAwayKeepsTheTimeOfLeaving)
{
    lifecycle.setState(AppState::paused);
    const TimePoint leftAt = sandbox.clock.now();
    sandbox.clock.advance(10min);
    const TimePoint lastLook = sandbox.clock.now();
    sandbox.clock.setNow(lastLook + 9h);
    lifecycle.passSleep(lastLook);
    EXPECT_EQ(lifecycle.state(), AppState::paused);
    // Still ten minutes before the last look: the sleep neither restarts the count nor moves the
    // state, and the 9 h 10 min away end in a single check.
    EXPECT_EQ(watch->leftAt(), leftAt);
    lifecycle.setState(AppState::resumed);
    EXPECT_EQ(checks, 1);
}
