/*
 * Moves the navigation map with the vehicle and computes how the leaned map is laid out. Each
 * handled frame eases the along-distance or position, then heading, speed and zoom in the
 * controller's NavState, and camera() passes the result to the map if following is on and
 * something visibly changed. NavProjection supplies the offset that puts the vehicle at its height
 * on the leaned map. Gestures and view changes write the same state, and clearing camPos there
 * forces the next camera move.
 */
#include "ui/navigation/nav_camera.h"

#include "map/map_camera.h"
#include "ui/navigation/nav_log.h"
#include "ui/navigation/navigation_controller.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {
constexpr double kPerspective = 0.55;
constexpr double kFarBand = 0.1325;
constexpr double kWiden = 0.015;
constexpr double kHeadingStillMps = 1.5;
constexpr double kGlideHeadingMps = 1.4;
constexpr double kBehindKeptM = 25;
constexpr double kTiltDragPx = 260;

double mod360(double v)
{
    const double r = std::fmod(v, 360.0);
    // fmod keeps the sign of its input: -30 stays -30 and becomes 330 here.
    return r < 0 ? r + 360.0 : r;
}
} // namespace

// --- FrameSmoother ------------------------------------------------------------------------------

std::optional<double> FrameSmoother::step(double elapsedS)
{
    const double dt = elapsedS - m_last;
    // A skipped frame leaves m_last alone, so its time counts toward the next one: with ticks
    // every 16 ms, every second tick is handled with dt = 32 ms. After the ticker restarts,
    // reset() is needed, or dt stays negative and frames are skipped until the old time is reached
    // again.
    if (dt < kMinStepS)
        return std::nullopt;
    m_last = elapsedS;
    return dt;
}

// The exponential makes the easing independent of the frame rate: two steps of 35 ms cover as much
// as one of 70 ms. A single 35 ms step covers about 9.5 % of the way.
double FrameSmoother::positionShare(double dt) { return 1 - std::exp(-dt / 0.35); }

nav::Point FrameSmoother::approach(const nav::Point &from, const nav::Point &to, double share)
{
    return {from.lat + (to.lat - from.lat) * share, from.lng + (to.lng - from.lng) * share};
}

// From 350 to 10: 10 - 350 + 540 = 200, less 180 gives +20. From 10 to 350 it gives -20. Exactly
// opposite headings give -180.
double FrameSmoother::shortestTurn(double from, double to) { return mod360(to - from + 540) - 180; }

double FrameSmoother::turnToward(double shown, double target, double dt)
{
    return mod360(shown + shortestTurn(shown, target) * (1 - std::exp(-dt / 0.6)) + 360);
}

// --- NavProjection ------------------------------------------------------------------------------

QSizeF NavProjection::mapSize() const
{
    if (tilt <= 0)
        return area;
    // The height d·H is solved from toArea(): a point that far above the bottom must land at k·H,
    // so d = k / (cos t - s·k). At a tilt of 0.6, s is 0.311 and k 0.920, which makes d about
    // 1.71. The far edge is divided by 1 + s·d, about 1.53, so the width grows by that factor to
    // still fill the area there.
    const double s = kPerspective * std::sin(tilt);
    const double k = 1 - kFarBand * tilt;
    const double d = k / (std::cos(tilt) - s * k);
    return {area.width() * (1 + s * d) * (1 + kWiden * tilt), area.height() * d};
}

QPointF NavProjection::mapOrigin() const
{
    const QSizeF m = mapSize();
    return {(area.width() - m.width()) / 2, area.height() - m.height()};
}

QMatrix4x4 NavProjection::matrix() const
{
    if (tilt <= 0 || area.height() <= 0)
        return {};
    const QSizeF m = mapSize();
    const double cx = m.width() / 2;
    const double by = m.height();
    const double c = std::cos(tilt);
    // Scaled by the area's height, not the map's, as in toArea(); the two must stay in step or
    // computed points part from the drawn map.
    const double p = kPerspective * std::sin(tilt) / area.height();
    // About the bottom centre: x stays, y shrinks by cos t, w = 1 − p·y (y upward is negative).
    const QMatrix4x4 lean(1, 0, 0, 0, //
                          0, float(c), 0, 0, //
                          0, 0, 0, 0, //
                          0, float(-p), 0, 1);
    QMatrix4x4 out;
    // QMatrix4x4 multiplies on the right, so a point meets the last translation first: bottom
    // centre to the origin, lean, and back.
    out.translate(float(cx), float(by));
    out *= lean;
    out.translate(float(-cx), float(-by));
    return out;
}

QPointF NavProjection::toArea(QPointF mapPoint) const
{
    const QSizeF m = mapSize();
    const double x = mapPoint.x() - m.width() / 2;
    const double h = m.height() - mapPoint.y(); // above the bottom edge
    if (tilt <= 0)
        return mapPoint + mapOrigin();
    // The matrix's divisor, written for a height above the bottom. At h = 0 it is 1, so the bottom
    // edge stays in place.
    const double w = 1 + kPerspective * h * std::sin(tilt) / area.height();
    return {area.width() / 2 + x / w, area.height() - h * std::cos(tilt) / w};
}

double NavProjection::headingUpDy() const
{
    const double h = area.height();
    if (tilt <= 0)
        return (0.5 - vehicleFromBottom) * h;
    // Inverts toArea() for the height on the map that shows at the wanted share. With H = 1000,
    // tilt 0.6 and share 0.19 the map is about 1706 high and the vehicle 248 above its bottom, so
    // it lies some 605 below the centre.
    return mapSize().height() / 2
           - vehicleFromBottom * h / (std::cos(tilt) - kPerspective * vehicleFromBottom * std::sin(tilt));
}

// --- NavCamera ----------------------------------------------------------------------------------

NavCamera::NavCamera(NavigationController &controller) : m_c(controller)
{
    s().view = lastView;
    s().tilt = lastTilt;
    drivenSinceFix = [this](TimePoint now) { return m_c.drivenSinceFix(now); };
}

NavCamera::~NavCamera()
{
    // Both connections have the camera as context, not this object, so they would outlive it and
    // call into a destroyed NavCamera.
    QObject::disconnect(m_events);
    QObject::disconnect(m_ready);
}

NavState &NavCamera::s() const { return m_c.mutableState(); }

void NavCamera::setMap(map::MapCamera *camera)
{
    if (m_map == camera)
        return;
    QObject::disconnect(m_events);
    QObject::disconnect(m_ready);
    m_map = camera;
    m_c.m_in.camera = camera;
    if (!camera)
        return;
    m_events = QObject::connect(camera, &map::MapCamera::event, camera,
                                [this](const map::MapEvent &e) { onMapEvent(e.byUser()); });
    // Dropping camPos makes the next camera() call move the map even if the vehicle stands still.
    const auto ready = [this] {
        s().mapReady = true;
        s().camPos.reset();
    };
    m_ready = QObject::connect(camera, &map::MapCamera::ready, camera, ready);
    // A camera that is already ready may not signal again, so the handler is run by hand.
    if (camera->isReady())
        ready();
}

void NavCamera::onMapEvent(bool byUser)
{
    // Only the user's own gestures end following; the moves made by camera() must not.
    if (!byUser || !s().follow || !m_c.isOpen())
        return;
    s().follow = false;
    emit m_c.changed();
}

bool NavCamera::choosing() const { return s().choices.has_value(); }
bool NavCamera::headingUp() const { return !choosing() && s().view != NavView::north2d; }
bool NavCamera::tilted() const { return !choosing() && s().view == NavView::tilt3d; }
double NavCamera::tiltNow() const { return tilted() ? s().tilt : 0.0; }
bool NavCamera::arrowOverlay() const { return s().follow && !choosing() && s().shownPos.has_value(); }

double NavCamera::zoomFor(double v)
{
    // Piecewise linear in km/h and continuous at the joints: 18 up to 15, 17.1 at 50, 15.9 from
    // 85. At 32.5 km/h it is 17.55.
    if (v <= 15)
        return 18;
    if (v <= 50)
        return 18 - (v - 15) / 35 * 0.9;
    if (v < 85)
        return 17.1 - (v - 50) / 35 * 1.2;
    return 15.9;
}

double NavCamera::targetZoom() const { return zoomFor(s().zoomSpeed); }

void NavCamera::frame(double elapsedS)
{
    // The correction noted by sized() runs before the open check and the pacing, so neither can
    // hold it back. It is cleared first, so a failed move is not repeated.
    if (m_keepBottom && m_map) {
        const auto [lat, lng] = *m_keepBottom;
        m_keepBottom.reset();
        const QSizeF size = m_map->viewSize();
        try {
            m_map->moveToScreenPoint({lat, lng}, {size.width() / 2, size.height()});
        } catch (const std::exception &e) {
            qCDebug(lcNavScreen) << "map not kept in place:" << e.what();
        }
    }
    if (!m_c.isOpen())
        return;
    const std::optional<double> step = m_smoother.step(elapsedS);
    if (!step)
        return;
    const double dt = *step;
    NavState &st = s();
    const TimePoint now = m_c.clock().now();
    const double kPos = FrameSmoother::positionShare(dt);
    double candidate = st.shownHeading;

    if (st.follower && st.anchorAlong) {
        const double length = st.follower->route()->distanceM;
        // Clamped to the route, so the estimate cannot run past its end between fixes.
        const double target = std::clamp(*st.anchorAlong + drivenSinceFix(now), 0.0, length);
        double current = st.estAlong.value_or(target);
        const double diff = target - current;
        // A target slightly behind holds the vehicle still instead of driving it backwards: 10 m
        // behind changes nothing, 30 m behind eases back.
        if (diff > 0 || diff < -kBehindKeptM)
            current += diff * kPos;
        st.estAlong = current;
        const nav::RoutePoint at = st.follower->pointAt(current);
        st.shownPos = at.point;
        candidate = at.bearing;
    } else {
        if (!st.anchorPos)
            return;
        // Off a route there is no along-distance; an old one would mislead readers that prefer it
        // to the progress.
        st.estAlong.reset();
        const std::optional<nav::Glide::Pose> g = st.glide.at(now);
        const nav::Point target = g ? g->point : *st.anchorPos;
        candidate = g && st.glide.speed >= kGlideHeadingMps ? g->heading : st.heading;
        st.shownPos = FrameSmoother::approach(st.shownPos.value_or(target), target, kPos);
    }
    // Near standstill the heading is frozen, except on a route, where it comes from the route's
    // line and not from the vehicle's movement.
    if (st.fixSpeed >= kHeadingStillMps || st.estAlong)
        st.shownHeading = FrameSmoother::turnToward(st.shownHeading, candidate, dt);
    // fixSpeed is in m/s, zoomSpeed in km/h. Speed settles with a time constant of 8 s and the
    // zoom then follows with 1.5 s, so short speed changes are damped twice.
    st.zoomSpeed += (st.fixSpeed * 3.6 - st.zoomSpeed) * (1 - std::exp(-dt / 8));
    st.zoom += (targetZoom() - st.zoom) * (1 - std::exp(-dt / 1.5));
    emit m_c.arrowChanged();
    if (st.follow)
        camera();
}

void NavCamera::camera()
{
    NavState &st = s();
    if (!st.shownPos || !st.mapReady || choosing() || !m_map)
        return;
    const double r = st.view == NavView::north2d ? 0.0 : -st.shownHeading;
    const double dy = truckDy();
    // Skips moves too small to see; 1e-7 degrees is about a centimetre of latitude. A rotation
    // passing through 0 compares as a large change, which merely costs one move.
    if (st.camPos && std::abs(st.shownPos->lat - st.camPos->lat) < 1e-7
        && std::abs(st.shownPos->lng - st.camPos->lng) < 1e-7 && std::abs(r - st.camRotation) < 0.05
        && std::abs(st.zoom - st.camZoom) < 0.005 && std::abs(dy - st.camDy) < 0.5)
        return;
    // Recorded before the move, so a move that throws is not tried again until a value changes
    // enough or camPos is cleared.
    st.camPos = st.shownPos;
    st.camRotation = r;
    st.camZoom = st.zoom;
    st.camDy = dy;
    const QSizeF size = m_map->viewSize();
    try {
        m_map->moveToScreenPoint({st.shownPos->lat, st.shownPos->lng}, {size.width() / 2, size.height() / 2 + dy},
                                 st.zoom, -r);
    } catch (const std::exception &e) {
        qCDebug(lcNavScreen) << "camera not moved:" << e.what();
    }
}

double NavCamera::truckDy() const
{
    if (choosing() || s().view == NavView::north2d)
        return 0;
    return projection().headingUpDy();
}

void NavCamera::setAreaSize(QSizeF size) { m_areaSize = size; }

void NavCamera::setVehicleFromBottom(double share)
{
    m_vehicleFromBottom = std::clamp(share, NavProjection::kLowVehicle, NavProjection::kHighVehicle);
}

NavProjection NavCamera::projection() const { return {m_areaSize, tiltNow(), m_vehicleFromBottom}; }

void NavCamera::sized(QSizeF size)
{
    const QSizeF previous = m_mapSize;
    m_mapSize = size;
    // While following, camera() places the map itself; only a map the user has moved needs its
    // bottom centre kept. The move waits for the next frame().
    if (size == previous || previous.isEmpty() || s().follow || !s().mapReady || !m_map)
        return;
    if (const auto p = m_map->screenToMap({previous.width() / 2, previous.height()}))
        m_keepBottom = std::make_pair(p->lat, p->lng);
}

void NavCamera::tiltStart()
{
    NavState &st = s();
    st.viewBeforeTilt = st.view;
    st.tiltAtStart = tiltNow();
    // From a flat view the lean starts at zero, matching tiltAtStart, so the map does not jump to
    // the stored tilt.
    if (!tilted()) {
        st.tilt = 0;
        st.view = NavView::tilt3d;
    }
    emit m_c.tiltChanged();
}

double NavCamera::tiltBy(double dy)
{
    NavState &st = s();
    // Measured from the gesture's start, not added up per event. Dragging up makes dy negative:
    // -65 px adds 65 / 260 · 0.8 = 0.2 rad.
    st.tilt = std::clamp(st.tiltAtStart - dy / kTiltDragPx * kMaxTilt, 0.0, kMaxTilt);
    emit m_c.tiltChanged();
    return st.tilt;
}

void NavCamera::tiltEnd()
{
    NavState &st = s();
    if (choosing() || st.view != NavView::tilt3d)
        return;
    // From flat, 0.12 rad takes a 39 px drag. Below it the view falls back to a flat one, north-up
    // only if the gesture began there, and the tilt returns to the last kept value so that the 3-D
    // view does not reopen nearly flat.
    if (st.tilt >= kKeepTilt) {
        lastTilt = st.tilt;
        lastView = NavView::tilt3d;
    } else {
        st.tilt = lastTilt;
        st.view = st.viewBeforeTilt == NavView::north2d ? NavView::north2d : NavView::heading2d;
        lastView = st.view;
    }
    emit m_c.tiltChanged();
    emit m_c.changed();
}

void NavCamera::setView(NavView view)
{
    NavState &st = s();
    st.view = view;
    st.follow = true;
    st.camPos.reset();
    lastView = view;
    emit m_c.tiltChanged();
    emit m_c.changed();
}

void NavCamera::headingView() { setView(tilted() ? NavView::tilt3d : NavView::heading2d); }

void NavCamera::north()
{
    // Leaves a north-up view alone, and the chooser too, where headingUp() is false. Unlike
    // setView() it does not resume following.
    if (!headingUp())
        return;
    s().view = NavView::north2d;
    lastView = NavView::north2d;
    emit m_c.tiltChanged();
    emit m_c.changed();
}

void NavCamera::followAgain()
{
    s().follow = true;
    s().camPos.reset();
    emit m_c.changed();
}

} // namespace corvane::ui
