// The route points on the demo route: the points sheet with a picked point and a fuel stop, the
// point search with several places, and the choice of a picked point's role with its pin. The free
// map: zoomed out over the open tasks' pins, the list of several places and a task stop's sheet.
#include "stage.h"

#include "fake_router.h"
#include "map/map_camera.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navscreen/navigation_screen_model.h"

#include <QQuickItem>

namespace corvane::screens {

namespace {

using namespace std::chrono_literals;

// Driving with a picked point and a fuel stop ahead as vias.
ui::NavigationScreenModel *withVias(Stage &s)
{
    auto *model = drivingNavigation(s);
    if (!model || !model->controller())
        return nullptr;
    const fakes::FakeRouter router;
    s.noteServerData(QStringLiteral("Бензиностанция Среда · Склад Среда, рампа 4")); // names from the server's stops
    nav::RoadStop fuel;
    fuel.id = QStringLiteral("r7");
    fuel.name = QStringLiteral("Бензиностанция Среда");
    fuel.kind = nav::StopKind::fuelStation;
    fuel.fuel = true;
    fuel.position = router.onMotorway(12'000);
    ui::NavState &st = model->controller()->mutableState();
    st.vias = {ui::Waypoint{QStringLiteral("p1"), QStringLiteral("Склад Среда, рампа 4"), router.onMotorway(6'000), {}},
               ui::Waypoint::parking(fuel)};
    st.viaAlongs = {6'000, 12'000};
    emit model->controller()->changed();
    s.pause(300ms);
    return model;
}

bool pointsSheet(Stage &s) { return withVias(s) && s.click(QStringLiteral("viaChip")) && s.shows(QStringLiteral("pointsAdd")); }

bool pointSearch(Stage &s)
{
    // Through the points sheet's button: on a narrow screen the signs can push the map's own
    // add-point button out of sight.
    if (!pointsSheet(s))
        return false;
    s.pause(400ms);
    if (!s.click(QStringLiteral("pointsAdd")) || !s.shows(QStringLiteral("pointQuery")))
        return false;
    return s.type(QStringLiteral("pointQuery"), QStringLiteral("склад")) && s.click(QStringLiteral("pointFind"))
        && s.shows(QStringLiteral("pointResult2"));
}

bool pointChoice(Stage &s)
{
    if (!pointSearch(s) || !s.click(QStringLiteral("pointResult2")) || !s.shows(QStringLiteral("choiceNext")))
        return false;
    s.pause(600ms);
    return true;
}

map::MapCamera *freeMapCamera(Stage &s)
{
    QQuickItem *view = s.find(QStringLiteral("freeMapView"));
    return view ? qobject_cast<map::MapCamera *>(view->property("controller").value<QObject *>()) : nullptr;
}

QObject *freeMapModel(Stage &s)
{
    QQuickItem *screen = s.find(QStringLiteral("mapScreen"));
    return screen ? screen->property("model").value<QObject *>() : nullptr;
}

// Zoomed out by hand over the vehicle and the open tasks' stops: the follow button shows.
bool freeMapPins(Stage &s)
{
    if (!openFreeMap(s))
        return false;
    map::MapCamera *camera = freeMapCamera(s);
    if (!camera || !s.waitFor([camera] { return camera->isReady(); }))
        return false;
    map::Camera c = camera->camera();
    c.center = map::LatLng{42.45, 24.6};
    c.zoom = 7.4;
    camera->move(c, map::MoveSource::Drag);
    return s.shows(QStringLiteral("mapFollow")) && s.shows(QStringLiteral("stopPin0"));
}

bool freeMapResults(Stage &s)
{
    QObject *model = openFreeMap(s) ? freeMapModel(s) : nullptr;
    return model && QMetaObject::invokeMethod(model, "search", Q_ARG(QString, QStringLiteral("склад")))
        && s.shows(QStringLiteral("result2"));
}

bool freeMapStop(Stage &s)
{
    QObject *model = freeMapPins(s) ? freeMapModel(s) : nullptr;
    return model && QMetaObject::invokeMethod(model, "pinTapped", Q_ARG(int, 0)) && s.shows(QStringLiteral("navigateStop"));
}

// A free navigation started on the free map: a place typed and searched on the demo server, its
// sheet's "Навигирай", and the navigation screen over the route to it.
bool freeNavigation(Stage &s)
{
    if (!openFreeMap(s) || !s.type(QStringLiteral("mapSearch"), QStringLiteral("Бийфорд")))
        return false;
    s.key(Qt::Key_Return);
    if (!s.shows(QStringLiteral("navigatePoint")))
        return false;
    s.pause(400ms);
    return s.click(QStringLiteral("navigatePoint")) && s.shows(QStringLiteral("navScreen")) && s.shows(QStringLiteral("go"));
}

} // namespace

void addPointPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("navigation-points"), pointsSheet});
    pages.push_back({QStringLiteral("navigation-point-search"), pointSearch});
    pages.push_back({QStringLiteral("navigation-point-choice"), pointChoice});
    pages.push_back({QStringLiteral("free-map-pins"), freeMapPins});
    pages.push_back({QStringLiteral("free-map-results"), freeMapResults});
    pages.push_back({QStringLiteral("free-map-stop"), freeMapStop});
    pages.push_back({QStringLiteral("free-navigation"), freeNavigation});
}

} // namespace corvane::screens
