// Detours: a new way around a long jam ahead, and the road ahead asked again every so often for a
// faster way or fresher times. Both ask in the background; their failures are only logged.
#include "ui/navigation/navigation_controller.h"
#include "core/json.h"

#include "api/session.h"
#include "i18n/tr.h"
#include "nav/route_follower.h"
#include "nav/traffic_ahead.h"
#include "ui/navigation/nav_log.h"
#include "ui/navigation/nav_rules.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {
using navrules::kMovingKmh;
using navrules::kAlternatives;
constexpr double kJamPastHereM = 200;
constexpr int kLongJamS = 300;
constexpr double kJamWithinS = 3600;
constexpr int kDetourGainS = 120;
constexpr auto kAheadEvery = std::chrono::seconds(900);
constexpr double kAheadM = 100'000;
using navrules::kEndMarginM;
constexpr double kViaMarginM = 300;
using navrules::kManeuverClearM;
using navrules::kPastManeuverM;
constexpr double kShortestAheadM = 8000;
constexpr int kAheadGainS = 180;
constexpr int kWorthNamingS = 60;
constexpr auto kPauseAfterSkip = std::chrono::seconds(1800);

// "42.698,23.322": the jam's start, stable across the routes that pass it.
QString jamKey(const nav::RouteFollower *follower, double startM)
{
    if (!follower)
        return QString::number(startM);
    // Three decimals are about 111 m of latitude, so a small shift of the start usually keeps the
    // key. Starts that round alike count as one jam.
    const nav::Point p = follower->peek(startM).point;
    return QString::number(p.lat, 'f', 3) + QLatin1Char(',') + QString::number(p.lng, 'f', 3);
}
constexpr double kLeftRouteM = 15; // two answers' lines of one road lie closer

// Where `offered`, which starts on `base` near along-distance `from`, leaves it: the along-distance
// of its last point within 15 m of `base`; none when it never leaves.
std::optional<double> leavesAt(const nav::RoutePtr &base, const nav::RouteData &offered, double from)
{
    // A follower of its own, so that tracing the offer does not disturb the navigation's; seek()
    // starts the matching near the vehicle.
    nav::RouteFollower follower(base);
    follower.seek(from);
    std::optional<double> along;
    for (const nav::Point &p : offered.polyline) {
        const nav::Progress at = follower.update(p.lat, p.lng);
        // If the points at 1000 and 1200 m lie on the base and the next is 40 m off it, the answer
        // is 1200. If already the first is off, it is `from`.
        if (at.offRouteM > kLeftRouteM)
            return along.value_or(from);
        along = at.along;
    }
    return std::nullopt;
}
} // namespace

bool NavigationController::offerStale() const
{
    if (!m_s.offer)
        return false;
    // Compares the route objects, so an offer made for one route object does not survive its
    // replacement, even by the same road with newer times.
    if (!m_s.route || m_s.route != m_s.offerBase)
        return true;
    if (!m_s.progress)
        return false;
    const double here = m_s.estAlong.value_or(m_s.progress->along);
    // Too late to turn off, past the jam, or within the arrival radius. With the leaving point at
    // 5200 m, an offer is stale at 5210 m.
    return (m_s.offerLeaveAlong && here > *m_s.offerLeaveAlong)
        || (m_s.offerJamEndAlong && here > *m_s.offerJamEndAlong)
        || m_s.progress->remainingM <= double(destination().arrivalRadiusM);
}

void NavigationController::dropStaleOffer()
{
    if (!offerStale())
        return;
    // The other offer fields keep their values; they are all written again with the next offer.
    m_s.offer.reset();
    rebuild();
}

void NavigationController::checkJamDetour()
{
    const std::optional<Fix> fix = currentFix();
    // One request at a time, and none beside an open offer. Routes with vias are left out, since
    // jamDetour() asks straight for the destination.
    if (!m_s.route || !m_s.progress || !fix || m_s.choices || m_s.jamBusy || m_s.offer || !m_s.vias.empty()
        || m_s.offRouteSince)
        return;
    const double here = m_s.estAlong.value_or(m_s.progress->along);
    // Jams up to judgedTo were already weighed by aheadCheck(). With the vehicle at 3000 m and
    // judgedTo at 40000, the search starts at 40000.
    const double from = std::max(here + kJamPastHereM, m_s.judgedTo);
    const auto jam = std::find_if(m_s.route->traffic.begin(), m_s.route->traffic.end(),
                                  [from](const nav::TrafficStretch &t) { return t.startM > from && t.delayS >= kLongJamS; });
    if (jam == m_s.route->traffic.end())
        return;
    const QString key = jamKey(m_s.follower.get(), jam->startM);
    if (m_s.jamsAsked.contains(key))
        return;
    // Must stay ahead of the insert below, or a jam still too far off would be marked as asked and
    // never come up again.
    if (m_s.route->timeAt(jam->startM) - m_s.route->timeAt(here) > kJamWithinS)
        return; // asked once it comes within the hour
    // Marked before the answer is known, so a failed request is not repeated for this jam.
    m_s.jamsAsked.insert(key);
    m_s.jamBusy = true;
    jamDetour(m_s.route, *jam, *fix, here);
}

// The arguments are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<void> NavigationController::jamDetour(nav::RoutePtr base, nav::TrafficStretch jam, Fix fix, double here)
{
    QPointer<NavigationController> self(this);
    std::optional<double> heading;
    if (fix.speedKmh.value_or(0) >= kMovingKmh)
        heading = m_s.heading;
    RouteOptions options;
    options.alternatives = kAlternatives;
    const nav::Point to = dest();
    try {
        auto call = m_in.session->routeTo({fix.lat, fix.lng}, {to.lat, to.lng}, heading, QStringLiteral("detour"), options);
        const Json answer = co_await std::move(call);
        // The wait may outlast the controller, the navigation or the route. self is tested first,
        // and an answer for a replaced route is dropped.
        if (self && self->m_open && self->m_s.route == base) {
            const nav::RoutePtr main = nav::RouteData::fromJson(answer, clock());
            std::vector<nav::RoutePtr> faster;
            for (const nav::RoutePtr &alt : main->alternatives)
                if (alt->durationS + kDetourGainS < main->durationS)
                    faster.push_back(alt);
            std::stable_sort(faster.begin(), faster.end(),
                             [](const nav::RoutePtr &a, const nav::RoutePtr &b) { return a->durationS < b->durationS; });
            if (!faster.empty()) {
                m_s.offerJam = jam;
                // The saving is measured against the main route of the same answer, not the older
                // times of `base`.
                m_s.offerSavesS = main->durationS - faster.front()->durationS;
                m_s.offerExtraM = faster.front()->distanceM - main->distanceM;
                // These routes run to the destination, so takeDetour() must find no join.
                m_s.offerJoinAlong.reset();
                m_s.offerBase = base;
                m_s.offerLeaveAlong = leavesAt(base, *faster.front(), here);
                m_s.offerJamEndAlong = jam.endM;
                // Moved last, since the lines above still read faster.front().
                m_s.offer = std::move(faster);
                rebuild();
            }
        }
    } catch (const std::exception &e) {
        qCInfo(lcNavScreen).noquote() << "jam detour: " + json::quoted(QString::fromUtf8(e.what()));
    }
    // Reached after success and failure alike; a flag left set would block later checks of both
    // kinds.
    if (self)
        self->m_s.jamBusy = false;
}

void NavigationController::checkTrafficAhead()
{
    const std::optional<Fix> fix = currentFix();
    if (!m_s.route || !m_s.progress || !fix || !m_s.follower || m_s.choices || m_s.busy || m_s.aheadBusy
        || m_s.jamBusy || m_s.offer || m_s.offRouteSince)
        return;
    if (fix->speedKmh.value_or(0) < kMovingKmh)
        return;
    const TimePoint now = clock().now();
    // A route newer than the last request lifts the 15-minute wait.
    if (m_s.aheadAt && *m_s.aheadAt > m_s.routedAt && now - *m_s.aheadAt < kAheadEvery)
        return;
    const nav::RouteData &route = *m_s.route;
    const double here = m_s.estAlong.value_or(m_s.progress->along);
    // The smaller of the two keeps the distance and time driven since the base from going
    // negative.
    const double from = std::min(m_s.baseAlong, here);
    if (!nav::TrafficAhead::due(now - m_s.baseAt, here - from, route.timeAt(here) - route.timeAt(from)))
        return;
    // With 250 km left the join lies 100 km ahead; near the end it stays kEndMarginM short of it.
    // A via pulls it to 300 m before the via, so the new piece cannot bypass it.
    double target = std::min(here + kAheadM, route.distanceM - kEndMarginM);
    if (!m_s.viaAlongs.empty())
        target = std::min(target, m_s.viaAlongs.front() - kViaMarginM);
    // Keeps the join off a maneuver by moving it just past one that is too close.
    for (const nav::Maneuver &m : route.actions)
        if (std::abs(m.atM - target) < kManeuverClearM)
            target = m.atM + kPastManeuverM;
    // A join under 8 km away, or already behind after the margins, is not worth a request.
    if (target - here < kShortestAheadM)
        return;
    m_s.aheadAt = now;
    m_s.aheadBusy = true;
    aheadCheck(m_s.route, *fix, here, target, m_s.follower->peek(target));
}

QCoro::Task<void> NavigationController::aheadCheck(nav::RoutePtr base, Fix fix, double here, double target,
                                                   nav::RoutePoint join)
{
    QPointer<NavigationController> self(this);
    RouteOptions options;
    options.alternatives = kAlternatives;
    // The answer has to reach the join in the route's direction, as the rest of the current route
    // is driven from there.
    options.endHeading = join.bearing;
    try {
        auto call = m_in.session->routeTo({fix.lat, fix.lng}, {join.point.lat, join.point.lng}, m_s.heading,
                                          QStringLiteral("ahead"), options);
        const Json answer = co_await std::move(call);
        // Choices, leaving the route or another offer may have come up during the wait, so the
        // conditions are tested again.
        if (self && self->m_open && self->m_s.route == base && !self->m_s.choices && !self->m_s.offRouteSince
            && !self->m_s.offer) {
            const nav::RoutePtr main = nav::RouteData::fromJson(answer, clock());
            std::vector<nav::RoutePtr> candidates{main};
            candidates.insert(candidates.end(), main->alternatives.begin(), main->alternatives.end());
            // The first candidate that stays on the current road gives fresh times for it.
            nav::RoutePtr same;
            for (const nav::RoutePtr &c : candidates)
                if (c->keepsTo(*base, here, target)) {
                    same = c;
                    break;
                }
            // When no candidate keeps to the road, the route's own times serve: 5000 s at the
            // target less 800 s here make 4200 s. A best of 4000 s then saves 200 s and is
            // offered; 4050 s saves only 150 and is not.
            const int sameSecs = same ? same->durationS : int(std::lround(base->timeAt(target) - base->timeAt(here)));
            nav::RoutePtr best;
            for (const nav::RoutePtr &c : candidates)
                if (c != same && (!best || c->durationS < best->durationS))
                    best = c;
            const TimePoint now = clock().now();
            const bool paused = m_s.offersPausedUntil && now < *m_s.offersPausedUntil;
            // During a pause nothing is offered, yet the branch below still brings in fresh times.
            // The last test rejects a best that is merely the current road again.
            if (best && !paused && sameSecs >= best->durationS + kAheadGainS && !best->keepsTo(*base, here, target)) {
                std::optional<nav::TrafficStretch> jam;
                if (same)
                    for (const nav::TrafficStretch &t : same->traffic)
                        if (t.delayS >= kWorthNamingS && (!jam || t.delayS > jam->delayS))
                            jam = t;
                m_s.offerJam = jam;
                m_s.offerSavesS = sameSecs - best->durationS;
                // The answer ends at the join, so it is compared with the piece of the route from
                // here to there.
                m_s.offerExtraM = best->distanceM - int(std::lround(target - here));
                m_s.offerJoinAlong = target;
                m_s.offerBase = base;
                m_s.offerLeaveAlong = leavesAt(base, *best, here);
                // The answer's stretches count from here.
                m_s.offerJamEndAlong = jam ? std::optional<double>(here + jam->endM) : std::nullopt;
                m_s.offer = std::vector<nav::RoutePtr>{best};
                rebuild();
            } else if (same) {
                rejoinWith(base, same, fix, target, true);
                m_s.judgedTo = same->distanceM; // the join on the spliced route: jams before it were weighed
            }
        }
    } catch (const std::exception &e) {
        qCInfo(lcNavScreen).noquote() << "traffic ahead: " + json::quoted(QString::fromUtf8(e.what()));
    }
    if (self)
        self->m_s.aheadBusy = false;
}

void NavigationController::takeDetour(nav::RoutePtr route)
{
    const std::optional<Fix> fix = currentFix();
    const nav::RoutePtr current = m_s.route;
    // The join and the liveness are read before the offer is cleared; without an offer,
    // offerStale() would always say no.
    const std::optional<double> join = m_s.offerJoinAlong;
    // Only a route of the offer on screen, while it still fits, is taken.
    const bool live = m_s.offer && std::find(m_s.offer->begin(), m_s.offer->end(), route) != m_s.offer->end()
        && !offerStale();
    m_s.offer.reset();
    rebuild();
    if (!m_open || !fix || !current || !route || !live)
        return;
    // Without a join the route leads to the destination and replaces the current one; with a join
    // it replaces only the part before it.
    if (!join)
        useRoute(route, *fix);
    else
        rejoinWith(current, route, *fix, *join);
    showSnack(m_s.offerJam ? i18n::tr(QStringLiteral("Нов маршрут – около задръстването"))
                           : i18n::tr(QStringLiteral("Нов маршрут – по-бързият път")));
}

void NavigationController::skipDetour()
{
    // Only offers with a join start the 30-minute pause. A skipped jam detour needs none, as its
    // jam is already in jamsAsked.
    if (m_s.offerJoinAlong)
        m_s.offersPausedUntil = clock().now() + kPauseAfterSkip;
    m_s.offer.reset();
    rebuild();
}

} // namespace corvane::ui
