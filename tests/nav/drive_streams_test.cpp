// The follower fed drives fix by fix, checked against where the vehicle truly was.
#include "drive_streams.h"
#include "location/distance.h"
#include "nav/route_follower.h"
#include "nav_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

using namespace corvane;
using namespace corvane::nav;
using namespace corvane::nav::navtest;

namespace {

// Both distances are in route metres, so the error is signed: positive when the follower is ahead
// of the vehicle.
struct Matched {
    double along;     // route metres the follower gave
    double trueAlong; // route metres of the noiseless position
    double offRouteM;
    int seg;
    double error() const { return along - trueAlong; }
};

// One follower takes the fixes in drive order, with positions alone; seg() describes the latest
// update, so it is read before the next fix goes in. The scale turns the geometric metres of the
// drive into route metres.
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
        // 120 km at 25 m/s takes about 4800 seconds; the check keeps a drive with few fixes from
        // meeting the bound below unnoticed.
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
            // From 100 m before the turn to 100 m after it the 15 m bound is lifted; the checks of
            // side and step still hold there.
            const bool inJunction = trueGeom > drive.outEndM - 100 && trueGeom < drive.backStartM + 100;
            if (!inJunction) {
                EXPECT_LE(std::abs(m.error()), 15.0) << "seed " << seed << " fix " << i;
            }
            const Side truth = side(trueGeom), got = side(m.along / s);
            // Only a straight swap between the carriageways fails. A match in the junction passes
            // from either side, since a noisy position near the turn may fall just across its
            // limits.
            EXPECT_FALSE((truth == Out && got == Back) || (truth == Back && got == Out)) << "seed " << seed << " fix " << i;
            if (i > 0) {
                const double step = m.along - matched[i - 1].along;
                const double trueStep = m.trueAlong - matched[i - 1].trueAlong;
                // A true step of 25 m allows a matched step from -5 to 55 m, which leaves room for
                // the noise but not for a leap far along the route.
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
    // Drives the exact vertices up to 235, five short of 240, so the follower has its place on the
    // outbound carriageway before the ambiguous fix.
    for (int k = 0; k <= 235; k += 1)
        f.update(drive.line[std::size_t(k)].lat, drive.line[std::size_t(k)].lng);
    // The return carriageway's vertex beside vertex 240 lies inside the search window too.
    const std::size_t beside = std::size_t(drive.outVertices + 5 + (drive.outVertices - 1 - 240));
    // 251 outbound vertices and five on the turn put the start of the return at 256, and ten
    // further on, at 266, comes the twin of vertex 240. With equal longitudes the next fix lies
    // equally far from both.
    ASSERT_EQ(drive.line[beside].lng, drive.line[240].lng);
    ASSERT_LT(int(beside), f.seg() + RouteFollower::kAhead);

    const double between = drive.outLat + 15.0 / 131072.0;
    const Progress p = f.update(between, drive.line[240].lng);
    // Vertex 240 ends segment 239 and begins segment 240, and of these the earlier is expected.
    // The distance off the route is half the 25.3 m gap, about 12.65 m.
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
        // Away from the turns, crossing to the leg beside costs many segments: vertex 113 lies
        // opposite vertex 37, a fall of 76, well over the 30 allowed. Small steps back caused by
        // noise pass.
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
        // No fix exists between 50 and 70 km, so the first one past the start of the tunnel is the
        // one at its exit. The drive has to reach beyond the tunnel for this loop to stop.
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
        // caught - exit is the number of fixes in a row still over 15 m wrong, so at most five
        // pass. If the follower never caught up, caught would run to the end and fail here.
        EXPECT_LT(caught - exit, 6u) << "seed " << seed;
        for (std::size_t i = caught; i < matched.size(); ++i)
            ASSERT_LE(std::abs(matched[i].error()), 15.0) << "after the tunnel, fix " << i;
    }
}

} // namespace

// --- fixes with their motion: heading, speed and time ---

namespace {

// The leg and the count of fixes into it come from the true position, so a check can allow for the
// first fixes of a leg however the follower matched them.
struct MotionMatched {
    double along;
    double trueAlong;
    double offRouteM;
    bool wrongWay;
    std::size_t leg;       // of the drive, by the true position
    int fixesIntoLeg;      // 0 for the leg's first fix
    double timeS;
    double error() const { return along - trueAlong; }
};

// Counts whole microseconds, rounded rather than cut off: 65 s becomes 65,000,000.
TimePoint at(double timeS) { return TimePoint(Micros(std::llround(timeS * 1e6))); }

// Where on `route` the noiseless position of a fix lies: its metres along the drive's own line when
// the drive follows the route, else its projection onto the route (a line that never comes near
// itself).
using Truth = std::function<double(const streams::DriveFix &)>;

// Valid only when the line driven is the route's own, since trueGeomM is measured along the drive.
// The returned function holds its own copy of the route pointer.
Truth alongTheLine(const RoutePtr &route)
{
    return [route](const streams::DriveFix &f) { return f.trueGeomM * route->scale(); };
}

// Searches all segments for the nearest, without the follower's window or memory, so the answer
// does not depend on what is being tested. Among equal distances the first segment wins.
Truth projected(const RoutePtr &route)
{
    return [route](const streams::DriveFix &f) {
        double best = 1e18, along = 0;
        const auto &line = route->polyline;
        const FlatFrame frame(f.truePos.lat);
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const SegmentHit hit = toSegment(frame.x(f.truePos.lng), FlatFrame::y(f.truePos.lat), frame.x(line[i].lng),
                                             FlatFrame::y(line[i].lat), frame.x(line[i + 1].lng),
                                             FlatFrame::y(line[i + 1].lat));
            // hit.t is the fraction along the segment: 0.25 of one running from 100 to 120 m gives
            // 105 m, which is then scaled to route metres.
            if (hit.distanceM < best) {
                best = hit.distanceM;
                along = (route->cum()[i] + (route->cum()[i + 1] - route->cum()[i]) * hit.t) * route->scale();
            }
        }
        return along;
    };
}

// Feeds the fixes with their motion, the headings a little off (±`headingNoiseDeg`); `driven`
// gives a fix's metres driven since the one before when an odometer would know them.
std::vector<MotionMatched> followMoving(const RoutePtr &route, const streams::Legs &drive, const Truth &truth,
                                        std::uint32_t seed, double headingNoiseDeg = 10,
                                        const std::function<std::optional<double>(std::size_t)> &driven = {})
{
    RouteFollower f(route);
    streams::Noise noise(seed + 77);
    std::vector<MotionMatched> out;
    std::size_t leg = 0;
    int into = 0;
    for (std::size_t k = 0; k < drive.fixes.size(); ++k) {
        const auto &fix = drive.fixes[k];
        RouteFollower::Motion m;
        m.at = at(fix.timeS);
        // Adding 360 before fmod keeps the heading from 0 up to 360: 3 with noise of -8 gives 355,
        // and 355 with noise of +8 gives 3.
        m.headingDeg = std::fmod(fix.headingDeg + noise.next(headingNoiseDeg) + 360.0, 360.0);
        m.speedMps = fix.speedMps;
        if (driven)
            m.drivenM = driven(k);
        const Progress p = f.update(fix.pos.lat, fix.pos.lng, m);
        std::size_t l = 0;
        // Takes the last leg that begins at or before the fix, so a leg without length is passed
        // over: with {0, 3000, 3000, 6000} a fix at 3000 belongs to leg 2.
        while (l + 1 < drive.legsFromM.size() && fix.trueGeomM >= drive.legsFromM[l + 1])
            ++l;
        // k > 0 matters for the first fix, whose leg equals the initial 0 and would otherwise
        // count as 1.
        into = l == leg && k > 0 ? into + 1 : 0;
        leg = l;
        out.push_back({p.along, truth(fix), p.offRouteM, p.wrongWay, l, into, fix.timeS});
    }
    return out;
}

// Every fix after the first 3 of its leg lies within 30 m of the truth.
void expectWithinThirtyMetres(const std::vector<MotionMatched> &matched, const std::string &what)
{
    int bad = 0;
    for (std::size_t i = 0; i < matched.size(); ++i) {
        const MotionMatched &m = matched[i];
        if (m.fixesIntoLeg < 3 || std::abs(m.error()) <= 30.0)
            continue;
        // Three failures are described in full and the rest only counted, so one lost leg does not
        // flood the log.
        if (++bad <= 3)
            ADD_FAILURE() << what << ": fix " << i << " (leg " << m.leg << ", " << m.fixesIntoLeg << " into it) at "
                          << m.along << " m, truly " << m.trueAlong << " m";
    }
    EXPECT_EQ(bad, 0) << what;
}

// Builds a route 1 % longer than its geometry, so geometric and route metres differ and a mix-up
// can show. Actions are given in geometric metres and scaled alike: a turn at 3000 lands at 3030.
RoutePtr withActions(std::vector<Point> line, std::vector<std::pair<double, QString>> actions)
{
    RouteDraft d;
    const auto cum = streams::lengths(line);
    d.distanceM = int(std::lround(cum.back() * 1.01));
    d.durationS = d.distanceM / 18;
    d.polyline = std::move(line);
    for (const auto &[geomM, type] : actions) {
        Maneuver m;
        m.type = type;
        m.atM = int(std::lround(geomM * 1.01));
        d.actions.push_back(m);
    }
    return RouteData::build(std::move(d));
}

TEST(DriveStreamsWithMotion, AnOutAndBackRouteKeepsTheLegItIsOn)
{
    // With apartM 0 both directions share one line, so a single position cannot tell the legs
    // apart.
    const struct {
        const char *name;
        double apartM;
        double backM;
        bool uTurn;
    } cases[] = {
        {"return on the same line", 0, 3000, false},
        {"return 5 m beside", 5, 3000, false},
        {"return 15 m beside", 15, 3000, false},
        {"a uTurn mid-route", 0, 1000, true},
    };
    for (const auto &c : cases)
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            const auto drive = streams::outAndBack(c.apartM, seed, 3000, c.backM);
            // Only the mid-route case declares its turns; in the others the route carries no
            // action, and the follower has the line and the motion to go by.
            const auto route = withActions(drive.line, c.uTurn ? std::vector<std::pair<double, QString>>{
                                                                     {drive.legsFromM[1], "uTurn"}, {drive.legsFromM[3], "turn"}}
                                                               : std::vector<std::pair<double, QString>>{});
            const std::string what = std::string(c.name) + ", seed " + std::to_string(seed);
            const auto matched = followMoving(route, drive, alongTheLine(route), seed);
            expectWithinThirtyMetres(matched, what);
            EXPECT_TRUE(std::none_of(matched.begin(), matched.end(), [](const MotionMatched &m) { return m.wrongWay; }))
                << what << ": a planned turn is never the wrong way";
            EXPECT_GT(matched.back().along, route->distanceM - 40) << what;
        }
}

TEST(DriveStreamsWithMotion, AnUnplannedUTurnIsFollowedBackAndCalledTheWrongWay)
{
    for (double apartM : {0.0, 12.0})
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            const auto drive = streams::unplannedUTurn(apartM, seed);
            const auto route = withActions(drive.line, {});
            const std::string what = "apart " + std::to_string(apartM) + ", seed " + std::to_string(seed);
            // The truth has to be projected: trueGeomM goes on growing during the drive back,
            // while the place on the route moves towards its start.
            const auto matched = followMoving(route, drive, projected(route), seed);
            expectWithinThirtyMetres(matched, what);
            std::optional<double> turnedAt, wrongAt;
            for (const MotionMatched &m : matched) {
                if (m.leg == 2 && !turnedAt)
                    turnedAt = m.timeS;
                if (m.wrongWay && !wrongAt)
                    wrongAt = m.timeS;
            }
            ASSERT_TRUE(turnedAt && wrongAt) << what;
            // Ten seconds either way leave room for the turn itself: at 12 m apart the half circle
            // is about 19 m, some four seconds at 5 m/s, driven before leg 2 starts.
            EXPECT_GE(*wrongAt, *turnedAt - 10) << what << ": not before the turn";
            EXPECT_LE(*wrongAt, *turnedAt + 10) << what;
            // Once the wrong way, for the rest of the drive back.
            for (const MotionMatched &m : matched) {
                if (m.timeS > *wrongAt) {
                    EXPECT_TRUE(m.wrongWay) << what << " at " << m.timeS << " s";
                }
            }
        }
}

TEST(DriveStreamsWithMotion, AfterATwentyKilometreGapTheFirstFixIsOnTheRoute)
{
    const auto line = streams::motorwayLine(120'000);
    const auto route = routeOver(line, 1.02, 4800);
    const auto inTunnel = [](double s) { return s >= streams::kTunnelFromM && s < streams::kTunnelToM; };
    const struct {
        const char *name;
        double tunnelMps; // the speed inside the tunnel
        bool odometer;    // the metres driven are known
    } cases[] = {
        {"at the same speed", 25, false},
        {"slower inside, by the odometer", 12, true},
    };
    for (const auto &c : cases)
        for (std::uint32_t seed : {1u, 2u}) {
            streams::Legs drive;
            drive.line = line;
            drive.fixes = streams::replay(
                line, [&](double s) { return inTunnel(s) ? c.tunnelMps : 25.0; }, 5.0, seed, inTunnel);
            drive.legsFromM = {0, streams::kTunnelFromM};
            // The metres driven span the tunnel in one value, from the last fix before it to the
            // first beyond. At 12 m/s inside, the gap lasts about 1667 s, in which 25 m/s would
            // have covered some 41.7 km instead of 20.
            const auto driven = [&](std::size_t k) -> std::optional<double> {
                if (!c.odometer || k == 0)
                    return std::nullopt;
                return (drive.fixes[k].trueGeomM - drive.fixes[k - 1].trueGeomM) * route->scale();
            };
            const std::string what = std::string(c.name) + ", seed " + std::to_string(seed);
            const auto matched = followMoving(route, drive, alongTheLine(route), seed, 10, driven);
            for (std::size_t i = 0; i < matched.size(); ++i)
                if (std::abs(matched[i].error()) > 30.0) {
                    ADD_FAILURE() << what << ": fix " << i << " at " << matched[i].along << ", truly "
                                  << matched[i].trueAlong;
                    break;
                }
            const auto exit = std::find_if(matched.begin(), matched.end(),
                                           [](const MotionMatched &m) { return m.leg == 1; });
            // Leg 1 starts with the tunnel, but as no fix lies inside, its first one is past the
            // exit; it must exist before it is read.
            ASSERT_NE(exit, matched.end());
            EXPECT_LT(exit->offRouteM, 20) << what;
        }
}

TEST(DriveStreamsWithMotion, TenMinutesStandingWithJitterNeverFlipsTheLeg)
{
    // A corner to the left 15 m ahead; and a dead-end customer 20 m before the turn, its return 5 m beside.
    auto corner = streams::walkLine({44.0, 25.0}, 1000, 20.0, [](double) { return 90.0; });
    const auto north = streams::walkLine(corner.back(), 1000, 20.0, [](double) { return 0.0; });
    // Read before the northern part is added, while the last entry is still the corner.
    const double cornerM = streams::lengths(corner).back();
    corner.insert(corner.end(), north.begin() + 1, north.end());
    const auto customer = streams::outAndBack(5, 9, 1000, 1000);
    const struct {
        const char *name;
        std::vector<Point> line;
        double stopM;
        double legEndM; // the stop's leg ends here
    } cases[] = {
        {"before a corner", corner, cornerM - 15, cornerM},
        {"at a customer before the turn", customer.line, customer.legsFromM[1] - 20, customer.legsFromM[1]},
    };
    for (const auto &c : cases)
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            // 600 s of standing gives 600 fixes off by up to 12 m per axis, 15 or 20 m before the
            // end of the leg. Their heading is random already, so followMoving is told to add no
            // noise.
            const auto drive = streams::standstill(c.line, c.stopM, 600, 12, seed);
            const auto route = withActions(c.line, {});
            const std::string what = std::string(c.name) + ", seed " + std::to_string(seed);
            const auto matched = followMoving(route, drive, alongTheLine(route), seed, 0);
            expectWithinThirtyMetres(matched, what);
            double furthest = 0;
            // Leg 1 is the stop. Its furthest match must not pass the end of the leg, so drifting
            // round the corner or onto the way back fails even where the error stays within 30 m.
            for (const MotionMatched &m : matched)
                if (m.leg == 1) {
                    furthest = std::max(furthest, m.along);
                    EXPECT_FALSE(m.wrongWay) << what;
                }
            EXPECT_LE(furthest, c.legEndM * route->scale()) << what << ": matched past the stop's leg";
            EXPECT_GT(matched.back().along, route->distanceM - 40) << what;
        }
}

TEST(DriveStreamsWithMotion, TheLandedDrivesMatchAsClosely)
{
    for (std::uint32_t seed : {1u, 2u}) {
        streams::Legs motorway;
        // The cast assigns only the Drive part; legsFromM is filled in separately, with the whole
        // drive as one leg.
        static_cast<streams::Drive &>(motorway) = streams::motorway(seed, 30'000);
        motorway.legsFromM = {0};
        streams::Legs hairpins;
        static_cast<streams::Drive &>(hairpins) = streams::hairpins(seed);
        hairpins.legsFromM = {0};
        for (const streams::Legs *drive : {&motorway, &hairpins}) {
            const auto route = routeOver(drive->line, 1.02, 4800);
            for (const MotionMatched &m : followMoving(route, *drive, alongTheLine(route), seed))
                ASSERT_LE(std::abs(m.error()), 15.0) << "seed " << seed;
        }
        const auto twin = streams::twinCarriageways(seed);
        streams::Legs twins;
        static_cast<streams::Drive &>(twins) = twin;
        // Leg 1 reaches from 100 m before the turn to 100 m after it, and its fixes are skipped
        // below, as in the test without motion.
        twins.legsFromM = {0, twin.outEndM - 100, twin.backStartM + 100};
        const auto route = routeOver(twin.line, 1.01, 900);
        for (const MotionMatched &m : followMoving(route, twins, alongTheLine(route), seed)) {
            if (m.leg != 1) {
                ASSERT_LE(std::abs(m.error()), 15.0) << "seed " << seed;
            }
        }
    }
}

} // namespace
