/*
 * Checks distanceM(), which takes two points as latitude and longitude in degrees and gives
 * metres, against known great-circle lengths and for finite results between opposite points of the
 * globe. The table gives each pair its own tolerance, and each pair is measured in both
 * directions.
 */
#include "location/distance.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace corvane;

namespace {

struct DistanceCase {
    const char *name;
    double lat1, lng1, lat2, lng2;
    double expectedM;
    double toleranceM;
};

class Distance : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(Distance, MatchesKnownGreatCircleDistances)
{
    const auto &c = GetParam();
    EXPECT_NEAR(distanceM(c.lat1, c.lng1, c.lat2, c.lng2), c.expectedM, c.toleranceM);
    EXPECT_NEAR(distanceM(c.lat2, c.lng2, c.lat1, c.lng1), c.expectedM, c.toleranceM) << "symmetric";
}

// A degree of arc on the 6,371 km sphere is 6,371,000 * pi / 180 = 111,194.93 m.
constexpr double kDegreeM = 6'371'000.0 * std::numbers::pi / 180.0;

INSTANTIATE_TEST_SUITE_P(
    Known, Distance,
    ::testing::Values(
        DistanceCase{"SamePoint", 42.6977, 23.3219, 42.6977, 23.3219, 0, 1e-9},
        DistanceCase{"OneDegreeOfLatitude", 10, 20, 11, 20, kDegreeM, 0.01},
        DistanceCase{"OneDegreeOfLongitudeOnTheEquator", 0, 0, 0, 1, kDegreeM, 0.01},
        DistanceCase{"OneDegreeOfLongitudeAt60North", 60, 5, 60, 6, 55'596.0, 2.0},
        DistanceCase{"QuarterOfTheEarth", 0, 0, 90, 0, 90 * kDegreeM, 0.01},
        DistanceCase{"AcrossTheDateLine", 0, 179.5, 0, -179.5, kDegreeM, 0.01},
        DistanceCase{"Antipodes", 0, 0, 0, 180, 180 * kDegreeM, 0.01},
        DistanceCase{"NearlyAntipodal", 45, 30, -45, -150, 180 * kDegreeM, 1.0},
        DistanceCase{"SofiaToPlovdiv", 42.6977, 23.3219, 42.1354, 24.7453, 132'520, 100},
        DistanceCase{"LondonToParis", 51.5074, -0.1278, 48.8566, 2.3522, 343'560, 100},
        DistanceCase{"TenMetresNorth", 42.0, 23.0, 42.0 + 10.0 / kDegreeM, 23.0, 10.0, 1e-6}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Distance, NeverNotANumberForAnyPairOfRealPoints)
{
    for (double lat = -90; lat <= 90; lat += 7.5) {
        for (double lng = -180; lng <= 180; lng += 15) {
            // The second point is the exact opposite of the first, where rounding can push the
            // argument of an inverse sine or cosine past 1 and give NaN. Longitudes up to 360 are
            // passed in on the way. The longest possible result is half the circumference.
            const double d = distanceM(lat, lng, -lat, lng + 180);
            EXPECT_TRUE(std::isfinite(d)) << lat << "," << lng;
            EXPECT_LE(d, 180 * kDegreeM + 1e-6);
        }
    }
}

} // namespace
