#pragma once

#include "core/completer.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvane {

// The result of one piece of work that several callers await: all of them resume with its value,
// or all of them see its error. Event-loop thread only.
template<class T>
class SharedResult {
public:
    SharedResult() = default;

    // Starts `work` at once and shares its outcome.
    static SharedResult start(QCoro::Task<T> work)
    {
        SharedResult r;
        r.m_outcome.emplace();
        run(*r.m_outcome, std::move(work));
        return r;
    }

    bool isValid() const { return m_outcome.has_value(); }
    bool isDone() const { return m_outcome && m_outcome->isDone(); }
    bool isPending() const { return m_outcome && m_outcome->isPending(); }

    using Awaiter = typename Completer<T>::Awaiter;

    // Awaits the outcome; may be awaited by any number of callers, before or after it completes.
    Awaiter operator co_await() const { return m_outcome->operator co_await(); }

    // An awaitable task of the outcome, for APIs that take tasks.
    QCoro::Task<T> wait() const
    {
        const Completer<T> outcome = *m_outcome;
        co_return co_await outcome;
    }

private:
    static QCoro::Task<void> run(Completer<T> outcome, QCoro::Task<T> work)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
                outcome.complete();
            } else {
                outcome.complete(co_await std::move(work));
            }
        } catch (...) {
            outcome.fail(std::current_exception());
        }
    }

    std::optional<Completer<T>> m_outcome;
};

} // namespace corvane
