#pragma once

#include "core/fake_clock.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

// Readable gtest output for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &s, std::ostream *os) { *os << '[' << s.join(", ").toStdString() << ']'; }

namespace corvane::test {

// Runs a task to completion on a local event loop (real network I/O may happen meanwhile).
template<class T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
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
