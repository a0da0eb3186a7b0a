#pragma once

#include "core/fake_clock.h"

#include <QByteArray>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>

namespace corvane::test {

// Bytes written out one by one: bytes({0x01, 0x01, 0x22}).
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

namespace detail {
template<class T>
struct Outcome {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

template<class T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = true;
        } else {
            out->value = co_await std::move(task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
} // namespace detail

// Runs a started task on fake time: advances the clock in 1 ms steps until the task is done
// (failing the test when `limit` passes first) and hands back its result or rethrows its failure.
template<class T>
T finishOn(FakeClock &clock, QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(120))
{
    auto out = std::make_shared<detail::Outcome<T>>();
    auto runner = detail::capture(std::move(task), out);
    const auto deadline = clock.now() + limit;
    clock.runDue();
    while (!out->done && clock.now() < deadline)
        clock.advance(std::chrono::milliseconds(1));
    if (!out->done) {
        ADD_FAILURE() << "task still running after " << limit.count() << " ms of fake time";
        throw std::runtime_error("task did not finish");
    }
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->value);
}

} // namespace corvane::test
