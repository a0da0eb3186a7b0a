#pragma once

#include "core/fake_clock.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QTimeZone>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <ctime>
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

// A UTC time of day on a date.
inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

namespace detail {
template<class T>
struct RunState {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

template<class T>
QCoro::Task<void> drive(QCoro::Task<T> task, RunState<T> *state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value.emplace(true);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}
} // namespace detail

// Runs a task to completion on a local event loop (real network I/O may happen meanwhile) and
// returns its value or rethrows its error.
template<class T>
T run(QCoro::Task<T> task)
{
    detail::RunState<T> state;
    auto driver = detail::drive(std::move(task), &state);
    if (!state.done)
        state.loop.exec();
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.value);
}

// Moves the fake clock forward by `d` an hour at a time, deleting between the hours what was left
// for deletion, as a running event loop would: without a loop those objects pile up and each
// timer's settling goes through all of them, so days of fake time would take minutes.
inline void advanceInHours(FakeClock &clock, Micros d)
{
    constexpr Micros kHour = std::chrono::hours(1);
    for (; d > Micros(0); d -= std::min(d, kHour)) {
        clock.advance(std::min(d, kHour));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The zones that time tests run under: east and west of UTC.
inline constexpr const char *kTestZones[] = {"Europe/Sofia", "America/New_York"};

// Sets the process's TZ for its lifetime and puts the old one back after.
class ZoneGuard {
public:
    explicit ZoneGuard(const char *zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard &) = delete;
    ZoneGuard &operator=(const ZoneGuard &) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

// Points the process's temp folder (TMPDIR) at a folder of its own for its lifetime, so that what a
// test finds there was left by that test and not by one running beside it.
class TempFolderGuard {
public:
    TempFolderGuard() : m_old(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
    }
    ~TempFolderGuard()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }
    TempFolderGuard(const TempFolderGuard &) = delete;
    TempFolderGuard &operator=(const TempFolderGuard &) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_had;
};

// A small file system of its own (tmpfs, mounted for the object's lifetime; needs root), that a test
// fills to a chosen number of free pages to see what a save does on a full disk. Where nothing can be
// mounted, mounted() is false and the test skips.
class SmallDisk {
public:
    static constexpr qint64 kPage = 4096;
    explicit SmallDisk(qint64 sizeBytes = 2 * 1024 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Why nothing could be mounted, for the skip message.
    QString whyNot() const { return m_why; }
    QString path() const { return m_dir.path(); }

    // Takes up the free room until exactly `pages` free pages are left; false where that fails.
    bool fill(qint64 pages);
    // Gives back the room that fill() took.
    void release();
    qint64 freePages() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};

// Every file under `root`, by name, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString &root);

// Sets the process's umask for its lifetime (022 is what a desktop session has) and puts the old
// one back after.
class UmaskGuard {
public:
    explicit UmaskGuard(unsigned mask);
    ~UmaskGuard();
    UmaskGuard(const UmaskGuard &) = delete;
    UmaskGuard &operator=(const UmaskGuard &) = delete;

private:
    unsigned m_old;
};

// Every file and folder under `root` (not `root` itself), by name, with its permission bits
// (0644, 0700, ...).
QMap<QString, int> modesUnder(const QString &root);
// The permission bits of one file or folder; -1 when there is none.
int modeOf(const QString &path);

// Makes the file at `path` what a process killed while taking a lock there leaves: there, empty,
// last changed `age` ago (a negative age is in the future). An existing file is emptied; one held
// open keeps its holder. False where that fails.
bool leaveEmptyLock(const QString &path, std::chrono::seconds age);

// A fake clock, a temporary app folder and fresh preferences, installed process-wide for one test.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    FakeClock clock;
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
};

// How far the process's resident memory rose at its peak since the object was made: the kernel's
// peak mark is reset on making (Linux). -1 where it cannot be read, and under AddressSanitizer, whose
// quarantine keeps freed blocks resident: there the mark says nothing of what the code holds.
class PeakMemory {
public:
    PeakMemory();
    qint64 grownBytes() const;

private:
    qint64 m_start;
};

// Holds another thread's event loop, as a loaded machine holds it between turns, from when it is
// made (the thread is held by then) until the end of its scope.
class ThreadHold {
public:
    explicit ThreadHold(QThread *thread);
    ~ThreadHold();
    ThreadHold(const ThreadHold &) = delete;
    ThreadHold &operator=(const ThreadHold &) = delete;

private:
    struct Gate;
    std::shared_ptr<Gate> m_gate;
};

} // namespace corvane::test
