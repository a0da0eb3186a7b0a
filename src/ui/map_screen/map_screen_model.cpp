/*
 * Feeds the free map with a vehicle arrow that moves smoothly between GPS fixes, the open tasks'
 * stops, and the search that picks a place. A changed position goes through onPosition into the
 * glide and starts the ticker; frame then moves the arrow a little each tick, drags the camera
 * along while following, and stops the ticker once the arrow has come to rest. Searches, long
 * presses and pin taps end in a signal for a sheet, and the sheet's answer comes back through
 * navigateTo or navigateStop to onNavigate. The m_follow flag decides who owns the camera: the
 * arrow, or the user and the picked point.
 */
#include "ui/map_screen/map_screen_model.h"

#include "api/session.h"
#include "i18n/tr.h"
#include "location/distance.h"
#include "location/position_service.h"
#include "map/map_camera.h"
#include "map/map_view.h"
#include "nav/coords.h"
#include "ui/labels.h"
#include "ui/navigation/points_sheet.h"
#include "ui/navigation_hooks.h"
#include "ui/root_view.h"

#include <cmath>

namespace corvane::ui {

namespace {
// The zoom for following, also restored by center when the map stands further out than kFarZoom.
constexpr double kFollowZoom = 14;
constexpr double kFarZoom = 12;
// About 5 km/h. Below it the camera's bearing is left alone and the ticker may stop.
constexpr double kSlowMps = 1.4;
constexpr Millis kFrame{16};
const nav::Point kCountry{42.7, 25.3};
} // namespace

StartCamera startCamera(const std::optional<Fix> &fix, const std::optional<nav::Point> &firstStop)
{
    // A fix wins over the first stop, even when the vehicle is far from it.
    if (fix)
        return {nav::Point{fix->lat, fix->lng}, kFollowZoom};
    return {firstStop.value_or(kCountry), 7};
}

QStringList infoLines(const std::optional<Fix> &fix, bool mph, const std::optional<QString> &permissionProblem,
                      const std::optional<QString> &accuracyNote)
{
    // Without a fix this is the only line: the permission problem if there is one, else the plain
    // notice. The accuracy note is dropped.
    if (!fix)
        return {permissionProblem.value_or(i18n::tr(QStringLiteral("Няма GPS позиция")))};
    // A fix without a speed shows 0. In miles, 90 km/h gives 90 / 1.609 = 55.9, shown as 56.
    const double kmh = fix->speedKmh.value_or(0);
    QString line = QString::number(std::lround(mph ? kmh / 1.609 : kmh)) + QLatin1Char(' ')
        + (mph ? QStringLiteral("mph") : i18n::tr(QStringLiteral("км/ч"))) + QStringLiteral(" · ")
        + (fix->source == FixSource::Tacho ? i18n::tr(QStringLiteral("тахо GPS")) : i18n::tr(QStringLiteral("GPS телефон")));
    // Exactly 100 m still adds nothing; 100.4 m adds "±100".
    if (fix->accuracyM && *fix->accuracyM > 100)
        line += QStringLiteral(" · ±") + QString::number(std::lround(*fix->accuracyM)) + QLatin1Char(' ')
            + i18n::tr(QStringLiteral("м"));
    QStringList out{line};
    if (accuracyNote)
        out << *accuracyNote;
    return out;
}

MapScreenModel::MapScreenModel(QObject *parent)
    : MapScreenModel(RootView::appSession(), PositionService::instance(), Clock::instance(), parent)
{
}

MapScreenModel::MapScreenModel(Session *session, PositionService *positions, Clock &clock, QObject *parent)
    : QObject(parent), m_session(session), m_positions(positions), m_clock(&clock)
{
    // The start view is worked out once, here, because its properties are constant for QML. Later
    // fixes move the camera instead.
    const auto pins = stopPins();
    m_start = startCamera(currentFix(), pins.empty() ? std::nullopt
                                                     : std::optional(nav::Point{pins[0].stop.lat, pins[0].stop.lng}));
    m_ticker = m_clock->createTimer(this);
    // The timer only ticks; the elapsed seconds come from the clock, so a late tick makes a longer
    // step rather than a slower arrow.
    connect(m_ticker, &Timer::timeout, this, [this] {
        frame(std::chrono::duration<double>(m_clock->now() - m_tickerStart).count());
    });
    if (m_positions) {
        m_posLink = connect(m_positions, &Observable::changed, this, &MapScreenModel::onPosition);
        // A fix known at opening counts as the first one, since the start camera already looks at
        // it; otherwise the next change would centre the map again. The feed has to come before
        // the pose, which reads the heading from the glide. The ticker waits for the next position
        // change.
        if (const auto fix = currentFix()) {
            m_hadFix = true;
            feed(*fix);
            m_arrow = nav::Glide::Pose{nav::Point{fix->lat, fix->lng}, m_glide.heading};
        }
    }
    if (m_session)
        m_sessionLink = connect(m_session, &Observable::changed, this, &MapScreenModel::updated);
    // A default that can be replaced from outside. It does nothing once the session or the
    // position service is gone.
    onNavigate = [this](const TaskModel &task, const StopModel &stop) {
        if (m_session && m_positions)
            NavigationScreen::open(this, *m_positions, *m_session, stop, task);
    };
}

MapScreenModel::~MapScreenModel()
{
    // Cut by hand before the members are destroyed; QObject's own disconnecting comes only after
    // that.
    disconnect(m_posLink);
    disconnect(m_sessionLink);
}

QObject *MapScreenModel::cameraObject() const { return m_camera; }

// An object of another type casts to null, which leaves the model without a camera.
void MapScreenModel::setCameraObject(QObject *camera) { setCamera(qobject_cast<map::MapCamera *>(camera)); }

void MapScreenModel::setCamera(map::MapCamera *camera)
{
    if (m_camera == camera)
        return;
    m_camera = camera;
    if (m_camera)
        connect(m_camera, &map::MapCamera::event, this, [this](const map::MapEvent &e) {
            // Only the user's moves end following. The model's own moves, made on each frame, must
            // not count here.
            if (e.byUser())
                userMoved();
        });
    emit cameraSet();
}

std::optional<Fix> MapScreenModel::currentFix() const
{
    return m_positions ? m_positions->fix() : std::nullopt;
}

bool MapScreenModel::arrowTacho() const
{
    const auto fix = currentFix();
    return fix && fix->source == FixSource::Tacho;
}

QStringList MapScreenModel::info() const
{
    const bool mph = m_session && m_session->speedUnit() == QStringLiteral("mph");
    return infoLines(currentFix(), mph, m_positions ? m_positions->permissionProblem() : std::nullopt,
                     m_positions ? m_positions->accuracyNote() : std::nullopt);
}

// No session counts as able to route.
bool MapScreenModel::canRoute() const { return !m_session || m_session->canRoute(); }

QString MapScreenModel::noRoutingText() { return i18n::tr(QStringLiteral("Маршрутите не са настроени (няма ключ за карти).")); }

// The order, tasks first and then their stops, is what a pin's index means. pins, pinTapped and
// navigateStop all rely on this same list, so filtering or sorting in just one of them would open
// the wrong stop.
std::vector<MapScreenModel::Pin> MapScreenModel::stopPins() const
{
    std::vector<Pin> out;
    if (!m_session)
        return out;
    for (const TaskModel &task : m_session->tasks()) {
        if (!task.open())
            continue;
        for (const StopModel &stop : task.stops)
            if (!stop.finished())
                out.push_back({task, stop});
    }
    return out;
}

QVariantList MapScreenModel::pins() const
{
    QVariantList out;
    for (const Pin &p : stopPins())
        out.append(QVariantMap{{QStringLiteral("lat"), p.stop.lat},
                               {QStringLiteral("lng"), p.stop.lng},
                               {QStringLiteral("unload"), p.stop.type == QStringLiteral("unload")}});
    return out;
}

bool MapScreenModel::tickerRunning() const { return m_ticker && m_ticker->isActive(); }

// An empty zoom or bearing keeps the camera's present value.
void MapScreenModel::moveCamera(nav::Point p, std::optional<double> zoom, std::optional<double> bearing)
{
    if (!m_camera || !m_camera->isReady())
        return; // not drawn yet
    map::Camera c = m_camera->camera();
    c.center = map::LatLng{p.lat, p.lng};
    if (zoom)
        c.zoom = *zoom;
    if (bearing)
        c.bearing = *bearing;
    m_camera->move(c);
}

void MapScreenModel::center(bool firstFix)
{
    if (!m_arrow)
        return;
    // The first fix goes to zoom 14. Later a zoom of 10 is raised to 14, while 13 stays as the
    // user left it.
    const double zoom = firstFix || !m_camera || m_camera->camera().zoom < kFarZoom ? kFollowZoom : m_camera->camera().zoom;
    moveCamera(m_arrow->point, zoom, s_headingUp ? std::optional(m_arrow->heading) : std::nullopt);
}

void MapScreenModel::toggleOrientation()
{
    s_headingUp = !s_headingUp;
    m_follow = true;
    emit updated();
    // North has to be set here: center passes no bearing when north-up, and without an arrow it
    // does nothing at all.
    if (!s_headingUp && m_camera && m_camera->isReady()) {
        map::Camera c = m_camera->camera();
        c.bearing = 0;
        m_camera->move(c);
    }
    center(false);
}

void MapScreenModel::followAgain()
{
    m_follow = true;
    emit updated();
    center(false);
}

void MapScreenModel::compassTapped()
{
    // Only the mode changes; following goes on as before.
    if (!s_headingUp)
        return;
    s_headingUp = false;
    emit updated();
}

void MapScreenModel::userMoved()
{
    // A gesture sends many events, and only the first one that ends following needs to tell the
    // view.
    if (!m_follow)
        return;
    m_follow = false;
    emit updated();
}

void MapScreenModel::feed(const Fix &fix)
{
    // The glide takes metres per second: 90 km/h becomes 25. A missing speed is taken as standing
    // still.
    m_glide.fix(nav::Point{fix.lat, fix.lng}, fix.recordedAt, fix.heading, fix.speedKmh.value_or(0) / 3.6);
}

void MapScreenModel::onPosition()
{
    if (const auto fix = currentFix()) {
        feed(*fix);
        // The first fix puts the arrow straight on its place, as there is no earlier pose to glide
        // from. Later fixes only change the target that frame moves toward.
        if (!m_hadFix) {
            m_arrow = nav::Glide::Pose{nav::Point{fix->lat, fix->lng}, m_glide.heading};
            emit arrowMoved();
            if (m_follow)
                center(true);
        }
        m_hadFix = true;
        // The smoother measures steps from the elapsed time, which begins at zero with each start,
        // so both are reset together. A running ticker is left alone to keep its steps even.
        if (!tickerRunning()) {
            m_smoother.reset();
            m_tickerStart = m_clock->now();
            m_ticker->start(kFrame);
        }
    }
    // Sent without a fix too, so that the info lines change; the arrow then stays at its last
    // place.
    emit updated();
}

void MapScreenModel::frame(double elapsed)
{
    // No step means this tick is skipped and not counted in m_frames.
    const std::optional<double> step = m_smoother.step(elapsed);
    if (!step)
        return;
    const double dt = *step;
    // The target is where the glide puts the vehicle now, so it can move on between two fixes.
    const auto target = m_glide.at(m_clock->now());
    if (!target)
        return;
    ++m_frames;
    const nav::Glide::Pose current = m_arrow.value_or(*target);
    // Taken before the arrow turns, so the stop test below sees the turn that was left at the
    // start of this frame.
    const double turn = FrameSmoother::shortestTurn(current.heading, target->heading);
    m_arrow = nav::Glide::Pose{
        FrameSmoother::approach(current.point, target->point, FrameSmoother::positionShare(dt)),
        FrameSmoother::turnToward(current.heading, target->heading, dt)};
    emit arrowMoved();
    // The zoom is never touched here, so the user's own stays. When slow, the map keeps its last
    // bearing while the arrow may still turn.
    if (m_follow && m_camera && m_camera->isReady())
        moveCamera(m_arrow->point, std::nullopt,
                   s_headingUp && m_glide.speed >= kSlowMps ? std::optional(m_arrow->heading) : std::nullopt);
    // All three must hold: slow, within 0.3 m and within half a degree. Stopping earlier would
    // leave the arrow short of its target until the next position change starts the ticker again.
    if (m_glide.speed < kSlowMps
        && distanceM(m_arrow->point.lat, m_arrow->point.lng, target->point.lat, target->point.lng) < 0.3
        && std::abs(turn) < 0.5)
        m_ticker->stop();
}

void MapScreenModel::search(const QString &text) { run(text); }

void MapScreenModel::paste()
{
    const QString text = points::clipboardText();
    if (text.isEmpty())
        return;
    emit searchText(text);
    search(text);
}

// The text is taken by value because the coroutine outlives the caller's string once it waits.
QCoro::Task<void> MapScreenModel::run(QString text)
{
    text = text.trimmed();
    if (text.size() < 2)
        co_return;
    // Typed coordinates need no session and no request, so they are tried first.
    if (const auto p = nav::parseCoordinates(text)) {
        show(*p, points::coordText(*p));
        co_return;
    }
    if (!m_session)
        co_return;
    m_searching = true;
    emit updated();
    // The screen may close during the wait. No member may be touched after it until this pointer
    // has been checked.
    QPointer<MapScreenModel> self(this);
    std::optional<nav::Point> near;
    if (const auto fix = currentFix())
        near = nav::Point{fix->lat, fix->lng};
    const points::Found found = co_await points::findPlaces(*m_session, text, near);
    if (!self)
        co_return;
    m_searching = false;
    emit updated();
    if (!found.failure.isEmpty()) {
        emit snack(found.failure);
        co_return;
    }
    // Kept after the search ends, because a row of the results sheet comes back later as an index
    // into it. A failed search leaves the earlier results in place.
    m_results = found.items;
    if (m_results.empty()) {
        emit snack(i18n::tr(QStringLiteral("Нищо не е намерено")));
    } else if (m_results.size() == 1) {
        showResult(0);
    } else {
        QStringList labels;
        for (const Json &item : m_results)
            labels << points::itemLabel(item);
        emit resultsSheet(labels);
    }
}

void MapScreenModel::showResult(int index)
{
    // Also guards against an index from a sheet that outlived its results.
    if (index < 0 || std::size_t(index) >= m_results.size())
        return;
    const Json &item = m_results[std::size_t(index)];
    show(*points::itemPoint(item), points::itemLabel(item));
}

void MapScreenModel::show(nav::Point point, const QString &label)
{
    m_picked = point;
    m_pickedLabel = label;
    // Following must end before the camera moves, or the next frame would pull it back to the
    // arrow.
    m_follow = false;
    emit updated();
    moveCamera(point, points::kPickedZoom, std::nullopt);
    newPoint(point, label);
}

void MapScreenModel::pickedTapped()
{
    // Opens the sheet again without moving the camera.
    if (m_picked)
        newPoint(*m_picked, m_pickedLabel);
}

void MapScreenModel::longPressed(double lat, double lng) { newPoint(nav::Point{lat, lng}, QString()); }

void MapScreenModel::newPoint(nav::Point point, const QString &name)
{
    emit pointSheet(point.lat, point.lng, name.isEmpty() ? i18n::tr(QStringLiteral("Нова точка")) : name,
                    points::coordText(point));
}

void MapScreenModel::navigateTo(double lat, double lng, const QString &name)
{
    // A bare point is wrapped in a task and a stop, so it takes the same way as a task's stop.
    if (onNavigate)
        onNavigate(points::freeTask(), points::freeStop(name, nav::Point{lat, lng}));
}

void MapScreenModel::pinTapped(int pin)
{
    // The list is built anew, so the index is checked against the stops as they are now.
    const auto list = stopPins();
    if (pin < 0 || std::size_t(pin) >= list.size())
        return;
    const TaskModel &task = list[std::size_t(pin)].task;
    const StopModel &stop = list[std::size_t(pin)].stop;
    // Missing texts become empty while the separators stay, so the subtitle has two lines even
    // without an address.
    const QString title = labelOr(stopType(), stop.type) + QStringLiteral(": ") + stop.name.value_or(QString());
    const QString subtitle = task.number.value_or(QString()) + QLatin1Char(' ') + task.title + QLatin1Char('\n')
        + stop.address.value_or(QString());
    emit stopSheet(pin, title, subtitle);
}

void MapScreenModel::navigateStop(int pin)
{
    const auto list = stopPins();
    if (pin < 0 || std::size_t(pin) >= list.size() || !onNavigate)
        return;
    onNavigate(list[std::size_t(pin)].task, list[std::size_t(pin)].stop);
}

} // namespace corvane::ui
