/*
 * Compares the gains of the wall and monotonic clocks on a repeating timer and emits the previous
 * look's wall time when they drift apart.
 */
#include "platform/sleep_watch.h"

#include <utility>

namespace corvane {

SleepWatch::SleepWatch(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_wall(clock.now())
    , m_monotonic(clock.monotonic())
{
    m_clock.every(kLookPeriod, this, [this] { look(); });
}

void SleepWatch::look()
{
    const TimePoint wall = m_clock.now();
    const Micros monotonic = m_clock.monotonic();
    // Wall +605 s against monotonic +5 s gives 600 s, above kLeastSleep.
    const Micros gained = (wall - m_wall) - (monotonic - m_monotonic);
    const TimePoint before = std::exchange(m_wall, wall);
    m_monotonic = monotonic;
    if (gained > kLeastSleep)
        emit woke(before);
}

} // namespace corvane
