// Following the fixes along the route, the off-route judgement, reroutes and rejoins.
#include "ui/navigation/navigation_controller.h"
#include "core/json.h"

#include "api/session.h"
#include "location/position_service.h"
#include "tacho/tacho_service.h"
#include "ui/navigation/nav_log.h"
#include "ui/navigation/nav_rules.h"

#include <algorithm>
#include <array>

namespace corvane::ui {

namespace {
using navrules::kMovingKmh;
// Both thresholds must be met before a reroute, so one stray fix or a brief drift does not cause
// one. A single fix on the route resets the time and the count together.
constexpr auto kOffRouteFor = std::chrono::seconds(3);
constexpr int kOffRouteFixes = 2;
// Farther from the route than this, no rejoin is tried and the whole route is calculated anew.
constexpr double kFarOffM = 5000;
// Indexed by attempt, so each further try aims at a point farther down the old route.
constexpr std::array<double, 3> kLookAheadM{1500, 5000, 15000};
using navrules::kEndMarginM;
constexpr double kLastMarginM = 500;
constexpr double kShortestRejoinM = 800;
using navrules::kManeuverClearM;
using navrules::kPastManeuverM;
constexpr auto kFixGap = std::chrono::seconds(2);
} // namespace

// The corridor is 1.5 times the reported accuracy but never under 40 m. An accuracy of 50 m gives
// 75 m; a missing one counts as 20 m, whose 30 m is raised to 40 m.
double NavigationController::lateralLimit(const Fix &fix)
{
    return std::max(1.5 * fix.accuracyM.value_or(20.0), 40.0);
}

bool NavigationController::onRoute(const Fix &fix, const nav::Progress &progress)
{
    return progress.offRouteM <= lateralLimit(fix) && !progress.wrongWay;
}

nav::RouteFollower::Motion NavigationController::motionOf(const Fix &fix, std::optional<double> drivenM)
{
    nav::RouteFollower::Motion m;
    m.at = fix.recordedAt;
    m.headingDeg = fix.heading;
    if (fix.speedKmh)
        m.speedMps = *fix.speedKmh / 3.6;
    m.drivenM = drivenM;
    return m;
}

// The wait grows with the reroutes made since the vehicle was last on the route: 10 s after none,
// 30 s after one, and 300 s from the fourth on. The clamp keeps higher counts on the last entry.
std::chrono::seconds NavigationController::rerouteSpacing(int reroutes)
{
    static constexpr std::array<int, 5> kSpacing{10, 30, 60, 120, 300};
    return std::chrono::seconds(kSpacing[std::size_t(std::clamp(reroutes, 0, int(kSpacing.size()) - 1))]);
}

// Picks the point of the old route to drive back to, as a distance along it, or none when the
// attempt is out of range or too little route remains. At along 10000 on a 100000 m route, attempt
// 1 gives 11500 and attempt 2 gives 15000, unless a maneuver lies close.
std::optional<double> NavigationController::rejoinTarget(const nav::RouteData &route, double along, int attempt)
{
    if (attempt < 1 || attempt > int(kLookAheadM.size()))
        return std::nullopt;
    const double length = route.distanceM;
    double target = std::min(along + kLookAheadM[std::size_t(attempt - 1)], length - kEndMarginM);
    if (target < along + kShortestRejoinM)
        return std::nullopt;
    // A target too near a maneuver moves just past it, and the moved target is what the later
    // maneuvers are checked against.
    for (const nav::Maneuver &m : route.actions)
        if (std::abs(m.atM - target) < kManeuverClearM)
            target = m.atM + kPastManeuverM;
    // The shift past a maneuver can push the target towards the end, so it is capped once more.
    return std::min(target, length - kLastMarginM);
}

void NavigationController::onPosition()
{
    if (!m_open)
        return;
    const std::optional<Fix> fixOpt = currentFix();
    if (!fixOpt)
        return;
    const Fix fix = *fixOpt;
    // A fix already handled must not raise the off-route count a second time.
    if (fix.recordedAt == m_s.anchorAt && m_s.anchorPos)
        return;
    const double speed = fix.speedKmh.value_or(0);
    // At a standstill the last heading from driving stays, and backOnRoute() sends that one.
    if (speed >= kMovingKmh && fix.heading)
        m_s.heading = *fix.heading;

    if (!m_s.route && !m_s.busy && !retryPending()) {
        anchor(fix, std::nullopt);
        calc();
        rebuild();
        return;
    }
    if (!m_s.follower) {
        anchor(fix, std::nullopt);
    } else {
        const TimePoint now = clock().now();
        // After a gap the distance driven meanwhile (by the odometer when it has one) tells the
        // follower where to look for the vehicle.
        std::optional<double> driven;
        // The gap is measured from the previous anchor, so this has to run before anchor()
        // overwrites it.
        if (m_s.anchorPos && fix.recordedAt - m_s.anchorAt > kFixGap)
            driven = drivenSinceFix(fix.recordedAt);
        const nav::Progress progress = m_s.follower->update(fix.lat, fix.lng, motionOf(fix, driven));
        if (!onRoute(fix, progress)) {
            // Keeps the moment of the first off-route fix; later ones only raise the count.
            if (!m_s.offRouteSince)
                m_s.offRouteSince = now;
            m_s.offRouteFixes += 1;
        } else {
            m_s.offRouteSince.reset();
            m_s.offRouteFixes = 0;
            // The next departure starts again with the shortest spacing and the nearest
            // look-ahead.
            m_s.reroutes = 0;
            m_s.onRouteAlong = progress.along;
        }
        // A fix without a speed counts as moving here, so a missing speed does not block the
        // reroute.
        const bool moving = fix.speedKmh.value_or(kMovingKmh) >= kMovingKmh;
        if (!m_s.choices && !m_s.busy && m_s.offRouteSince && m_s.offRouteFixes >= kOffRouteFixes
            && now - *m_s.offRouteSince >= kOffRouteFor && now - m_s.routedAt > rerouteSpacing(m_s.reroutes)
            && moving) {
            // These are set before the call because backOnRoute() runs at once up to its first
            // wait and reads the reroute count as its attempt number.
            m_s.routedAt = now;
            m_s.reroutes += 1;
            m_s.rerouted = true;
            backOnRoute(fix);
        }
        m_s.progress = progress;
        anchor(fix, progress);
        checkVia(fix, progress);
        loadStops();
        loadOvertaking();
        loadCameras();
    }
    rebuild();
}

// Stores the fix as the base for later estimates. The along-distance is kept only when the fix is
// on the route, which relies on the caller having updated offRouteSince first.
void NavigationController::anchor(const Fix &fix, const std::optional<nav::Progress> &progress)
{
    m_s.anchorPos = nav::Point{fix.lat, fix.lng};
    m_s.fixSpeed = fix.speedKmh.value_or(0) / 3.6;
    m_s.glide.fix({fix.lat, fix.lng}, fix.recordedAt, fix.heading, m_s.fixSpeed);
    m_s.anchorAt = fix.recordedAt;
    if (progress && !m_s.offRouteSince && onRoute(fix, *progress))
        m_s.anchorAlong = progress->along;
    else
        m_s.anchorAlong.reset();
    m_s.anchorOdoKm = m_in.tacho ? m_in.tacho->odometerKm() : std::nullopt;
}

// Tries a short route back to a point ahead on the old one and falls back to calc() for the whole
// route. The fix is taken by value because the coroutine outlives the caller's reference.
QCoro::Task<void> NavigationController::backOnRoute(Fix fix)
{
    const nav::RoutePtr old = m_s.route;
    // A rejoin needs a last known on-route position, no via points and one of the first three
    // attempts, one for each look-ahead distance.
    const bool tryRejoin = old && m_s.follower && m_s.onRouteAlong && m_s.vias.empty() && m_s.reroutes >= 1
        && m_s.reroutes <= 3;
    std::optional<double> target;
    if (tryRejoin && (m_s.progress ? m_s.progress->offRouteM : 0.0) <= kFarOffM)
        target = rejoinTarget(*old, *m_s.onRouteAlong, m_s.reroutes);
    if (!target) {
        calc();
        co_return;
    }
    const double a = *m_s.onRouteAlong;
    const nav::RoutePoint join = m_s.follower->peek(*target);

    m_s.busy = true;
    m_s.error.reset();
    rebuild();

    // The controller may be destroyed while the answer is awaited, so this is checked before any
    // member is touched again.
    QPointer<NavigationController> self(this);
    std::optional<double> heading;
    if (fix.speedKmh.value_or(0) >= kMovingKmh)
        heading = m_s.heading;
    RouteOptions options;
    // Asks to arrive in the old route's direction of travel at the join, so that the two parts
    // connect.
    options.endHeading = join.bearing;
    bool full = true;
    try {
        auto call = m_in.session->routeTo({fix.lat, fix.lng}, {join.point.lat, join.point.lng}, heading,
                                          QStringLiteral("reroute"), options);
        const Json answer = co_await std::move(call);
        // The answer fits only the route it was asked for. If the screen closed or the route
        // changed meanwhile, it is dropped.
        if (!self || !self->m_open || self->m_s.route != old) {
            if (self) {
                if (self->m_open)
                    self->m_s.busy = false;
                self->m_s.again = false;
                if (self->m_open)
                    self->rebuild();
            }
            co_return;
        }
        const nav::RoutePtr fresh = nav::RouteData::fromJson(answer, clock());
        const double dt = old->timeAt(*target) - old->timeAt(a);
        // The way back may exceed the planned time by a quarter or 120 s, whichever is more. A
        // stretch planned at 200 s accepts up to 320 s, one at 1000 s up to 1250 s.
        if (fresh->durationS <= dt + std::max(0.25 * dt, 120.0)) {
            rejoinWith(old, fresh, fix, *target);
            m_s.started = true;
            m_s.failures = 0;
            full = false;
        } else {
            qCInfo(lcNavScreen).noquote()
                << QStringLiteral("back on route: %1 s for a stretch planned at %2 s").arg(fresh->durationS).arg(dt);
        }
    } catch (const std::exception &e) {
        qCInfo(lcNavScreen).noquote() << "back on route: " + json::quoted(QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    if (m_open) {
        m_s.busy = false;
        rebuild();
    }
    // A request noted during the wait forces a full calculation even after a successful rejoin.
    // The busy flag is already cleared at this point.
    if (m_s.again) {
        m_s.again = false;
        full = true;
    }
    if (full && m_open)
        calc();
}

// Replaces the old route up to x with the fresh one and carries over what was loaded for the rest.
// With x at 11500 and a fresh route of 2300 m the shift is -9200, so a point at 20000 on the old
// route lies at 10800 on the new one.
void NavigationController::rejoinWith(const nav::RoutePtr &oldRoute, const nav::RoutePtr &fresh, const Fix &fix,
                                      double x, bool sameRoad)
{
    const double shift = fresh->distanceM - x;
    const nav::RoutePtr spliced = oldRoute->rejoin(*fresh, x);
    std::shared_ptr<nav::RoadStopsAhead> stops;
    std::shared_ptr<nav::OvertakingAhead> overtaking;
    std::shared_ptr<nav::CamerasAhead> cameras;
    if (m_s.stops)
        stops = m_s.stops->rejoined(spliced, x, shift);
    if (m_s.overtaking)
        overtaking = m_s.overtaking->rejoined(spliced, x, shift);
    if (m_s.cameras)
        cameras = m_s.cameras->rejoined(spliced, x, shift);
    // The vehicle has moved on during the request, so the current fix is preferred to the one the
    // request started from.
    useRoute(spliced, currentFix().value_or(fix), std::move(stops), std::move(overtaking), std::move(cameras),
             sameRoad ? std::optional<double>(shift) : std::nullopt);
    for (double &v : m_s.viaAlongs)
        v += shift;
}

} // namespace corvane::ui
