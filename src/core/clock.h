#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimeZone>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace corvane {

using Micros = std::chrono::microseconds;
using Millis = std::chrono::milliseconds;
using TimePoint = std::chrono::sys_time<Micros>;

// A timer made by a Clock. Event-loop thread only. Destroying it cancels it.
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // (Re)starts the timer; a running timer is restarted from now.
    virtual void start(Millis interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setSingleShot(bool single) { m_singleShot = single; }
    bool isSingleShot() const { return m_singleShot; }

signals:
    void timeout();

protected:
    bool m_singleShot = false;
};

// The one source of time: wall clock, local zone, timers and sleeps. Production uses SystemClock,
// tests FakeClock, which runs timers without real waiting.
class Clock {
public:
    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // Time since an arbitrary origin that only moves forward, whatever is done to the wall clock.
    // Elapsed times (throttles, staleness, gaps between readings) are measured on it; it means
    // nothing across runs of the app.
    virtual Micros monotonic() const = 0;
    virtual QTimeZone localZone() const = 0;
    // A timer owned by `parent` (or by the caller when parent is null).
    virtual Timer *createTimer(QObject *parent = nullptr) = 0;

    QDateTime nowUtc() const;
    QDateTime nowLocal() const;

    // Calls `fn` once after `delay` unless `context` is gone by then. The returned timer may be
    // deleted to cancel; it deletes itself after firing.
    Timer *singleShot(Millis delay, QObject *context, std::function<void()> fn);
    // Calls `fn` every `period`, first after one period, until the returned timer is deleted or `context` goes.
    Timer *every(Millis period, QObject *context, std::function<void()> fn);
    // Calls `fn` as each new local day begins in this clock's zone (at midnight, or where the clocks
    // skip midnight, when the day starts), until the returned timer is deleted or `context` goes.
    // Each wait is measured anew on the clock, so days of 23 and 25 hours end at their own midnight;
    // no wait is longer than an hour, so a wall clock set, a new zone or a machine that slept is
    // caught up within the hour.
    Timer *everyMidnight(QObject *context, std::function<void()> fn);

    // An awaitable pause on this clock. Resumes directly from the timer, so a fake clock's advance()
    // resumes the waiting coroutine before it returns.
    QCoro::Task<void> sleep(Millis delay);

    // Process-wide clock used where no clock was handed down; tests replace it.
    static Clock &instance();
    static void setInstance(Clock *clock); // nullptr restores the system clock
};

// The real clock: system time, the machine's zone and QTimer.
class SystemClock final : public Clock {
public:
    TimePoint now() const override;
    Micros monotonic() const override;
    QTimeZone localZone() const override;
    Timer *createTimer(QObject *parent = nullptr) override;
};

QDateTime toDateTime(TimePoint t);
TimePoint fromDateTime(const QDateTime &dt);

} // namespace corvane
