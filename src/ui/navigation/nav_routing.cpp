// Full route requests, their failures and retries, and taking a route for driving.
#include "ui/navigation/navigation_controller.h"
#include "core/json.h"

#include "api/api_error.h"
#include "api/session.h"
#include "i18n/tr.h"
#include "location/position_service.h"
#include "nav/route_vehicle.h"
#include "ui/navigation/nav_log.h"
#include "ui/navigation/nav_rules.h"

#include <cmath>

namespace corvane::ui {

namespace {
using navrules::kMovingKmh;
using navrules::kAlternatives;
constexpr auto kCountdownPeriod = std::chrono::seconds(1);
constexpr int kCountdownFrom = 10;
} // namespace

// Turns a failed request into the text to show and whether to try again. The stored exception is
// rethrown so that the handlers can pick it by type, with the catch-all last for anything not
// derived from `std::exception`.
NavigationController::FailureText NavigationController::failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Status 0 and the 5xx range count as passing trouble and are retried. Any other status,
        // such as 404, shows the server's own message and stops there, since the same request
        // would be refused again.
        if (e.status() == 0 || e.status() >= 500)
            return {i18n::tr(QStringLiteral("Няма връзка със сървъра – опитвам пак…")), true};
        return {e.message(), false};
    } catch (const ApiError &e) {
        if (e.reason() == ApiFailure::TimedOut)
            return {i18n::tr(QStringLiteral("Бавна връзка – маршрутът не дойде навреме, опитвам пак…")), true};
        if (e.reason() == ApiFailure::NoConnection && e.connectFailed())
            return {i18n::tr(QStringLiteral("Няма интернет – опитвам пак, щом има връзка…")), true};
        return {i18n::tr(QStringLiteral("Връзката прекъсна – опитвам пак…")), true};
    } catch (const std::exception &e) {
        const QString what = QString::fromUtf8(e.what());
        qCWarning(lcNavScreen).noquote() << "route: " + json::quoted(what);
        return {i18n::tr(QStringLiteral("Маршрутът не се получи: {error} – опитвам пак…"),
                         {{QStringLiteral("error"), what}}),
                true};
    } catch (...) {
        qCWarning(lcNavScreen).noquote() << "route: unknown failure";
        return {i18n::tr(QStringLiteral("Маршрутът не се получи: {error} – опитвам пак…"),
                         {{QStringLiteral("error"), QStringLiteral("?")}}),
                true};
    }
}

// Asks for a full route from the current fix through the vias to the destination, then puts it in
// use. One request runs at a time: a call made while `busy` is set only raises `again`, and the
// running one starts a fresh calculation when it ends, so several changes made meanwhile cost one
// more request.
QCoro::Task<void> NavigationController::calc()
{
    if (!m_open)
        co_return;
    if (m_s.busy) {
        m_s.again = true;
        co_return;
    }
    const std::optional<Fix> fix = currentFix();
    // Without a fix there is no start point; the message is shown and `busy` stays unset, so a
    // later call can go ahead.
    if (!fix) {
        m_s.error = i18n::tr(QStringLiteral("Чакам GPS позиция (тахограф или телефон)…"));
        rebuild();
        co_return;
    }
    m_s.busy = true;
    m_s.error.reset();
    rebuild();

    QPointer<NavigationController> self(this);
    // Copied before the wait, because the driver may change the points while the request is under
    // way; the answer's legs have to be matched with the vias that were sent.
    const std::vector<Waypoint> vias = m_s.vias;
    const StopModel dest = destination();
    std::optional<double> heading;
    // The heading goes along only from 5 km/h up; at lower speeds the request leaves it out.
    if (fix->speedKmh.value_or(0) >= kMovingKmh)
        heading = m_s.heading;
    const QString purpose = m_s.started ? QStringLiteral("reroute") : QStringLiteral("start");
    RouteOptions options;
    // Alternatives are wanted only before driving starts and only with no vias; in every other
    // case the count is 0.
    options.alternatives = !m_s.started && vias.empty() ? kAlternatives : 0;
    for (const Waypoint &v : vias)
        options.vias.push_back({v.position.lat, v.position.lng});

    std::exception_ptr failure;
    try {
        auto call = m_in.session->routeTo({fix->lat, fix->lng}, {dest.lat, dest.lng}, heading, purpose, options);
        const Json answer = co_await std::move(call);
        // The wait may outlive the controller or the open screen, so nothing of `this` is touched
        // before both are checked.
        if (self && self->m_open) {
            const nav::RoutePtr route = nav::RouteData::fromJson(answer, clock());
            tellVehicle(answer);
            m_s.viaAlongs.clear();
            // The last leg ends at the destination and is left out. With two vias and leg ends at
            // 10000, 25000 and 40000 m, the vias get 10000 and 25000.
            for (std::size_t i = 0; i < vias.size() && i + 1 < route->legEnds.size(); ++i)
                m_s.viaAlongs.push_back(route->legEnds[i]);
            // The vehicle has moved during the request, so the newest fix places it on the route;
            // the one sent is the fallback.
            const Fix from = currentFix().value_or(*fix);
            if (!m_s.started && !route->alternatives.empty()) {
                std::vector<nav::RoutePtr> choices{route};
                choices.insert(choices.end(), route->alternatives.begin(), route->alternatives.end());
                m_s.choices = std::move(choices);
                m_s.chosen = 0;
                m_s.countdown = kCountdownFrom;
                rebuild();
                // The first route is taken into use at once, while the choice is still open, so
                // there is a route and progress behind the countdown.
                useRoute(route, from);
                // Ends a countdown left from an earlier answer before the new timer takes its
                // place; two of them would count the seconds down twice as fast.
                stopCountdown();
                // Ticks once a second from 10: nine ticks only redraw the number, the tenth
                // reaches 0, stops the timer and starts driving.
                m_countdownTimer = clock().every(kCountdownPeriod, this, [this] {
                    if (!m_open) {
                        stopCountdown();
                        return;
                    }
                    m_s.countdown -= 1;
                    if (m_s.countdown > 0) {
                        rebuild();
                        return;
                    }
                    stopCountdown();
                    startDriving();
                });
                // Put off with a zero delay, so the fitting runs after this function has finished
                // updating the state.
                clock().singleShot(Millis(0), this, [this] { fitChoices(); });
            } else {
                m_s.started = true;
                useRoute(route, from);
            }
            // A route that arrived sets the retry delay back to its shortest step.
            m_s.failures = 0;
        }
    } catch (...) {
        // Only stored here, so that success and failure share the checks for a deleted or closed
        // controller below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && m_open) {
        const FailureText f = failureText(failure);
        m_s.error = f.text;
        if (f.retry)
            retryLater();
    }
    if (m_open) {
        m_s.busy = false;
        rebuild();
    }
    // Runs after `busy` is cleared, otherwise the new call would only set `again` once more. It
    // reads the vias, destination and fix afresh.
    if (m_s.again && m_open) {
        m_s.again = false;
        calc();
    }
}

// Plans another `calc()` with a growing delay: 5, 10 and 20 s after the first three failures in a
// row, then 30 s each time. The count is raised first, so the shift starts at 5 * (1 << 0).
void NavigationController::retryLater()
{
    m_s.failures += 1;
    // Drops the timer of an earlier failure so that one retry at most is pending.
    delete m_retryTimer.data();
    const int seconds = m_s.failures < 4 ? 5 * (1 << (m_s.failures - 1)) : 30;
    m_retryTimer = clock().singleShot(std::chrono::seconds(seconds), this, [this] {
        // Checked when the timer fires, not when it is set: the screen may have closed, or a
        // change of the points may have started a request already.
        if (m_open && !m_s.busy)
            calc();
    });
}

// Shows the note about the vehicle that the route was made for, if the answer gives rise to one.
// Each pairing of vehicle and assumption is told once, so reroutes don't repeat it.
void NavigationController::tellVehicle(const Json &reply)
{
    const auto note = nav::RouteVehicle::note(reply, m_in.session->isIndividual());
    if (!note || !m_open)
        return;
    const auto &assignment = m_in.session->assignment();
    const Json *vehicle = json::optObject(reply, "vehicle");
    const Json *assumed = vehicle ? json::member(*vehicle, "assumed") : nullptr;
    // The boarded vehicle's id, or "none", then a colon and the assumed value from the reply. A
    // different vehicle or a different assumption makes a new key and is told again; with neither
    // known the key is "none:".
    const QString key = (assignment ? QString::number(assignment->vehicle.id) : QStringLiteral("none"))
        + QLatin1Char(':') + (assumed ? json::toQString(*assumed) : QString());
    if (toldVehicle().contains(key))
        return;
    toldVehicle().insert(key);
    emit snack(*note, 12'000, true);
}

// Puts a route in force: follower, progress, loaders, lines, lanes and voice all change together.
// Loaders passed in are kept; a missing one is made new for this route. `sameRoadDm` is given when
// distances along the new route differ from the old ones by that many metres, and lets the lanes
// and the voice carry on instead of starting over.
void NavigationController::useRoute(nav::RoutePtr route, const Fix &fix, std::shared_ptr<nav::RoadStopsAhead> stops,
                                    std::shared_ptr<nav::OvertakingAhead> overtaking,
                                    std::shared_ptr<nav::CamerasAhead> cameras, std::optional<double> sameRoadDm)
{
    // A new follower is placed with the current fix before the state is touched, so that route,
    // follower and progress stored below belong together.
    auto follower = std::make_shared<nav::RouteFollower>(route);
    const nav::Progress progress = follower->update(fix.lat, fix.lng, motionOf(fix));
    const TimePoint now = clock().now();

    m_s.route = route;
    m_s.follower = follower;
    m_s.progress = progress;
    m_s.routedAt = now;
    m_s.baseAt = now;
    m_s.baseAlong = progress.along;
    m_s.onRouteAlong = progress.along;
    m_s.offRouteSince.reset();
    m_s.offRouteFixes = 0;
    anchor(fix, progress);
    m_s.estAlong.reset();
    dropStaleOffer(); // an offer belongs to the route it was made on

    Session *session = m_in.session;
    if (!stops) {
        // Read once and captured by value: this loader keeps the same vehicle class for its whole
        // life. The session is captured as a plain pointer and has to outlive the loader.
        const bool light = session->lightVehicle();
        stops = std::make_shared<nav::RoadStopsAhead>(
            [session, light](Json points) { return session->stopsAlong(std::move(points), light); }, route);
    }
    if (!overtaking)
        overtaking = std::make_shared<nav::OvertakingAhead>(
            [session](Json points) { return session->overtakingAlong(std::move(points)); }, route, clock());
    if (!cameras)
        cameras = std::make_shared<nav::CamerasAhead>(
            [session](Json points) { return session->camerasAlong(std::move(points)); }, route, clock());
    m_s.stops = stops;
    m_s.overtaking = overtaking;
    m_s.cameras = cameras;

    // The stretches are cut out of the route's line once here, so redraws can use them without
    // slicing again.
    m_s.trafficLines.clear();
    for (const auto &t : route->traffic)
        m_s.trafficLines.emplace_back(t, route->slice(t.startM, t.endM));
    m_s.worksLines.clear();
    for (const auto &w : route->roadWorks)
        m_s.worksLines.emplace_back(w, route->slice(w.startM, w.endM));

    // A route without a known shift has nothing in common with the old distances: lanes fetched,
    // asked for and spoken are all forgotten. The voice is told whether this was a reroute, which
    // is why `rerouted` is cleared only further down.
    if (!sameRoadDm) {
        m_s.lanes.clear();
        m_s.lanesAsked.clear();
        m_s.lanesSaid.clear();
        m_s.judgedTo = 0;
        m_s.voice->reset(m_s.rerouted);
    } else {
        // Lanes are keyed by whole metres, so the shift is rounded once and used for all keys.
        // With -350.4 it becomes -350, and lanes kept at 1200 move to 850. The voice gets the
        // exact value.
        const int d = int(std::lround(*sameRoadDm));
        decltype(m_s.lanes) lanes;
        for (auto &[at, list] : m_s.lanes)
            lanes.emplace(at + d, std::move(list));
        m_s.lanes = std::move(lanes);
        std::set<int> said;
        for (int at : m_s.lanesSaid)
            said.insert(at + d);
        m_s.lanesSaid = std::move(said);
        // Rebuilt from the lanes actually held, so a place that was asked for but has no lanes yet
        // may be asked for again.
        m_s.lanesAsked.clear();
        for (const auto &entry : m_s.lanes)
            m_s.lanesAsked.insert(entry.first);
        m_s.voice->shifted(*sameRoadDm);
    }
    m_s.rerouted = false;
    // The route is shown before the loaders are asked; stops, zones and cameras join it as their
    // answers come.
    rebuild();

    loadAllStops(stops.get(), progress.along);
    loadOvertaking();
    loadCameras();
}

// The loaders are never kept alive by the calls below: one dropped meanwhile ignores its own late
// answer, and only its address is compared afterwards.
QCoro::Task<void> NavigationController::loadAllStops(nav::RoadStopsAhead *stops, double along)
{
    QPointer<NavigationController> self(this);
    try {
        auto call = stops->loadAll(
            [self, stops] {
                // Rebuilds only while this loader is still the one in the state, so a call for a
                // replaced route leaves the screen alone.
                if (self && self->m_open && self->m_s.stops.get() == stops)
                    self->rebuild();
            },
            along);
        co_await std::move(call);
    } catch (const std::exception &e) {
        qCInfo(lcNavScreen) << "road stops not loaded:" << e.what();
    }
}

// Asks the stops loader to bring itself up to date for the present position and redraws only when
// it reports something fresh. A failure is logged and the stops at hand stay.
QCoro::Task<void> NavigationController::loadStops()
{
    if (!m_s.stops || !m_s.progress)
        co_return;
    QPointer<NavigationController> self(this);
    try {
        auto call = m_s.stops->update(m_s.progress->along);
        const bool fresh = co_await std::move(call);
        if (fresh && self && self->m_open)
            self->rebuild();
    } catch (const std::exception &e) {
        qCInfo(lcNavScreen) << "road stops not loaded:" << e.what();
    }
}

// The shared body of the overtaking and camera loading: the member pointer says which loader of
// the state to update, and `what` names it in the log.
template<class Loader>
QCoro::Task<void> NavigationController::loadAhead(std::shared_ptr<Loader> NavState::*member, const char *what)
{
    if (!(m_s.*member) || !m_s.progress)
        co_return;
    QPointer<NavigationController> self(this);
    const Loader *loader = (m_s.*member).get();
    try {
        auto call = (m_s.*member)->update(m_s.progress->along);
        const bool fresh = co_await std::move(call);
        if (fresh && self && self->m_open && (self->m_s.*member).get() == loader)
            self->rebuild();
    } catch (const std::exception &e) {
        qCInfo(lcNavScreen) << what << "not loaded:" << e.what();
    }
}

QCoro::Task<void> NavigationController::loadOvertaking() { return loadAhead(&NavState::overtaking, "overtaking zones"); }

QCoro::Task<void> NavigationController::loadCameras()
{
    // This function is no coroutine itself, since it passes on the task of `loadAhead`. With
    // cameras off it therefore returns the task of an empty coroutine, which has nothing to wait
    // for.
    if (!m_in.session->camerasOn())
        return []() -> QCoro::Task<void> { co_return; }();
    return loadAhead(&NavState::cameras, "cameras");
}

} // namespace corvane::ui
