// The follower fed drives fix by fix, checked against where the vehicle truly was.
#include "drive_streams.h"
#include "location/distance.h"
#include "nav/route_follower.h"
#include "nav_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;
using namespace corvane::nav;
using namespace corvane::nav::navtest;

namespace {

struct Matched {
    double along;     // route metres the follower gave
    double trueAlong; // route metres of the noiseless position
    double offRouteM;
    int seg;
    double error() const { return along - trueAlong; }
};

std::vector<Matched> follow(const RoutePtr &route, const std::vector<streams::DriveFix> &fixes)
{
    RouteFollower f(route);
    std::vector<Matched> out;
    out.reserve(fixes.size());
    for (const auto &fix : fixes) {
        const Progress p = f.update(fix.pos.lat, fix.pos.lng);
        out.push_back({p.along, fix.trueGeomM * route->scale(), p.offRouteM, f.seg()});
    }
    return out;
}

TEST(DriveStreams, MotorwayStaysWithinFifteenMetres)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const auto drive = streams::motorway(seed);
        const auto route = routeOver(drive.line, 1.02, 4800);
        ASSERT_GT(drive.fixes.size(), 4700u);
        double worst = 0;
        for (const Matched &m : follow(route, drive.fixes))
            worst = std::max(worst, std::abs(m.error()));
        EXPECT_LE(worst, 15.0) << "seed " << seed;
    }
}

TEST(DriveStreams, TwinCarriagewaysNeverSwapAndTheUTurnDoesNotJump)
{
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        const auto drive = streams::twinCarriageways(seed);
        const auto route = routeOver(drive.line, 1.01, 900);
        const double s = route->scale();
        enum Side { Out, Junction, Back };
        const auto side = [&](double geomM) {
            return geomM < drive.outEndM ? Out : geomM > drive.backStartM ? Back : Junction;
        };
        const auto matched = follow(route, drive.fixes);
        for (std::size_t i = 0; i < matched.size(); ++i) {
            const Matched &m = matched[i];
            const double trueGeom = drive.fixes[i].trueGeomM;
            const bool inJunction = trueGeom > drive.outEndM - 100 && trueGeom < drive.backStartM + 100;
            if (!inJunction) {
                EXPECT_LE(std::abs(m.error()), 15.0) << "seed " << seed << " fix " << i;
            }
            const Side truth = side(trueGeom), got = side(m.along / s);
            EXPECT_FALSE((truth == Out && got == Back) || (truth == Back && got == Out)) << "seed " << seed << " fix " << i;
            if (i > 0) {
                const double step = m.along - matched[i - 1].along;
                const double trueStep = m.trueAlong - matched[i - 1].trueAlong;
                EXPECT_LE(std::abs(step - trueStep), 30.0) << "seed " << seed << " fix " << i;
            }
        }
        EXPECT_GT(matched.back().along, route->distanceM - 30);
    }
}

TEST(DriveStreams, AFixHalfwayBetweenTheCarriagewaysTakesTheOutboundOne)
{
    const auto drive = streams::twinCarriageways(1);
    const auto route = routeOver(drive.line, 1.01, 900);
    RouteFollower f(route);
    for (int k = 0; k <= 235; k += 1)
        f.update(drive.line[std::size_t(k)].lat, drive.line[std::size_t(k)].lng);
    // The return carriageway's vertex beside vertex 240 lies inside the search window too.
    const std::size_t beside = std::size_t(drive.outVertices + 5 + (drive.outVertices - 1 - 240));
    ASSERT_EQ(drive.line[beside].lng, drive.line[240].lng);
    ASSERT_LT(int(beside), f.seg() + RouteFollower::kAhead);

    const double between = drive.outLat + 15.0 / 131072.0;
    const Progress p = f.update(between, drive.line[240].lng);
    EXPECT_EQ(f.seg(), 239);
    EXPECT_NEAR(p.along, route->cum()[240] * route->scale(), 1e-6);
    EXPECT_NEAR(p.offRouteM, (drive.backLat - drive.outLat) * 110540 / 2, 1e-6);
}

TEST(DriveStreams, HairpinsNeverMatchAnEarlierLeg)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const auto drive = streams::hairpins(seed);
        // Vertex 0 and vertex 150 lie 30 m apart.
        ASSERT_NEAR(corvane::distanceM(drive.line[0].lat, drive.line[0].lng, drive.line[150].lat, drive.line[150].lng),
                    30.0, 0.5);
        const auto route = routeOver(drive.line, 1.0, 800);
        const auto matched = follow(route, drive.fixes);
        int worstBack = 0;
        for (std::size_t i = 0; i < matched.size(); ++i) {
            EXPECT_LE(std::abs(matched[i].error()), 15.0) << "seed " << seed << " fix " << i;
            if (i > 0)
                worstBack = std::max(worstBack, matched[i - 1].seg - matched[i].seg);
        }
        EXPECT_LE(worstBack, 30) << "seed " << seed;
    }
}

TEST(DriveStreams, AfterATunnelTheFollowerCatchesUpWithinSixFixes)
{
    for (std::uint32_t seed : {1u, 2u}) {
        const auto drive = streams::tunnel(seed);
        const auto route = routeOver(drive.line, 1.02, 4800);
        const auto matched = follow(route, drive.fixes);
        std::size_t exit = 0;
        while (drive.fixes[exit].trueGeomM < streams::kTunnelFromM)
            ++exit;
        ASSERT_GT(drive.fixes[exit].trueGeomM, streams::kTunnelToM - 1);

        for (std::size_t i = 0; i < exit; ++i)
            ASSERT_LE(std::abs(matched[i].error()), 15.0) << "before the tunnel, fix " << i;
        // The first fix beyond sees the gap: the search window ends about 4 km on.
        EXPECT_GT(matched[exit].offRouteM, 10'000) << "seed " << seed;
        std::size_t caught = exit;
        while (caught < matched.size() && std::abs(matched[caught].error()) > 15.0)
            ++caught;
        EXPECT_LT(caught - exit, 6u) << "seed " << seed;
        for (std::size_t i = caught; i < matched.size(); ++i)
            ASSERT_LE(std::abs(matched[i].error()), 15.0) << "after the tunnel, fix " << i;
    }
}

} // namespace
