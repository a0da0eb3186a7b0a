#pragma once

#include "core/clock.h"

namespace corvane::nav {

// When the navigation asks the server again about traffic on the road ahead.
struct TrafficAhead {
    // `elapsed` since the last check, `drivenM` since then and the planned seconds for those metres:
    // due after 75 km and 40 min, or after 15 min when at least 5 min behind the plan.
    static bool due(Micros elapsed, double drivenM, double plannedS);
};

} // namespace corvane::nav
