/*
 * Checks a one-time result that coroutines can await with a time limit. A wait ends in one of
 * three ways: true when a value came, false when the limit passed, or the stored exception thrown
 * into the waiter. Copies of a completer share one outcome, which is why the waiting coroutine can
 * take its own copy while the test completes the original.
 */
#include "core/completer.h"
#include "core/fake_clock.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using namespace std::chrono_literals;

namespace {
QCoro::Task<void> waitInto(Completer<int> c, Clock &clock, Millis limit, std::optional<bool> &inTime, int &value,
                           std::string &error)
{
    try {
        inTime = co_await c.waitFor(clock, limit);
        // The value is read only after a wait that ended in time; a timed-out completer may have
        // none.
        if (*inTime)
            value = c.value();
    } catch (const std::exception &e) {
        error = e.what();
    }
}
} // namespace

TEST(Completer, TimedWaitEndsByValueFailureOrTime)
{
    // The limit is 3 s, so an outcome at 2 s counts. At 4 s the wait has already returned false,
    // and the value 7 no longer reaches it.
    struct Case {
        const char *name;
        std::optional<int> completeAt; // seconds
        bool fail;
        bool inTime;
        int value;
        std::string error;
    };
    const Case cases[] = {
        {"value in time", 2, false, true, 7, ""},
        {"failure in time", 2, true, false, 0, "refused"},
        {"too late", 4, false, false, 0, ""},
        {"never", std::nullopt, false, false, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        Completer<int> completer;
        std::optional<bool> inTime;
        int value = 0;
        std::string error;
        auto task = waitInto(completer, clock, 3s, inTime, value, error);
        if (c.completeAt) {
            clock.advance(std::chrono::seconds(*c.completeAt));
            if (c.fail)
                completer.fail(std::make_exception_ptr(std::runtime_error("refused")));
            else
                completer.complete(7);
        }
        clock.advance(5s);
        // A failure throws out of the wait and leaves inTime unset, which counts as false here;
        // the error text tells it from a timeout.
        EXPECT_EQ(inTime.value_or(false), c.inTime);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(error, c.error);
    }
}

TEST(Completer, FirstOutcomeWinsAndEveryWaiterResumes)
{
    FakeClock clock;
    Completer<int> completer;
    std::optional<bool> a, b;
    int va = 0, vb = 0;
    std::string ea, eb;
    auto ta = waitInto(completer, clock, 10s, a, va, ea);
    auto tb = waitInto(completer, clock, 10s, b, vb, eb);
    // The first call settles the outcome for both waiters; the later value and the failure are
    // ignored.
    completer.complete(1);
    completer.complete(2);
    completer.fail(std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_EQ(va, 1);
    EXPECT_EQ(vb, 1);
    EXPECT_TRUE(ea.empty() && eb.empty());
    EXPECT_TRUE(Completer<void>::completed().isDone());
    clock.advance(20s);
    EXPECT_EQ(clock.pendingTimers(), 0);
}
