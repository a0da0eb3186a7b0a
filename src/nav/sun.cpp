/*
 * Computes the sun's elevation from time and position and derives night from it. sunElevation()
 * goes from days since the epoch to the sun's ecliptic longitude, then to right ascension and
 * declination, and finally to the height at the observer through the local hour angle. isNight()
 * compares that with a threshold, and isNightNow() falls back to fixed hours without a fix.
 */
#include "nav/sun.h"

#include "nav/geo.h"

#include <cmath>
#include <numbers>

namespace corvane::nav {

namespace {

constexpr double kNightBelowDeg = -3;

double wrapInto(double value, double period)
{
    // fmod keeps the sign of its first argument, so times before the epoch need the correction:
    // -30 with period 360 becomes 330.
    const double r = std::fmod(value, period);
    return r < 0 ? r + period : r;
}

} // namespace

double sunElevation(TimePoint time, double lat, double lng)
{
    // Days since 2000-01-01 12:00 UTC.
    constexpr auto kEpoch = std::chrono::sys_days(std::chrono::year(2000) / 1 / 1) + std::chrono::hours(12);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time - kEpoch).count();
    const double d = double(ms) / 86'400'000.0;

    const double g = wrapInto(357.529 + 0.98560028 * d, 360) * kRadPerDeg;
    const double q = wrapInto(280.459 + 0.98564736 * d, 360);
    const double l = (q + 1.915 * std::sin(g) + 0.020 * std::sin(2 * g)) * kRadPerDeg;
    const double e = (23.439 - 0.00000036 * d) * kRadPerDeg;
    // atan2 keeps the quadrant, which a plain arctangent of the quotient would lose.
    const double ra = std::atan2(std::cos(e) * std::sin(l), std::cos(l)) / kRadPerDeg;
    const double decl = std::asin(std::sin(e) * std::sin(l));
    const double gmst = wrapInto(18.697374558 + 24.06570982441908 * d, 24);
    // Sidereal hours times 15 are degrees. The angle needs no wrapping, as only its cosine is
    // used.
    const double h = (gmst * 15 + lng - ra) * kRadPerDeg;
    const double phi = lat * kRadPerDeg;
    return std::asin(std::sin(phi) * std::sin(decl) + std::cos(phi) * std::cos(decl) * std::cos(h)) / kRadPerDeg;
}

bool isNight(TimePoint time, double lat, double lng) { return sunElevation(time, lat, lng) < kNightBelowDeg; }

bool isNightNow(const std::optional<Point> &fix, const Clock &clock)
{
    if (fix)
        return isNight(clock.now(), fix->lat, fix->lng);
    const int hour = clock.nowLocal().time().hour();
    return hour < 7 || hour >= 19;
}

} // namespace corvane::nav
