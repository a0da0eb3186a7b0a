/*
 * Builds the navigation controller and its camera once a stop and a way of ending are known, and
 * hands both to the sub-models that the screen binds to. The setters may arrive in any order,
 * because begin() waits until its inputs are complete. From then on the controller's signals are
 * passed on as this object's own, and the getters read straight from the controller, the camera or
 * the session. Getters also work before the controller exists, returning neutral values. The
 * sub-models hold plain pointers to the controller and camera, so they have to be detached before
 * those two are freed.
 */
#include "ui/navscreen/navigation_screen_model.h"

#include "core/vector_state.h"

#include "api/session.h"
#include "location/position_service.h"
#include "map/map_camera.h"
#include "nav/sun.h"
#include "platform/tts.h"
#include "ui/labels.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navigation_hooks.h"
#include "ui/navigator.h"
#include "ui/offline/map_style_model.h"
#include "ui/root_view.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {
// The names are the ones setView() accepts, so a value read from `view` can be handed back to it
// unchanged.
QString viewName(NavView view)
{
    switch (view) {
    case NavView::tilt3d:
        return QStringLiteral("tilt3d");
    case NavView::heading2d:
        return QStringLiteral("heading2d");
    case NavView::north2d:
        return QStringLiteral("north2d");
    }
    return {};
}
} // namespace

NavigationScreenModel::NavigationScreenModel(QObject *parent) : QObject(parent)
{
    // The layout can change without the controller changing; forwarding its signal makes the
    // screen re-read its own bindings then too.
    connect(&m_layout, &NavLayoutModel::updated, this, &NavigationScreenModel::updated);
}

NavigationScreenModel::~NavigationScreenModel()
{
    // The window may be going down with the application: no bindings run while this ends (the
    // blockers end with this body, before the members and their "destroyed" signals go).
    const QSignalBlocker quiet(this), quietLayout(m_layout), quietMap(m_mapModel), quietChooser(m_chooser),
        quietGuidance(m_guidance), quietTacho(m_tacho), quietSigns(m_signs), quietSection(m_sectionCard),
        quietLanes(m_laneStrip), quietPill(m_trafficPill), quietDetour(m_detourCard);
    // Members are destroyed in reverse order of declaration, so the controller and camera would go
    // while the sub-models still pointed at them. Clearing the pointers here prevents that.
    m_layout.setController(nullptr, nullptr);
    m_mapModel.setController(nullptr, nullptr);
    m_chooser.setController(nullptr);
    m_guidance.setController(nullptr);
    m_points.setController(nullptr, nullptr);
    m_tacho.setService(nullptr);
    m_signs.setController(nullptr);
    m_sectionCard.setController(nullptr);
    m_laneStrip.setController(nullptr);
    m_trafficPill.setController(nullptr);
    m_detourCard.setController(nullptr);
    // The camera was built on a reference to the controller, so it has to go first.
    m_camera.reset();
    m_controller.reset();
}

void NavigationScreenModel::setStop(const QVariant &stop)
{
    // Once navigation runs, a new stop is only stored: begin() returns early and the running
    // controller keeps the stop it was made with.
    m_stop = stop;
    begin();
}

void NavigationScreenModel::setPageId(int id)
{
    m_pageId = id;
    begin();
}

void NavigationScreenModel::setEmbedded(bool embedded)
{
    m_embedded = embedded;
    begin();
}

// Does its work at most once. With a stop set, page id 0 and `embedded` false, it returns; a later
// setPageId(7) calls it again and navigation starts. If the session or the position service is not
// there yet, nothing is built and the next setter call tries again.
void NavigationScreenModel::begin()
{
    if (m_controller || !m_stop.canConvert<StopModel>() || (m_pageId == 0 && !m_embedded))
        return;
    Session *session = RootView::appSession();
    PositionService *position = PositionService::instance();
    if (!session || !position)
        return;
    NavInputs in;
    in.session = session;
    in.positionService = position;
    in.tacho = NavigationScreen::tachoService;
    in.tts = &Tts::instance();
    m_controller = std::make_unique<NavigationController>(in, m_stop.value<StopModel>());
    m_camera = std::make_unique<NavCamera>(*m_controller);
    if (m_embedded) {
        // The shell removes this screen: only after the controller has finished ending.
        m_controller->onEnd = [this] { QMetaObject::invokeMethod(this, &NavigationScreenModel::endRequested, Qt::QueuedConnection); };
    } else {
        NavigationScreen::endsPage(*m_controller, m_pageId);
    }
    connect(m_controller.get(), &NavigationController::changed, this, &NavigationScreenModel::updated);
    // The camera takes the new size before the signal goes out, because mapWidth, mapHeight and
    // mapMatrix are re-read on tiltChanged().
    connect(m_controller.get(), &NavigationController::tiltChanged, this, [this] {
        resize();
        emit tiltChanged();
    });
    connect(m_controller.get(), &NavigationController::arrowChanged, this, &NavigationScreenModel::arrowChanged);
    connect(m_controller.get(), &NavigationController::snack, this, &NavigationScreenModel::snack);
    // The session is not owned here. Passing `this` as the context ends the connection when this
    // model is destroyed.
    connect(session, &Observable::changed, this, [this] {
        m_mapModel.rebuild();
        emit m_guidance.updated(); // the speed unit
        emit updated();
    });
    // Whether a menu is offered is decided at this moment; a hook installed later does not reach
    // the layout or the guidance.
    m_layout.setHasMenu(bool(NavigationScreen::menuHook));
    m_layout.setController(m_controller.get(), m_camera.get());
    m_guidance.setController(m_controller.get());
    m_guidance.setHasMenu(bool(NavigationScreen::menuHook));
    m_guidance.setStopTypes([] { return stopType(); });
    m_tacho.setService(in.tacho);
    // The tachograph block is given the service and not the controller, so the controller's
    // changes have to be wired to it separately.
    connect(m_controller.get(), &NavigationController::changed, &m_tacho, &TachoBlockModel::refresh);
    m_signs.setController(m_controller.get());
    m_sectionCard.setController(m_controller.get());
    m_laneStrip.setController(m_controller.get());
    m_trafficPill.setController(m_controller.get());
    m_detourCard.setController(m_controller.get());
    m_mapModel.setController(m_controller.get(), m_camera.get());
    m_chooser.setController(m_controller.get());
    m_points.setController(m_controller.get(), m_camera.get());
    // The sub-models are attached and the camera has its size and, if already set, its map before
    // start(), so whatever start() triggers finds them in place.
    resize();
    placeMap();
    m_controller->start();
    // Bindings evaluated before this point saw the values for "no controller"; the two signals
    // make them read again.
    emit updated();
    emit tiltChanged();
}

QObject *NavigationScreenModel::map() const { return m_map.data(); }

// The map may come before or after begin(). Both call placeMap(), and whichever comes second finds
// the camera and the map together.
void NavigationScreenModel::setMap(QObject *map)
{
    if (map == m_map)
        return;
    m_map = map;
    placeMap();
    emit updated();
}

void NavigationScreenModel::placeMap()
{
    auto *camera = qobject_cast<map::MapCamera *>(m_map.data());
    // A map that the camera already holds is left alone, so a repeated call does not throw the
    // current view back to the start position.
    if (!m_camera || !camera || m_camera->map() == camera)
        return;
    // The map starts at the fix, else at the destination, at zoom 17 and pointing north.
    map::Camera start = camera->camera();
    // The coordinates come from the map model, which begin() has connected to the controller
    // before calling this.
    start.center = {m_mapModel.startLat(), m_mapModel.startLng()};
    start.zoom = 17;
    start.bearing = 0;
    start.tilt = 0;
    // The map is moved before the navigation camera takes it over, so the camera begins from the
    // start view and not from wherever the map was.
    camera->move(start);
    m_camera->setMap(camera);
}

// True while there is no controller, unlike headingUp(), tilted() and arrowShown(), which are
// false then.
bool NavigationScreenModel::follow() const { return !m_controller || m_controller->state().follow; }

QString NavigationScreenModel::view() const { return m_controller ? viewName(m_controller->state().view) : QString(); }

bool NavigationScreenModel::headingUp() const { return m_camera && m_camera->headingUp(); }

bool NavigationScreenModel::tilted() const { return m_camera && m_camera->tilted(); }

double NavigationScreenModel::tilt() const { return m_camera ? m_camera->tiltNow() : 0.0; }

// The size comes from the projection, not directly from the area on screen; the plain area serves
// only until the camera exists.
double NavigationScreenModel::mapWidth() const
{
    return m_camera ? m_camera->projection().mapSize().width() : m_area.width();
}

double NavigationScreenModel::mapHeight() const
{
    return m_camera ? m_camera->projection().mapSize().height() : m_area.height();
}

QMatrix4x4 NavigationScreenModel::mapMatrix() const { return m_camera ? m_camera->projection().matrix() : QMatrix4x4(); }

// Haze grows linearly with the tilt and is full from 0.8 on: a tilt of 0.4 gives 0.5, and 1.0 is
// clamped to 1.
double NavigationScreenModel::hazeOpacity() const { return std::clamp(tilt() / 0.8, 0.0, 1.0); }

namespace {
bool nightNow(const NavigationController *c)
{
    // Stays empty without a position service or a fix, and the night test then has to do without a
    // place.
    std::optional<nav::Point> at;
    if (c && c->inputs().positionService && c->inputs().positionService->fix()) {
        const Fix &fix = *c->inputs().positionService->fix();
        at = nav::Point{fix.lat, fix.lng};
    }
    return nav::isNightNow(at, Clock::instance());
}
} // namespace

// Worked out on each read. No timer watches for dusk here, so the sky changes colour at the next
// updated() after nightfall.
QColor NavigationScreenModel::skyTop() const
{
    return QColor::fromRgba(nightNow(m_controller.get()) ? 0xFF0B1320 : 0xFFA9CBE6);
}

QColor NavigationScreenModel::skyBottom() const
{
    return QColor::fromRgba(nightNow(m_controller.get()) ? 0xFF243140 : 0xFFE6EDF2);
}

bool NavigationScreenModel::arrowOverlay() const { return m_camera && m_camera->arrowOverlay(); }

bool NavigationScreenModel::arrowShown() const { return m_controller && m_controller->state().shownPos.has_value(); }

// 0.0 stands for "no position" here, and is also a real latitude, so arrowShown() has to be
// checked before the coordinates are used.
double NavigationScreenModel::arrowLat() const { return arrowShown() ? m_controller->state().shownPos->lat : 0.0; }

double NavigationScreenModel::arrowLng() const { return arrowShown() ? m_controller->state().shownPos->lng : 0.0; }

double NavigationScreenModel::arrowHeading() const { return m_controller ? m_controller->state().shownHeading : 0.0; }

bool NavigationScreenModel::showParkings() const { return m_controller && m_controller->state().showParkings; }

// The flag lives in the controller's state, so the controller's own changed() is sent and this
// object's updated() follows from it. Without a controller the value is dropped.
void NavigationScreenModel::setShowParkings(bool value)
{
    if (!m_controller || value == showParkings())
        return;
    m_controller->mutableState().showParkings = value;
    emit m_controller->changed();
}

bool NavigationScreenModel::trafficRowShown() const
{
    const Session *session = m_controller ? m_controller->inputs().session : nullptr;
    if (!session || !session->mapConfig() || !session->mapConfig()->is_object())
        return false;
    const auto it = session->mapConfig()->find("traffic_url");
    // A missing key and a key holding null both hide the row.
    return it != session->mapConfig()->end() && !it->is_null();
}

bool NavigationScreenModel::trafficLayer() const
{
    return m_controller && m_controller->inputs().session && m_controller->inputs().session->trafficLayer();
}

void NavigationScreenModel::setTrafficLayer(bool value)
{
    // No signal is sent from here; updated() follows when the session reports a change.
    if (m_controller && m_controller->inputs().session)
        m_controller->inputs().session->setTrafficLayer(value);
}

QString NavigationScreenModel::styleName() const
{
    const Session *session = m_controller ? m_controller->inputs().session : nullptr;
    return session ? offline::MapStyleModel::currentName(*session) : QString();
}

bool NavigationScreenModel::compassShown() const { return m_controller && m_controller->state().compassShown; }

void NavigationScreenModel::setWindowSize(double width, double height)
{
    m_layout.setWindowSize(width, height);
    m_laneStrip.setWindowSize(width, height);
}

void NavigationScreenModel::setAreaSize(double width, double height)
{
    // The area is kept even without a camera, since begin() applies it through resize().
    if (QSizeF(width, height) == m_area)
        return;
    m_area = QSizeF(width, height);
    resize();
    emit tiltChanged();
}

void NavigationScreenModel::resize()
{
    if (!m_camera)
        return;
    m_camera->setAreaSize(m_area);
    // The map size is read back after setAreaSize(), so that it belongs to the new area.
    m_camera->sized(m_camera->projection().mapSize());
}

void NavigationScreenModel::frame(double elapsedS)
{
    clearVectorUpperState(); // the camera's projection each frame
    if (m_camera)
        m_camera->frame(elapsedS);
}

void NavigationScreenModel::tiltStart()
{
    if (m_camera && !m_layout.choosing())
        m_camera->tiltStart();
}

double NavigationScreenModel::tiltBy(double dy)
{
    // While a route is being chosen the drag has no effect, and the caller gets the present tilt
    // back.
    if (!m_camera || m_layout.choosing())
        return tilt();
    return m_camera->tiltBy(dy);
}

// Not held back by the route chooser, unlike the other two steps, so a drag begun before the
// chooser opened can still be finished.
void NavigationScreenModel::tiltEnd()
{
    if (m_camera)
        m_camera->tiltEnd();
}

// A name other than these three is ignored and the view stays as it is.
void NavigationScreenModel::setView(const QString &view)
{
    if (!m_camera)
        return;
    if (view == QStringLiteral("tilt3d"))
        m_camera->setView(NavView::tilt3d);
    else if (view == QStringLiteral("heading2d"))
        m_camera->setView(NavView::heading2d);
    else if (view == QStringLiteral("north2d"))
        m_camera->setView(NavView::north2d);
}

void NavigationScreenModel::headingView()
{
    if (m_camera)
        m_camera->headingView();
}

void NavigationScreenModel::north()
{
    if (m_camera)
        m_camera->north();
}

void NavigationScreenModel::compassShownChanged(bool shown)
{
    // An unchanged value sends no changed(), which would otherwise make the screen re-read its
    // bindings for nothing.
    if (!m_controller || m_controller->state().compassShown == shown)
        return;
    m_controller->mutableState().compassShown = shown;
    emit m_controller->changed();
}

void NavigationScreenModel::button(const QString &id)
{
    if (!m_controller)
        return;
    if (id == QStringLiteral("menu")) {
        if (NavigationScreen::menuHook)
            NavigationScreen::menuHook();
    } else if (id == QStringLiteral("layers")) {
        emit viewMenuRequested();
    } else if (id == QStringLiteral("voice")) {
        m_controller->toggleVoice();
    } else if (id == QStringLiteral("addPoint")) {
        emit addPointRequested();
    } else if (id == QStringLiteral("points")) {
        emit pointsRequested();
    } else if (id == QStringLiteral("myLocation")) {
        // Needs no check of its own: begin() makes the camera together with the controller, which
        // was tested above.
        m_camera->followAgain();
    }
}

void NavigationScreenModel::openStyles()
{
    Navigator::instance().push(QVariant(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Offline/MapStyleScreen.qml"))));
}

void NavigationScreenModel::recalculate()
{
    if (m_controller)
        m_controller->calc();
}

void NavigationScreenModel::end()
{
    if (m_controller)
        m_controller->close();
}

void NavigationScreenModel::arrive()
{
    if (m_controller)
        m_controller->arrive();
}

void NavigationScreenModel::openTask()
{
    // The action works only while the guidance offers it, so a late call does nothing.
    if (!m_guidance.openTaskShown())
        return;
    if (m_embedded)
        emit openTaskRequested();
    else
        Navigator::instance().pop();
}

} // namespace corvane::ui
