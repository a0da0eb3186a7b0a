#pragma once

#include "core/clock.h"

#include <QString>

namespace corvane::nav {

// Durations and clock times as the navigation panels show them. Dates and "today" are taken in the
// clock's local zone.

// The decimal text of n, at least two characters: "07".
QString _two(int n);

// "HH:MM" of a duration in seconds (negative counts as 0); a day or more gives "{d} д HH:MM".
QString hoursMinutes(int seconds);
// Calendar days from today to t's date. Both dates are taken at midnight and the hours between
// them divided by 24 and rounded, so a day of 23 or 25 hours (a clock change) is still one day.
int daysFromToday(TimePoint t, const Clock &clock = Clock::instance());
// "" for today or earlier, "+1 ден" for tomorrow, "+{n} дни" further on.
QString dayOffset(TimePoint t, const Clock &clock = Clock::instance());
// "HH:MM" of t, followed by a blank and the day offset when t is not today: "07:05 +1 ден".
QString clockWithDay(TimePoint t, const Clock &clock = Clock::instance());

} // namespace corvane::nav
