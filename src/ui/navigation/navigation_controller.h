#pragma once

#include "api/records.h"
#include "core/clock.h"
#include "core/json.h"
#include "location/fix.h"
#include "nav/break_plan.h"
#include "nav/lane_choice.h"
#include "ui/navigation/nav_state.h"
#include "ui/navigation/nav_texts.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {
class PositionService;
class Session;
class Tts;
namespace map {
class MapCamera;
}
namespace tacho {
class TachoService;
}
} // namespace corvane

namespace corvane::ui {

// The services a navigation runs on, handed down from the composition root.
struct NavInputs {
    Session *session = nullptr;                 // required
    PositionService *positionService = nullptr; // required
    tacho::TachoService *tacho = nullptr;       // none: no tachograph
    Tts *tts = nullptr;                         // none: the process-wide one
    Clock *clock = nullptr;                     // none: the process-wide one
    map::MapCamera *camera = nullptr;           // none: nothing is framed
};

// One navigation from the moment a destination is handed over until the driver ends it: asks the
// server for routes, offers the alternatives, follows the fixes along the route, reroutes and
// rejoins. Every screen part reads `state()`; every control calls one operation. Event-loop thread
// only.
//
// What the session is doing follows from the state:
//
//     waiting for a fix   no route, no fix, `error` holds the waiting text; the first fix asks
//     requesting          `busy`; a further request meanwhile sets `again` (one more runs after)
//     failed              no route, `error` set, perhaps a retry pending (5, 10, 20, 30 s...)
//     choosing            `choices` set, the highlighted route followed, the 10 s countdown runs
//     driving             route, follower, progress, `started`; maybe off the route
//     ended               close() or arrive(): nothing changes any more, late answers are dropped
//
// Every await re-checks that the controller still exists and is open; the operations that depend
// on a route re-check that it is still the route in force.
class NavigationController : public QObject {
    Q_OBJECT
public:
    NavigationController(NavInputs inputs, StopModel stop, QObject *parent = nullptr);
    ~NavigationController() override;

    const NavState &state() const { return m_s; }
    const NavInputs &inputs() const { return m_in; }
    // For fixtures and the later parts of the screen.
    NavState &mutableState() { return m_s; }
    const StopModel &stop() const { return m_stop; }
    // The picked target when there is one, else the opened stop.
    const StopModel &destination() const { return m_s.target ? *m_s.target : m_stop; }
    bool isOpen() const { return m_open; }
    bool countdownActive() const;
    bool retryPending() const;
    bool mph() const;
    Clock &clock() const;

    // Set by the host: ends the navigation in the home shell, or pops the page of its own.
    std::function<void()> onEnd;
    std::function<void()> onPop;

    // Shown once per vehicle and assumed profile for the life of the app.
    static QSet<QString> &toldVehicle();

    // --- lifecycle ---
    // Marks the position service navigating, listens to it and asks for the first route.
    void start();
    // Ends the session: the host's end action, else the page's pop; then the state ends.
    void close();
    // The arrival action: a free point closes at once; a task stop is reported arrived first and
    // closes only when the server took it.
    QCoro::Task<void> arrive();
    // A short notice of 3 s (nothing once closed).
    void showSnack(const QString &text);

    // --- route requests ---
    QCoro::Task<void> calc();
    void retryLater();
    void tellVehicle(const Json &reply);
    // Takes `route` for driving from `fix`; given loaders are kept; `sameRoadDm` when the road
    // ahead stays and old along-distances move by that much.
    void useRoute(nav::RoutePtr route, const Fix &fix, std::shared_ptr<nav::RoadStopsAhead> stops = {},
                  std::shared_ptr<nav::OvertakingAhead> overtaking = {},
                  std::shared_ptr<nav::CamerasAhead> cameras = {}, std::optional<double> sameRoadDm = {});
    QCoro::Task<void> loadStops();
    QCoro::Task<void> loadOvertaking();
    QCoro::Task<void> loadCameras();

    // --- chooser ---
    void pick(int index);
    void startDriving(); // the chooser's "start"; `start` begins the session
    void fitChoices();

    // --- following ---
    void onPosition();
    void anchor(const Fix &fix, const std::optional<nav::Progress> &progress);
    QCoro::Task<void> backOnRoute(Fix fix);
    void rejoinWith(const nav::RoutePtr &oldRoute, const nav::RoutePtr &fresh, const Fix &fix, double x,
                    bool sameRoad = false);

    // --- jam detours and traffic ahead (once a second) ---
    void checkJamDetour();
    void checkTrafficAhead();
    // Takes one route of the offer (by value: the offer goes); a traffic-ahead offer is spliced into
    // the route it was made on.
    void takeDetour(nav::RoutePtr route);
    void skipDetour();
    // Whether the shown offer no longer fits: made on another route, its way off the route or its
    // jam already behind the vehicle, or the destination reached.
    bool offerStale() const;
    // Drops a stale offer (each second and whenever the route changes).
    void dropStaleOffer();

    // --- the per-second tick ---
    void everySecond();
    // Metres driven since the last fix, by the tachograph's odometer or the last speed; sets `reckonSource`.
    double drivenSinceFix(TimePoint now);
    void askLanes();
    void voiceTick();
    void camerasTick();
    QCoro::Task<void> initVoice();
    void toggleVoice();
    QCoro::Task<void> checkVoice();

    // --- signs and lanes ---
    // The km/h in force at `along` by the route's limits; none before the first or where unknown.
    std::optional<int> limitAt(double along) const;
    // The lower of the camera's own limit and the route's 5 m past it.
    std::optional<int> cameraLimit(const nav::RoadCamera &camera) const;
    // True when the ban does not apply to the boarded vehicle.
    bool overtakingSkip(const nav::NoOvertaking &zone) const;
    std::optional<nav::LaneChoice> laneChoice(const nav::Maneuver &maneuver, const nav::Lanes &lanes) const;
    // How far the signs look ahead: what the last fix's speed covers in 45 s, at least 1 km.
    double lookAhead() const;
    // The next change of the limit within the look-ahead, from `progress` (or the estimate): only
    // the first entry beyond the vehicle is tried, and only a known km/h other than the current.
    struct LimitAhead {
        int kmh = 0;
        double aheadM = 0;
        bool operator==(const LimitAhead &) const = default;
    };
    std::optional<LimitAhead> nextLimit(const nav::Progress &progress) const;

    // --- via points and the break plan ---
    void checkVia(const Fix &fix, const nav::Progress &progress);
    // The name of what comes after the first via point.
    QString afterFirst() const;
    void addVia(const nav::RoadStop &stop);
    void insertVia(int index, Waypoint waypoint, const QString &text);
    void removeVia(int index, const QString &text);
    // Moves the via at `from` to `to` (final indexes); the old alongs no longer hold.
    void moveVia(int from, int to);
    // --- picking a point on the screen ---
    // Shows the picked point on the map while its role is chosen; the camera stops following.
    void previewPoint(nav::Point point);
    // The role was chosen or the choice dismissed: no preview, the camera follows again.
    void endPreview();
    // The picked point as the first via.
    void nextPoint(const QString &name, nav::Point point);
    // The picked point as the new destination: the chooser closes and the route is asked again.
    void newDestination(const QString &name, nav::Point point);
    // The road stops ahead rated for the next break, and the driving budget they were rated against.
    std::pair<std::vector<nav::PlannedStop>, std::optional<nav::DriveBudget>> plan(const nav::Progress &progress) const;

    // --- texts of the screen ---
    nav::Point dest() const;
    bool freePoint() const;
    // The local arrival time at along-distance x.
    TimePoint etaAt(const nav::Progress &progress, double x) const;
    // The next via point's name and "{time} · {distance} · в {clock}"; none at or past it.
    std::optional<std::pair<QString, QString>> nextStopLine(const std::optional<nav::Progress> &progress) const;

    // On the route: within the fix's lateral limit and not driving it the wrong way.
    static bool onRoute(const Fix &fix, const nav::Progress &progress);
    // The fix's heading, speed and time for the follower, with the metres driven since the last fix when known.
    static nav::RouteFollower::Motion motionOf(const Fix &fix, std::optional<double> drivenM = std::nullopt);
    // The lateral limit of a fix: 1.5 times its accuracy (20 m without one), at least 40 m.
    static double lateralLimit(const Fix &fix);
    // The least time between a route taken and the next reroute, by attempt.
    static std::chrono::seconds rerouteSpacing(int reroutes);
    // The rejoin's target along-distance on `route` for attempt 1..3 from `along`; none when the
    // route ends too soon.
    static std::optional<double> rejoinTarget(const nav::RouteData &route, double along, int attempt);
    // The status text and whether to retry for a failed full request.
    struct FailureText {
        QString text;
        bool retry = true;
    };
    static FailureText failureText(std::exception_ptr error);

signals:
    void changed();
    void arrowChanged();
    void tiltChanged();
    void snack(const QString &text, int ms, bool closable);

private:
    friend class NavCamera; // the follow camera works on the state, the clock and the map camera
    void rebuild() { emit changed(); }
    void end();
    void stopCountdown();
    Tts &tts() const;
    std::optional<Fix> currentFix() const;
    QCoro::Task<void> loadAllStops(nav::RoadStopsAhead *stops, double along);
    QCoro::Task<void> jamDetour(nav::RoutePtr base, nav::TrafficStretch jam, Fix fix, double here);
    QCoro::Task<void> aheadCheck(nav::RoutePtr base, Fix fix, double here, double target, nav::RoutePoint join);
    QCoro::Task<void> lanesFor(nav::RoutePtr route, int atM, nav::RoutePoint at);
    void speak(const QStringList &phrases);
    template<class Loader>
    QCoro::Task<void> loadAhead(std::shared_ptr<Loader> NavState::*member, const char *what);

    NavInputs m_in;
    StopModel m_stop;
    NavState m_s;
    bool m_open = false;
    bool m_ended = false;
    QPointer<Timer> m_retryTimer;
    QPointer<Timer> m_countdownTimer;
    QPointer<Timer> m_tick;
    QMetaObject::Connection m_listening;
};

} // namespace corvane::ui
