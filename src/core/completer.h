#pragma once

#include "core/clock.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

namespace detail {
struct Unit {};
template<class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;
} // namespace detail

// A one-shot value that some code completes and other code awaits, with or without a time limit
// on the Clock. Copies share one state. Completing it twice keeps the first outcome. Waiters are
// resumed from inside complete()/fail(). Event-loop thread only.
template<class T>
class Completer {
    using Value = detail::Stored<T>;

    struct State {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;

        void finish()
        {
            done = true;
            auto waiting = std::move(waiters);
            waiters.clear();
            for (auto h : waiting)
                h.resume();
        }
    };

public:
    Completer() : m_state(std::make_shared<State>()) {}

    // An already completed one (the empty tail of a queue, say).
    static Completer completed()
        requires std::is_void_v<T>
    {
        Completer c;
        c.complete();
        return c;
    }

    bool isPending() const { return !m_state->done; }
    bool isDone() const { return m_state->done; }

    void complete()
        requires std::is_void_v<T>
    {
        if (m_state->done)
            return;
        m_state->value.emplace();
        keepAlive()->finish();
    }

    template<class U = T>
        requires(!std::is_void_v<T>)
    void complete(U &&value)
    {
        if (m_state->done)
            return;
        m_state->value.emplace(std::forward<U>(value));
        keepAlive()->finish();
    }

    void fail(std::exception_ptr error)
    {
        if (m_state->done)
            return;
        m_state->error = std::move(error);
        keepAlive()->finish();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    // Waits without limit.
    Awaiter operator co_await() const { return Awaiter{m_state}; }

    // Waits at most `limit` on `clock`: true when it completed in time (a failure is rethrown),
    // false when the time ran out first. The outcome stays readable through value().
    struct TimedAwaiter {
        std::shared_ptr<State> state;
        Clock *clock;
        Millis limit;
        Timer *timer = nullptr;

        bool await_ready() const noexcept { return state->done || limit.count() <= 0; }
        void await_suspend(std::coroutine_handle<> h)
        {
            state->waiters.push_back(h);
            timer = clock->createTimer(nullptr);
            timer->setSingleShot(true);
            QObject::connect(timer, &Timer::timeout, timer, [this, h] {
                auto &w = state->waiters;
                w.erase(std::remove(w.begin(), w.end(), h), w.end());
                h.resume();
            });
            timer->start(limit);
        }
        bool await_resume()
        {
            if (timer) {
                // Possibly inside the timer's own signal: release it later.
                timer->stop();
                timer->deleteLater();
                timer = nullptr;
            }
            if (!state->done)
                return false;
            if (state->error)
                std::rethrow_exception(state->error);
            return true;
        }
    };

    TimedAwaiter waitFor(Clock &clock, Millis limit) const { return TimedAwaiter{m_state, &clock, limit}; }

    // The value once completed.
    const Value &value() const
        requires(!std::is_void_v<T>)
    {
        return *m_state->value;
    }

private:
    std::shared_ptr<State> keepAlive() const { return m_state; }

    std::shared_ptr<State> m_state;
};

} // namespace corvane
