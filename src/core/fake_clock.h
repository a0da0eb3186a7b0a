#pragma once

#include "core/clock.h"

#include <cstdint>
#include <map>
#include <tuple>

namespace corvane {

class FakeTimer;

// A clock for tests: time stands still until advance() moves it, firing every timer that falls due
// in time order (timers started by those callbacks included), with no real waiting. advance() moves
// the wall clock and the monotonic one together; timers run on the monotonic one, as real ones do.
// Lives in the library so that tests of every area and the tools can share it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start = TimePoint(std::chrono::seconds(1'735'689'600)), // 2025-01-01T00:00Z
                       QTimeZone zone = QTimeZone::utc());
    ~FakeClock() override;

    TimePoint now() const override { return m_now; }
    Micros monotonic() const override { return m_mono; }
    QTimeZone localZone() const override { return m_zone; }
    Timer *createTimer(QObject *parent = nullptr) override;

    void setLocalZone(const QTimeZone &zone) { m_zone = zone; }
    // Moves the wall clock without firing timers (a clock jump); the monotonic clock and the
    // timers do not move.
    void setNow(TimePoint t) { m_now = t; }
    // Moves time forward by `d`, firing what falls due on the way.
    void advance(Micros d);
    void advance(Millis d) { advance(Micros(d)); }
    template<class Rep, class Period>
    void advance(std::chrono::duration<Rep, Period> d) { advance(std::chrono::duration_cast<Micros>(d)); }
    // Fires what is due now (a zero-length advance).
    void runDue() { advance(Micros(0)); }
    // Moves time to the earliest timer and fires everything due then; false when no timer waits.
    bool advanceToNext();
    // Number of timers waiting to fire.
    int pendingTimers() const { return int(m_queue.size()); }

private:
    friend class FakeTimer;
    using Key = std::tuple<Micros, std::uint64_t>; // monotonic due time, order of scheduling
    void schedule(FakeTimer *t, Micros due);
    void unschedule(FakeTimer *t);

    TimePoint m_now;
    Micros m_mono{0};
    QTimeZone m_zone;
    std::uint64_t m_seq = 0;
    std::map<Key, FakeTimer *> m_queue;
};

} // namespace corvane
