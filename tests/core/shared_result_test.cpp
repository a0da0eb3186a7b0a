/*
 * Checks that several awaiters can share one run of a task. The fake clock holds the task at its
 * one-second wait until the test advances it, and each awaiter is a coroutine that writes its
 * outcome into the test's variables, which must outlive it.
 */
#include "test_support.h"
#include "core/fake_clock.h"
#include "core/shared_result.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using namespace std::chrono_literals;

namespace {
QCoro::Task<int> slowValue(Clock &clock, int &runs, bool fail)
{
    // Counted before the wait, so a second run would show even if it never finished.
    ++runs;
    co_await clock.sleep(1s);
    if (fail)
        throw std::runtime_error("refused");
    co_return 7;
}

// The handle is taken by value, so the suspended coroutine keeps its own copy.
QCoro::Task<void> awaitInto(SharedResult<int> r, std::optional<int> &value, std::string &error)
{
    try {
        value = co_await r;
    } catch (const std::exception &e) {
        error = e.what();
    }
}
} // namespace

TEST(SharedResult, AllAwaitersGetTheValueOrAllSeeTheError)
{
    for (bool fail : {false, true}) {
        FakeClock clock;
        int runs = 0;
        auto shared = SharedResult<int>::start(slowValue(clock, runs, fail));
        std::optional<int> v1, v2;
        std::string e1, e2;
        auto w1 = awaitInto(shared, v1, e1);
        auto w2 = awaitInto(shared, v2, e2);
        EXPECT_TRUE(shared.isPending());
        clock.advance(1s);
        EXPECT_TRUE(shared.isDone());
        EXPECT_EQ(runs, 1);
        if (fail) {
            EXPECT_EQ(e1, "refused");
            EXPECT_EQ(e2, "refused");
            EXPECT_FALSE(v1 || v2);
        } else {
            EXPECT_EQ(v1, 7);
            EXPECT_EQ(v2, 7);
        }
        // A late awaiter sees the same outcome at once.
        std::optional<int> v3;
        std::string e3;
        auto w3 = awaitInto(shared, v3, e3);
        EXPECT_EQ(v3.has_value(), !fail);
        EXPECT_EQ(e3.empty(), !fail);
    }
}

namespace {
QCoro::Task<int> failAtOnce()
{
    throw std::runtime_error("boom");
    // Never reached, but it makes this function a coroutine, so the error is kept in the task
    // instead of leaving the call.
    co_return 0;
}
} // namespace

TEST(TestSupport, RunRethrowsTheTasksError)
{
    EXPECT_THROW(test::run(failAtOnce()), std::runtime_error);
}
