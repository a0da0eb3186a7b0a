#pragma once

#include "core/fake_clock.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <ostream>

// Readable gtest output for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &s, std::ostream *os) { *os << '[' << s.join(", ").toStdString() << ']'; }

namespace corvane::test {

namespace detail {
// QCoro::waitFor never returns when the task throws; carry the error out instead.
template<class T>
QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}
inline QCoro::Task<bool> captureVoid(QCoro::Task<void> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

// Runs a task to completion on a local event loop (real network I/O may happen meanwhile);
// an error of the task is rethrown here.
template<class T>
T run(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::captureVoid(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        auto result = QCoro::waitFor(detail::capture<T>(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// A fake clock, a temporary app folder and fresh preferences, installed process-wide for one test.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    FakeClock clock;
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
};

} // namespace corvane::test
