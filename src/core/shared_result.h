#pragma once

#include <QCoroTask>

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

// The result of one piece of work that several callers await: all of them resume with its value,
// or all of them see its error. Event-loop thread only.
template<class T>
class SharedResult {
    struct State {
        bool done = false;
        std::optional<detail::Stored<T>> value;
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
    SharedResult() = default;

    // Starts `work` at once and shares its outcome.
    static SharedResult start(QCoro::Task<T> work)
    {
        SharedResult r;
        r.m_state = std::make_shared<State>();
        run(r.m_state, std::move(work));
        return r;
    }

    bool isValid() const { return bool(m_state); }
    bool isDone() const { return m_state && m_state->done; }
    bool isPending() const { return m_state && !m_state->done; }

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

    // Awaits the outcome; may be awaited by any number of callers, before or after it completes.
    Awaiter operator co_await() const { return Awaiter{m_state}; }

    // An awaitable task of the outcome, for APIs that take tasks.
    QCoro::Task<T> wait() const
    {
        // The awaiter is a named local: GCC 12 destroys a braced temporary inside a co_await
        // expression twice, which here released the shared state one time too many.
        Awaiter awaiter{m_state};
        co_return co_await awaiter;
    }

private:
    static QCoro::Task<void> run(std::shared_ptr<State> state, QCoro::Task<T> work)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
                state->value.emplace();
            } else {
                state->value.emplace(co_await std::move(work));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finish();
    }

    std::shared_ptr<State> m_state;
};

} // namespace corvane
