// The navigation pages on the demo route from Ayton to Beeford: the route chooser counting down,
// then driving at 90 km/h in each view, off the route, reckoning, with a via and the view menu,
// and further on by the road signs, a red-light camera and an average-speed section.
#include "stage.h"

#include "api/session.h"
#include "demo_tacho.h"
#include "tacho_rig.h"

#include "api/records.h"
#include "fake_geo_source.h"
#include "fake_router.h"
#include "i18n/lang.h"
#include "nav/geo.h"
#include "ui/navigation/nav_camera.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navigation_hooks.h"
#include "ui/navscreen/navigation_screen_model.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>

#include <QQuickItem>

namespace corvane::screens {

namespace {

using namespace std::chrono_literals;

fakes::FakeGeoSource *s_geo = nullptr;

double metres(const nav::Point &a, const nav::Point &b)
{
    const nav::FlatFrame flat(a.lat);
    return std::hypot(flat.x(b.lng) - flat.x(a.lng), nav::FlatFrame::y(b.lat) - nav::FlatFrame::y(a.lat));
}

void sendFix(nav::Point p, double speedMps, double heading)
{
    GeoPosition g;
    g.lat = p.lat;
    g.lng = p.lng;
    g.speedMps = speedMps;
    g.headingDeg = heading;
    g.accuracyM = 5;
    s_geo->send(g);
}

// The navigation to Beeford opened with the vehicle standing at `start`.
bool openAt(Stage &s, nav::Point start, const QString &shown = QStringLiteral("go"))
{
    if (!s_geo || !s.signedIn())
        return false;
    const fakes::FakeRouter router;
    sendFix(start, 0, -1);
    StopModel stop;
    stop.name = QStringLiteral("Бийфорд");
    stop.lat = router.beeford().lat;
    stop.lng = router.beeford().lng;
    return s.push(ui::NavigationScreen::pageSource(), shown, {{QStringLiteral("stop"), QVariant::fromValue(stop)}});
}

// Opens the navigation to Beeford with the vehicle standing `fromM` along the motorway.
bool openAtAyton(Stage &s, double fromM = 0)
{
    const fakes::FakeRouter router;
    return openAt(s, fromM > 0 ? router.onMotorway(fromM) : router.ayton());
}

// Fixes every `stepM` metres along `line` from `fromM` metres on, `pause` apart, at 90 km/h.
void driveAlong(Stage &s, const std::vector<nav::Point> &line, int fixes, double stepM = 25,
                std::chrono::milliseconds pause = 120ms, double fromM = 0)
{
    double walked = 0;
    std::size_t i = 0;
    for (int fix = 1; fix <= fixes; ++fix) {
        const double target = fromM + fix * stepM;
        while (i + 1 < line.size() && walked + metres(line[i], line[i + 1]) < target) {
            walked += metres(line[i], line[i + 1]);
            ++i;
        }
        if (i + 1 >= line.size())
            break;
        const double share = (target - walked) / metres(line[i], line[i + 1]);
        sendFix(nav::lerp(line[i], line[i + 1], share), 25, nav::bearingDeg(line[i], line[i + 1]));
        s.pause(pause);
    }
}

// The part of `line` from the point nearest `fromM` metres along it.
std::vector<nav::Point> from(const std::vector<nav::Point> &line, double fromM)
{
    double walked = 0;
    std::size_t i = 0;
    while (i + 1 < line.size() && walked + metres(line[i], line[i + 1]) < fromM) {
        walked += metres(line[i], line[i + 1]);
        ++i;
    }
    return {line.begin() + std::ptrdiff_t(i), line.end()};
}

ui::NavigationScreenModel *screenModel(Stage &s)
{
    QQuickItem *screen = s.find(QStringLiteral("navScreen"));
    return screen ? qobject_cast<ui::NavigationScreenModel *>(screen->property("model").value<QObject *>()) : nullptr;
}

// Fixes along the motorway at 90 km/h, one each 120 ms, from `fromM` on.
void fixesFrom(Stage &s, double fromM, int count) { driveAlong(s, fakes::FakeRouter().motorway(), count, 25, 120ms, fromM); }

// The chooser closed and a few fixes along the motorway at 90 km/h from `fromM` on; the camera
// settles. The panel shows the tachograph of the demo driver in `tachoState`.
ui::NavigationScreenModel *driving(Stage &s, const QString &tachoState = QStringLiteral("driving"), double fromM = 0)
{
    ui::NavigationScreen::tachoService = linkedTacho(s, tachoState);
    // Every picture starts in the first run's view, whatever the last page chose.
    ui::NavCamera::lastView = ui::NavView::tilt3d;
    ui::NavCamera::lastTilt = 0.6;
    s.session().setStopsDetailed(false);
    if (!openAtAyton(s, fromM) || !s.click(QStringLiteral("go")))
        return nullptr;
    fixesFrom(s, fromM, 8);
    s.pause(1500ms);
    return screenModel(s);
}

// Opened at `start` with its route taken for driving (the chooser closed when there is one).
bool startedAt(Stage &s, nav::Point start)
{
    if (!openAt(s, start, QStringLiteral("navScreen")))
        return false;
    auto *model = screenModel(s);
    if (!model || !s.waitFor([&] { return model->controller() && model->controller()->state().route && !model->controller()->state().busy; }))
        return false;
    if (model->controller()->state().choices)
        s.click(QStringLiteral("go"));
    return !model->controller()->state().choices;
}

// Driving from `fromM` metres along the motorway (opened there) along the given way.
ui::NavigationScreenModel *drivingFrom(Stage &s, fakes::FakeRouter::Way way, double fromM, int fixes,
                                       std::chrono::milliseconds pause = 120ms)
{
    ui::NavCamera::lastView = ui::NavView::tilt3d;
    ui::NavCamera::lastTilt = 0.6;
    const fakes::FakeRouter router;
    const std::vector<nav::Point> line = from(router.drive(way), fromM);
    if (!startedAt(s, line.front()))
        return nullptr;
    driveAlong(s, line, fixes, 25, pause);
    s.pause(1500ms);
    return screenModel(s);
}

bool chooser(Stage &s) { return openAtAyton(s); }

bool drive3d(Stage &s) { return driving(s) != nullptr; }

bool view(Stage &s, const char *name)
{
    auto *model = driving(s);
    if (!model)
        return false;
    model->setView(QString::fromLatin1(name));
    s.pause(1500ms);
    return true;
}

bool heading2d(Stage &s) { return view(s, "heading2d"); }
bool north2d(Stage &s) { return view(s, "north2d"); }

bool withState(Stage &s, const std::function<void(ui::NavState &)> &change,
               const QString &tachoState = QStringLiteral("driving"))
{
    auto *model = driving(s, tachoState);
    if (!model || !model->controller())
        return false;
    change(model->controller()->mutableState());
    emit model->controller()->changed();
    s.pause(600ms);
    return true;
}

bool offRoute(Stage &s)
{
    return withState(s, [](ui::NavState &st) { st.offRouteSince = TimePoint{}; });
}

// No fix for a few seconds at 90 km/h: the position is reckoned from the last speed.
bool reckoning(Stage &s)
{
    auto *model = driving(s);
    if (!model || !model->controller()
        || !s.waitFor([&] { return model->controller()->state().reckoning; }))
        return false;
    s.pause(300ms);
    return true;
}

bool via(Stage &s)
{
    const fakes::FakeRouter router;
    const nav::Point mid = router.motorway()[router.motorway().size() / 2];
    s.noteServerData(QStringLiteral("Склад Среда · Бийфорд юг")); // names a point search would bring
    return withState(s, [mid](ui::NavState &st) {
        st.vias = {ui::Waypoint{QStringLiteral("v1"), QStringLiteral("Склад Среда"), mid, {}},
                   ui::Waypoint{QStringLiteral("v2"), QStringLiteral("Бийфорд юг"), mid, {}}};
    });
}

// Off the route onto the road leading away: a new route from there after a few seconds.
bool rerouted(Stage &s)
{
    ui::NavCamera::lastView = ui::NavView::tilt3d;
    ui::NavCamera::lastTilt = 0.6;
    const fakes::FakeRouter router;
    const std::vector<nav::Point> line = from(router.drive(fakes::FakeRouter::Way::roadAway), fakes::FakeRouter::kAwayAtM - 300);
    if (!startedAt(s, line.front()))
        return false;
    auto *model = screenModel(s);
    const nav::RoutePtr first = model->controller()->state().route;
    // A new route is asked for 10 s after the last one at the soonest.
    driveAlong(s, line, 44, 25, 400ms);
    const bool taken = s.waitFor([&] {
        const ui::NavState &st = model->controller()->state();
        return st.route != first && !st.busy && !st.offRouteSince;
    });
    s.pause(1500ms);
    return taken;
}

// The last metres to Beeford.
bool arrival(Stage &s)
{
    const fakes::FakeRouter router;
    if (!drivingFrom(s, fakes::FakeRouter::Way::motorway, fakes::FakeRouter::kMotorwayM - 450, 8))
        return false;
    // Standing at the gate.
    const nav::Point gate = router.onMotorway(fakes::FakeRouter::kMotorwayM - 240);
    sendFix(gate, 0, nav::bearingDeg(router.onMotorway(fakes::FakeRouter::kMotorwayM - 260), gate));
    s.pause(800ms);
    return true;
}

// The panel in full: a via ahead, traffic on the route and a notice; the driver resting.
bool panelFull(Stage &s)
{
    const fakes::FakeRouter router;
    const nav::Point mid = router.motorway()[router.motorway().size() / 2];
    // The route's notice and the via point's name, as the server would send them.
    s.noteServerData(QStringLiteral("Мостът при Бийфорд е ограничен до 12 т · Склад Среда"));
    return withState(
        s,
        [mid](ui::NavState &st) {
            nav::RouteDraft draft = *st.route;
            draft.trafficDelayS = 11 * 60;
            draft.notices = {QStringLiteral("Мостът при Бийфорд е ограничен до 12 т")};
            st.route = nav::RouteData::build(std::move(draft));
            st.vias = {ui::Waypoint{QStringLiteral("v1"), QStringLiteral("Склад Среда"), mid, {}}};
            st.viaAlongs = {st.route->distanceM / 2.0};
        },
        QStringLiteral("pause"));
}

// A task's stop with an arrival radius that already holds the vehicle: the arrival button and the
// task bar.
bool panelArrive(Stage &s)
{
    return withState(s, [](ui::NavState &st) {
        StopModel stop;
        stop.id = 7;
        stop.type = QStringLiteral("unload");
        stop.name = QStringLiteral("Склад Бийфорд");
        stop.arrivalRadiusM = 50'000;
        st.target = stop;
    });
}

bool viewMenu(Stage &s)
{
    if (!driving(s) || !s.click(QStringLiteral("nav_layers")))
        return false;
    return s.shows(QStringLiteral("viewStyle"));
}

// Driving on from the first fixes to `alongM` metres of the motorway in hops of 500 m at 90 km/h:
// the signs, cameras and sections along the way.
bool drivingTo(Stage &s, double alongM)
{
    if (!driving(s))
        return false;
    const fakes::FakeRouter router;
    for (double at = std::min(500.0, alongM);; at = std::min(at + 500, alongM)) {
        sendFix(router.onMotorway(at), 25, nav::bearingDeg(router.onMotorway(at - 20), router.onMotorway(at + 20)));
        s.pause(60ms);
        if (at >= alongM)
            break;
    }
    s.pause(1500ms);
    return true;
}

bool signs(Stage &s) { return drivingTo(s, 2900); }
// 1.5 km before the motorway's fork: its direction board.
bool board(Stage &s)
{
    return drivingTo(s, fakes::FakeRouter::kSlipFromM - 1500) && s.shows(QStringLiteral("signBoardDistance"));
}
bool redLight(Stage &s) { return drivingTo(s, 11'200); }
bool sectionAhead(Stage &s) { return drivingTo(s, 12'400); }
bool section(Stage &s) { return drivingTo(s, 15'200); }

// The jam beside the slip road ahead: the detour card offers the slip road.
bool detour(Stage &s) { return driving(s) && s.shows(QStringLiteral("detourTake")); }

// The detour left: the traffic pill tells the jam with the closed lane after it, then the repair.
bool trafficPill(Stage &s)
{
    if (!detour(s) || !s.click(QStringLiteral("detourStay")) || !s.shows(QStringLiteral("trafficPill")))
        return false;
    s.pause(600ms);
    return true;
}

// Past 3 km the detour taken: the strip shows the lanes before the slip road, the right one to take.
bool lanes(Stage &s)
{
    if (!driving(s, QStringLiteral("driving"), 3'000) || !s.shows(QStringLiteral("detourTake"))
        || !s.click(QStringLiteral("detourTake")))
        return false;
    fixesFrom(s, 3'200, 6);
    if (!s.shows(QStringLiteral("laneView")))
        return false;
    // The new route's notice shows for its few seconds; the picture is taken once it has gone,
    // however long the new route took to come.
    s.waitFor([&] { return s.find(QStringLiteral("windowSnack")) != nullptr; }, 10s);
    return s.waitFor([&] { return s.find(QStringLiteral("windowSnack")) == nullptr; });
}

// The free map on the map tab with the vehicle at Ayton and the open tasks' stops pinned.
bool freeMap(Stage &s)
{
    if (!s_geo || !s.signedIn())
        return false;
    const fakes::FakeRouter router;
    GeoPosition here;
    here.lat = router.ayton().lat;
    here.lng = router.ayton().lng;
    here.speedMps = 12;
    here.headingDeg = 60;
    here.accuracyM = 140;
    s_geo->send(here);
    // A sheet the last page left open may still be closing over the tabs.
    if (!s.waitFor([&s] { return s.click(QStringLiteral("tab_map")) && s.find(QStringLiteral("mapScreen")); }))
        return false;
    // The tab's map may still show what the last page left there: back to the vehicle.
    QObject *model = s.find(QStringLiteral("mapScreen"))->property("model").value<QObject *>();
    return model && QMetaObject::invokeMethod(model, "followAgain") && s.shows(QStringLiteral("vehicleArrow"));
}

// The free map's point sheet after a typed coordinate search.
bool freeMapPoint(Stage &s)
{
    if (!freeMap(s))
        return false;
    QQuickItem *screen = s.find(QStringLiteral("mapScreen"));
    QObject *model = screen ? screen->property("model").value<QObject *>() : nullptr;
    return model && QMetaObject::invokeMethod(model, "search", Q_ARG(QString, QStringLiteral("42.69751, 23.32415")))
        && s.shows(QStringLiteral("navigatePoint"));
}

// A tachograph linked to the navigation for the break advice: driving, 9 minutes before the
// 45-minute break. Made once; its times are read before the first picture that needs them.
tacho::TachoService &linkedTacho()
{
    static demo::DemoTacho demoTacho(Clock::instance(), demo::DemoTacho::Mode::chosen);
    static TachoRig rig;
    static tacho::TachoService &service = [] () -> tacho::TachoService & {
        auto &sim = demoTacho.tachograph();
        sim.workingState = 3;
        for (const auto &[slot, minutes] : {std::pair{0, 9}, {2, 45}, {6, 190}, {7, 330}, {8, 660}})
            sim.remaining[slot] = minutes;
        for (const auto &[slot, minutes] : {std::pair{0, 261}, {5, 0}})
            sim.accumulated[slot] = minutes;
        return rig.add(QStringLiteral("stops"), demoTacho.central(), std::pair{sim.deviceId(), sim.device().name});
    }();
    return service;
}

// Driving with the road stops ahead, compact or detailed, with the break advice of a linked
// tachograph or without one.
ui::NavigationScreenModel *drivingPastStops(Stage &s, bool detailed, bool linked)
{
    const QPointer<tacho::TachoService> appTacho = ui::NavigationScreen::tachoService;
    if (linked) {
        tacho::TachoService &tacho = linkedTacho();
        if (!s.waitFor([&tacho] { return tacho.remaining() && tacho.lastPollAt(); }))
            return nullptr;
        ui::NavigationScreen::tachoService = &tacho;
    }
    auto *model = driving(s);
    ui::NavigationScreen::tachoService = appTacho;
    if (!model)
        return nullptr;
    s.session().setStopsDetailed(detailed);
    return s.shows(QStringLiteral("stopCard_0")) ? model : nullptr;
}

bool stopsCompact(Stage &s) { return drivingPastStops(s, false, true) != nullptr; }
bool stopsDetailed(Stage &s) { return drivingPastStops(s, true, true) != nullptr; }
bool stopsUnlinked(Stage &s) { return drivingPastStops(s, true, false) != nullptr; }

bool allStops(Stage &s)
{
    if (!drivingPastStops(s, false, true))
        return false;
    // On an upright phone the panel steps aside where no card fits beside the round buttons and
    // the card at the bottom; the list opens as the panel's button would open it.
    QQuickItem *button = s.find(QStringLiteral("stopsAll"));
    QQuickItem *view = s.find(QStringLiteral("stopsPanelView"));
    const bool inView = button && view && view->height() > 0
        && view->mapRectToScene(QRectF(0, 0, view->width(), view->height()))
               .contains(button->mapRectToScene(QRectF(0, 0, button->width(), button->height())));
    if (inView) {
        if (!s.click(button))
            return false;
    } else {
        QQuickItem *screen = s.find(QStringLiteral("navScreen"));
        QObject *sheet = screen ? screen->findChild<QObject *>(QStringLiteral("allStops")) : nullptr;
        if (!sheet || !QMetaObject::invokeMethod(sheet, "open"))
            return false;
    }
    s.pause(400ms);
    return s.shows(QStringLiteral("allStopsRow_0"));
}

bool allStopsSearch(Stage &s)
{
    // The word for fuel in the page's language: the search reads the stops' words in it.
    const QString fuel = Lang::instance().isEnglish() ? QStringLiteral("fuel") : QStringLiteral("гориво");
    if (!allStops(s) || !s.type(QStringLiteral("allStopsSearch"), fuel))
        return false;
    s.pause(300ms);
    return true;
}

// The sheet of the parking at 10 km, with its parking facts.
bool stopSheet(Stage &s)
{
    if (!drivingPastStops(s, false, true))
        return false;
    QQuickItem *screen = s.find(QStringLiteral("navScreen"));
    QObject *sheet = screen ? screen->findChild<QObject *>(QStringLiteral("stopSheet")) : nullptr;
    if (!sheet || !QMetaObject::invokeMethod(sheet, "openFor", Q_ARG(QVariant, QVariant(QStringLiteral("s10")))))
        return false;
    s.pause(600ms);
    return s.shows(QStringLiteral("stopSheetAct"));
}

} // namespace

ui::NavigationScreenModel *drivingNavigation(Stage &s) { return driving(s); }

bool openFreeMap(Stage &s) { return freeMap(s); }

void addNavigationPages(PageTable &pages, fakes::FakeGeoSource &geo)
{
    s_geo = &geo;
    pages.push_back({QStringLiteral("navigation-chooser"), chooser});
    pages.push_back({QStringLiteral("navigation-3d"), drive3d});
    pages.push_back({QStringLiteral("navigation-heading2d"), heading2d});
    pages.push_back({QStringLiteral("navigation-north2d"), north2d});
    pages.push_back({QStringLiteral("navigation-offroute"), offRoute});
    pages.push_back({QStringLiteral("navigation-reckoning"), reckoning});
    pages.push_back({QStringLiteral("navigation-via"), via});
    pages.push_back({QStringLiteral("navigation-rerouted"), rerouted});
    pages.push_back({QStringLiteral("navigation-arrival"), arrival});
    pages.push_back({QStringLiteral("navigation-viewmenu"), viewMenu});
    pages.push_back({QStringLiteral("navigation-board"), board});
    pages.push_back({QStringLiteral("navigation-panel"), panelFull});
    pages.push_back({QStringLiteral("navigation-arrive"), panelArrive});
    pages.push_back({QStringLiteral("navigation-signs"), signs});
    pages.push_back({QStringLiteral("navigation-redlight"), redLight});
    pages.push_back({QStringLiteral("navigation-section-ahead"), sectionAhead});
    pages.push_back({QStringLiteral("navigation-section"), section});
    pages.push_back({QStringLiteral("navigation-detour"), detour});
    pages.push_back({QStringLiteral("navigation-traffic"), trafficPill});
    pages.push_back({QStringLiteral("navigation-lanes"), lanes});
    pages.push_back({QStringLiteral("free-map"), freeMap});
    pages.push_back({QStringLiteral("free-map-point"), freeMapPoint});
    pages.push_back({QStringLiteral("navigation-stops"), stopsCompact});
    pages.push_back({QStringLiteral("navigation-stops-detailed"), stopsDetailed});
    pages.push_back({QStringLiteral("navigation-stops-unlinked"), stopsUnlinked});
    pages.push_back({QStringLiteral("navigation-all-stops"), allStops});
    pages.push_back({QStringLiteral("navigation-all-stops-search"), allStopsSearch});
    pages.push_back({QStringLiteral("navigation-stop-sheet"), stopSheet});
}

} // namespace corvane::screens
