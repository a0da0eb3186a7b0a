/*
 * Decides whether a new traffic check is due, from distance and time alone or from delay: 1000 s
 * elapsed against 700 s planned is just enough.
 */
#include "nav/traffic_ahead.h"

namespace corvane::nav {

bool TrafficAhead::due(Micros elapsed, double drivenM, double plannedS)
{
    using namespace std::chrono_literals;
    if (drivenM >= 75'000 && elapsed >= 40min)
        return true;
    if (elapsed >= 15min) {
        const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
        return double(wholeSeconds) - plannedS >= 300;
    }
    return false;
}

} // namespace corvane::nav
