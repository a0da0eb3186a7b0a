#include "location/distance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {

double distanceM(double lat1, double lng1, double lat2, double lng2)
{
    constexpr double kEarthDiameterM = 12'742'000.0;
    constexpr double kRad = std::numbers::pi / 180.0;
    const double sinDLat = std::sin((lat2 - lat1) * kRad / 2);
    const double sinDLng = std::sin((lng2 - lng1) * kRad / 2);
    const double h = sinDLat * sinDLat + std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * sinDLng * sinDLng;
    // Rounding can push h a hair above 1 for nearly antipodal points; asin would give NaN.
    return kEarthDiameterM * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

} // namespace corvane
