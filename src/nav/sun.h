#pragma once

#include "core/clock.h"
#include "nav/geo.h"

#include <optional>

namespace corvane::nav {

// The sun's height above the horizon in degrees at a place and time (low-precision solar
// position, good to a fraction of a degree).
double sunElevation(TimePoint time, double lat, double lng);

// Night: the sun more than 3 degrees below the horizon.
bool isNight(TimePoint time, double lat, double lng);
// Night now at `fix`; without a fix, by the local clock: from 19:00 until 06:59.
bool isNightNow(const std::optional<Point> &fix, const Clock &clock);

} // namespace corvane::nav
