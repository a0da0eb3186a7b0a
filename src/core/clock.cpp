/*
 * Implements the clock's timers, sleeps and conversions on top of a few virtual calls: the current
 * time, the local zone and a timer factory. The helpers configure a timer from that factory, so
 * they follow whichever clock they are called on. The system clock supplies Qt timers and stands
 * in whenever no other instance is set.
 */
#include "core/clock.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace corvane {

namespace {

class QtTimer final : public Timer {
public:
    explicit QtTimer(QObject *parent) : Timer(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { emit timeout(); });
    }
    void start(Millis interval) override
    {
        // The flag is copied here, so a change made while the timer runs counts from the next
        // start.
        m_timer.setSingleShot(m_singleShot);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

SystemClock g_systemClock;
// How long everyMidnight sleeps at most before it looks at the clock again.
constexpr Millis kLongestMidnightWait = std::chrono::hours(1);
Clock *g_clock = nullptr;

// Awaiter that resumes the coroutine straight from the timer's signal.
struct SleepAwaiter {
    Timer *timer;
    Millis delay;
    // A zero or negative delay does not suspend at all, and the timer is never started.
    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> h)
    {
        // Connected before the start and dropped after one signal, so the handle is resumed only
        // once.
        QObject::connect(timer, &Timer::timeout, timer, [h] { h.resume(); }, Qt::SingleShotConnection);
        timer->start(delay);
    }
    void await_resume() const noexcept {}
};

} // namespace

QDateTime toDateTime(TimePoint t)
{
    const auto ms = std::chrono::duration_cast<Millis>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

TimePoint fromDateTime(const QDateTime &dt)
{
    // QDateTime counts milliseconds, so a round trip loses the rest: 1234567 µs comes back as
    // 1234000 µs.
    return TimePoint(Micros(dt.toMSecsSinceEpoch() * 1000));
}

QDateTime Clock::nowUtc() const { return toDateTime(now()); }

QDateTime Clock::nowLocal() const { return nowUtc().toTimeZone(localZone()); }

Timer *Clock::singleShot(Millis delay, QObject *context, std::function<void()> fn)
{
    Timer *t = createTimer(context);
    t->setSingleShot(true);
    QObject::connect(t, &Timer::timeout, t, [t, fn = std::move(fn)] {
        fn();
        // Deferred, because this runs inside the timer's own signal.
        t->deleteLater();
    });
    t->start(delay);
    return t;
}

Timer *Clock::every(Millis period, QObject *context, std::function<void()> fn)
{
    Timer *t = createTimer(context);
    QObject::connect(t, &Timer::timeout, t, std::move(fn));
    t->start(period);
    return t;
}

Timer *Clock::everyMidnight(QObject *context, std::function<void()> fn)
{
    Timer *t = createTimer(context);
    t->setSingleShot(true);
    // Captures the clock itself, which must therefore outlive the timer.
    const auto arm = [this, t] {
        const QDateTime now = nowLocal();
        // At 22:30 on an ordinary day 90 minutes remain, so it waits 60, then 30 at 23:30. The
        // lower bound keeps the wait positive.
        const Millis untilTomorrow(now.msecsTo(now.date().addDays(1).startOfDay(localZone())));
        t->start(std::clamp(untilTomorrow, Millis(1), kLongestMidnightWait));
    };
    // The lambda keeps the last date it saw, so a sleep over several midnights gives one call, not
    // one per day.
    QObject::connect(t, &Timer::timeout, t, [this, arm, fn = std::move(fn), day = nowLocal().date()]() mutable {
        // Most wakes fall within a day (the hourly ones, or one early after the wall clock went back).
        if (const QDate today = nowLocal().date(); today != day) {
            day = today;
            fn();
        }
        arm();
    });
    arm();
    return t;
}

QCoro::Task<void> Clock::sleep(Millis delay)
{
    // The timer is released with deleteLater: the coroutine resumes inside its signal.
    struct Release {
        Timer *timer;
        ~Release()
        {
            // Also runs if the coroutine is destroyed while it waits; stopping the timer keeps it
            // from resuming a frame that is gone.
            timer->stop();
            timer->deleteLater();
        }
    } release{createTimer(nullptr)};
    release.timer->setSingleShot(true);
    co_await SleepAwaiter{release.timer, delay};
}

Clock &Clock::instance() { return g_clock ? *g_clock : g_systemClock; }

// Keeps only the pointer: the caller owns the clock and must reset this before destroying it.
void Clock::setInstance(Clock *clock) { g_clock = clock; }

TimePoint SystemClock::now() const
{
    return std::chrono::time_point_cast<Micros>(std::chrono::system_clock::now());
}

Micros SystemClock::monotonic() const
{
    return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

QTimeZone SystemClock::localZone() const { return QTimeZone::systemTimeZone(); }

Timer *SystemClock::createTimer(QObject *parent) { return new QtTimer(parent); }

} // namespace corvane
