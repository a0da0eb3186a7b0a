// What the signs and the voice read from the route: the limit in force, a camera's limit, whether
// an overtaking ban applies to the boarded vehicle, and the lanes to take before a maneuver.
#include "ui/navigation/navigation_controller.h"

#include "api/session.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {
constexpr double kCameraLimitPastM = 5;
constexpr double kBeforeTurnM = 40;
constexpr double kAfterTurnM = 130;
constexpr std::int64_t kLightVanKg = 3500;
constexpr double kLookS = 45;
constexpr double kLeastLookM = 1000;
} // namespace

// The limit in force at a distance along the route: the last entry at or before it. Relies on the
// entries being sorted by `atM`. With 90 from 0 m and 50 from 1200 m, 1199 gives 90 and 1200 gives
// 50. Nothing comes back before the first entry or where the entry has no figure.
std::optional<int> NavigationController::limitAt(double along) const
{
    if (!m_s.route)
        return std::nullopt;
    const nav::SpeedLimit *last = nullptr;
    for (const nav::SpeedLimit &l : m_s.route->speedLimits) {
        if (l.atM > along)
            break;
        last = &l;
    }
    return last ? last->kmh : std::nullopt;
}

// The distance covered in 45 s, but at least 1000 m: 25 m/s gives 1125 m, 10 m/s gives 1000 m.
double NavigationController::lookAhead() const { return std::max(m_s.fixSpeed * kLookS, kLeastLookM); }

// Looks at the nearest change only. If that one has no figure, repeats the current limit or lies
// too far ahead, nothing is returned, even if another change follows it.
std::optional<NavigationController::LimitAhead> NavigationController::nextLimit(const nav::Progress &progress) const
{
    if (!m_s.route || m_s.offRouteSince)
        return std::nullopt;
    const double along = m_s.estAlong.value_or(progress.along);
    const auto &limits = m_s.route->speedLimits;
    const auto next = std::find_if(limits.begin(), limits.end(), [along](const nav::SpeedLimit &l) { return l.atM > along; });
    if (next == limits.end() || !next->kmh || next->kmh == progress.limitKmh || next->atM - along > lookAhead())
        return std::nullopt;
    return LimitAhead{*next->kmh, next->atM - along};
}

std::optional<int> NavigationController::cameraLimit(const nav::RoadCamera &camera) const
{
    // Read 5 m past the camera, so that a limit starting right at it counts. When camera and route
    // both have a figure, the lower one wins.
    const std::optional<int> route = limitAt(camera.alongM + kCameraLimitPastM);
    if (camera.maxspeed && route)
        return std::min(*camera.maxspeed, *route);
    return camera.maxspeed ? camera.maxspeed : route;
}

// True means that the ban doesn't concern the boarded vehicle. Without an assignment nothing is
// skipped.
bool NavigationController::overtakingSkip(const nav::NoOvertaking &zone) const
{
    const auto &assignment = m_in.session->assignment();
    if (!assignment)
        return false;
    const VehicleRef &vehicle = assignment->vehicle;
    std::optional<std::int64_t> weight;
    if (vehicle.maxWeightKg) {
        weight = *vehicle.maxWeightKg;
        // The trailer's weight is added unless the vehicle's figures already include it: 18000 kg
        // and a 24000 kg trailer make 42000 kg.
        if (!vehicle.specsCombined.value_or(false) && assignment->trailer)
            *weight += assignment->trailer->maxWeightKg.value_or(0);
    }
    // A weight on the sign decides before the vehicle type. A vehicle exactly at the threshold is
    // still exempt: 7500 kg against 7.5 t gives true.
    if (zone.minWeightT && weight)
        return double(*weight) <= *zone.minWeightT * 1000.0;
    // On a ban for heavy vehicles a car or van is exempt up to 3500 kg with its trailer, or when
    // its weight is unknown.
    if (zone.hgv && (vehicle.type == QLatin1String("car") || vehicle.type == QLatin1String("van")))
        return !weight || *weight <= kLightVanKg;
    return false;
}

std::optional<nav::LaneChoice> NavigationController::laneChoice(const nav::Maneuver &maneuver,
                                                                const nav::Lanes &lanes) const
{
    std::optional<double> bend;
    if (m_s.follower) {
        const double before = m_s.follower->peek(std::max(maneuver.atM - kBeforeTurnM, 0.0)).bearing;
        const double after = m_s.follower->peek(maneuver.atM + kAfterTurnM).bearing;
        // Brings the turn into -180 to 180 degrees. From 350 to 20: 20 - 350 + 540 = 210, less 180
        // is 30; from 20 to 350 the result is -30.
        bend = std::fmod(after - before + 540.0, 360.0) - 180.0;
    }
    return nav::chooseLanes(lanes, maneuver.type, maneuver.direction, bend);
}

} // namespace corvane::ui
