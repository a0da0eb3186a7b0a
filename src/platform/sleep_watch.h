#pragma once

#include "core/clock.h"

#include <QObject>

#include <chrono>

namespace corvane {

// Notices that the machine slept. A suspended machine stops the monotonic clock but not the wall
// clock, so between two looks a few seconds apart the wall clock moved ahead of the monotonic one by
// the time asleep; more than a minute of that counts as a sleep (a wall clock set forward by hand
// looks the same and is taken the same way). The looks run on the Clock's timers, which count
// monotonic time: the first look after waking comes within one period. Event-loop thread only.
class SleepWatch final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kLookPeriod{5};
    // The wall clock must gain more than this on the monotonic one between two looks.
    static constexpr std::chrono::seconds kLeastSleep{60};

    // Takes its first look now and then one every period.
    explicit SleepWatch(Clock &clock, QObject *parent = nullptr);

    // The wall time of the latest look.
    TimePoint lastLook() const { return m_wall; }

signals:
    // The machine woke from a sleep that began after `lastLook`, the wall time it was last seen awake.
    void woke(corvane::TimePoint lastLook);

private:
    void look();

    Clock &m_clock;
    TimePoint m_wall;
    Micros m_monotonic;
};

} // namespace corvane
