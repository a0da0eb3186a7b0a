#pragma once

#include "api/records.h"
#include "core/clock.h"
#include "location/fix.h"
#include "nav/cameras.h"
#include "nav/glide.h"
#include "nav/overtaking.h"
#include "nav/road_stops.h"
#include "nav/route_follower.h"
#include "nav/route_model.h"
#include "nav/voice_guide.h"

#include <QDateTime>
#include <QString>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace corvane::ui {

// A via point of a navigation: a picked place or a road stop on the way.
struct Waypoint {
    QString id;
    QString name;
    nav::Point position;
    std::optional<nav::RoadStop> stop; // none for a picked point

    // A road stop taken as a via point: its id, name and position.
    static Waypoint parking(const nav::RoadStop &stop);
    // A point picked by search or on the map: the id is "p" and the clock's microseconds.
    static Waypoint picked(const QString &name, nav::Point position, const Clock &clock);

    bool operator==(const Waypoint &) const = default;
};

// The result of the last average-speed section, kept for its card.
struct SectionDone {
    nav::SectionRun run;
    double averageKmh = 0;
    TimePoint at;
};

// How the map follows the vehicle.
enum class NavView { tilt3d, heading2d, north2d };

// The whole state of one navigation, read by the view-models and set by test fixtures. Changed
// only by NavigationController. Along-distances are route metres of `route`.
struct NavState {
    // --- route and request ---
    nav::RoutePtr route;
    std::shared_ptr<nav::RouteFollower> follower;
    std::optional<nav::Progress> progress;
    std::optional<StopModel> target; // a destination picked on the screen; replaces the opened stop
    bool started = false;            // a route was taken for driving: later requests are reroutes
    bool busy = false;               // a full or rejoin request runs
    bool again = false;              // a full request was asked for while busy
    std::optional<QString> error;    // the request's status text while there is no route
    int failures = 0;                // failed full requests in a row
    TimePoint routedAt{};            // when the route was taken or the last reroute started

    // --- route chooser ---
    std::optional<std::vector<nav::RoutePtr>> choices; // the main route, then its alternatives
    int chosen = 0;
    int countdown = 10;

    // --- following ---
    double heading = 0; // of the last fix at 5 km/h or more
    std::optional<double> onRouteAlong;
    int reroutes = 0; // attempts since the vehicle was last on the route
    std::optional<TimePoint> offRouteSince;
    int offRouteFixes = 0;
    bool rerouted = false; // the next route taken announces the change

    // --- anchor and estimate ---
    std::optional<nav::Point> anchorPos;
    TimePoint anchorAt{};
    std::optional<double> anchorAlong;
    double fixSpeed = 0; // m/s
    std::optional<double> anchorOdoKm;
    std::optional<double> estAlong;
    bool reckoning = false;
    QString reckonSource;

    // --- via points ---
    std::vector<Waypoint> vias;
    std::vector<double> viaAlongs; // one per via: the end of every leg but the last

    // --- along-route data ---
    std::shared_ptr<nav::RoadStopsAhead> stops;
    std::shared_ptr<nav::OvertakingAhead> overtaking;
    std::shared_ptr<nav::CamerasAhead> cameras;
    std::vector<std::pair<nav::TrafficStretch, std::vector<nav::Point>>> trafficLines;
    std::vector<std::pair<nav::RoadWorks, std::vector<nav::Point>>> worksLines;

    // --- lanes: by the maneuver's along-distance in whole metres; none: asked, no lanes there ---
    std::map<int, std::optional<std::vector<QStringList>>> lanes;
    std::set<int> lanesAsked;
    std::set<int> lanesSaid;

    // --- voice, cameras and sections ---
    std::shared_ptr<nav::VoiceGuide> voice;
    bool voiceOn = true;
    std::shared_ptr<nav::CameraVoice> cameraVoice;
    std::optional<nav::SectionRun> section;
    double sectionEndMin = std::numeric_limits<double>::infinity();
    std::optional<SectionDone> sectionDone;

    // --- detour offers ---
    std::optional<std::vector<nav::RoutePtr>> offer;
    std::optional<nav::TrafficStretch> offerJam;
    int offerSavesS = 0;
    int offerExtraM = 0;
    std::optional<double> offerJoinAlong;
    nav::RoutePtr offerBase;
    // Where on offerBase the offered route leaves it and where the jam it avoids ends; once the
    // vehicle is past either, the offer is stale.
    std::optional<double> offerLeaveAlong;
    std::optional<double> offerJamEndAlong;
    std::set<QString> jamsAsked;
    bool jamBusy = false;
    bool aheadBusy = false;
    std::optional<TimePoint> aheadAt;
    std::optional<TimePoint> offersPausedUntil;
    double judgedTo = 0;
    double baseAlong = 0;
    TimePoint baseAt{};

    // --- map view and camera ---
    bool mapReady = false;
    bool follow = true;
    NavView view = NavView::tilt3d;
    double tilt = 0;
    NavView viewBeforeTilt = NavView::tilt3d;
    double tiltAtStart = 0;
    nav::Glide glide;
    std::optional<nav::Point> shownPos;
    double shownHeading = 0;
    double zoom = 17;
    double zoomSpeed = 0;
    std::optional<nav::Point> camPos;
    std::optional<nav::Point> preview; // a picked point shown while its role is chosen
    double camRotation = 0;
    double camZoom = 0;
    double camDy = 0;
    bool compassShown = false;
    bool showParkings = true;
};

} // namespace corvane::ui
