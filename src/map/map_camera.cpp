/*
 * Holds the camera of a map view and reports its changes as signals. Direct moves, fits, zooms and
 * flings all end in apply(), which brings the camera within its limits before storing it. One
 * animation runs at a time: animateTo() sets it up, the timer calls step(), and a new move first
 * ends the old one. A fit asked for before the view has a size waits until setViewSize() provides
 * one.
 */
#include "map/map_camera.h"

#include <algorithm>
#include <cmath>

namespace corvane::map {

const char *toString(MoveSource source)
{
    switch (source) {
    case MoveSource::MapController: return "mapController";
    case MoveSource::FitCamera: return "fitCamera";
    case MoveSource::Drag: return "drag";
    case MoveSource::DragEnd: return "dragEnd";
    case MoveSource::MultiFinger: return "multiFinger";
    case MoveSource::MultiFingerEnd: return "multiFingerEnd";
    case MoveSource::DoubleTap: return "doubleTap";
    case MoveSource::DoubleTapHold: return "doubleTapHold";
    case MoveSource::DoubleTapZoomAnimation: return "doubleTapZoomAnimation";
    case MoveSource::FlingAnimation: return "flingAnimation";
    case MoveSource::ScrollWheel: return "scrollWheel";
    case MoveSource::ViewResize: return "viewResize";
    }
    return "?";
}

bool isUserSource(MoveSource source)
{
    switch (source) {
    case MoveSource::MapController:
    case MoveSource::FitCamera:
    case MoveSource::ViewResize:
        return false;
    case MoveSource::Drag:
    case MoveSource::DragEnd:
    case MoveSource::MultiFinger:
    case MoveSource::MultiFingerEnd:
    case MoveSource::DoubleTap:
    case MoveSource::DoubleTapHold:
    case MoveSource::DoubleTapZoomAnimation:
    case MoveSource::FlingAnimation:
    case MoveSource::ScrollWheel:
        return true;
    }
    return false;
}

double easeOut(double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // Solve x(s) = t for the Bezier parameter s, then take y(s). Control points (0,0),(0.58,1).
    const auto bx = [](double s) { return 3 * (1 - s) * s * s * 0.58 + s * s * s; };
    const auto by = [](double s) { return 3 * (1 - s) * (1 - s) * s * 0 + 3 * (1 - s) * s * s * 1 + s * s * s; };
    // x(s) rises steadily over 0..1, so halving the interval closes in on s; 40 halvings leave a
    // width of 2^-40. At t = 0.5, s is about 0.626 and the result about 0.68.
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bx(mid) < t ? lo : hi) = mid;
    }
    return by((lo + hi) / 2);
}

MapCamera::MapCamera(QObject *parent, Clock *clock)
    : QObject(parent), m_clock(clock ? clock : &Clock::instance())
{
    qRegisterMetaType<MapEvent>();
}

Camera MapCamera::constrained(Camera c) const
{
    // The inner max keeps the clamp's range in order when the limits are reversed; the minimum
    // then wins.
    c.zoom = std::clamp(c.zoom, m_minZoom, std::max(m_minZoom, m_maxZoom));
    c.tilt = std::clamp(c.tilt, 0.0, kMaxTilt);
    c.center.lat = mercator::clampLat(c.center.lat);
    c.center.lng = wrapLng(c.center.lng);
    c.bearing = std::fmod(c.bearing, 360);
    if (c.bearing < 0)
        c.bearing += 360;
    return c;
}

void MapCamera::setViewSize(QSizeF size)
{
    if (size == m_size)
        return;
    m_size = size;
    const bool becameReady = !m_ready && size.width() > 0 && size.height() > 0;
    if (becameReady)
        m_ready = true;
    // The size is stored by now, as the fit needs it. The request is copied and cleared first, so
    // listeners called during the fit do not find it still pending, and ready() follows the fit.
    if (m_ready && m_pendingFit) {
        const auto fit = *m_pendingFit;
        m_pendingFit.reset();
        fitBounds(fit.first, fit.second);
    } else {
        emit cameraChanged();
    }
    if (becameReady)
        emit ready();
}

void MapCamera::setZoomLimits(double minZoom, double maxZoom)
{
    m_minZoom = minZoom;
    m_maxZoom = maxZoom;
    // A running animation goes on: its later frames meet the new limits in apply().
    const Camera c = constrained(m_camera);
    if (!(c == m_camera))
        apply(c, MapEvent::Kind::Move, MoveSource::MapController);
}

void MapCamera::apply(const Camera &camera, MapEvent::Kind kind, MoveSource source)
{
    const Camera c = constrained(camera);
    const bool changed = !(c == m_camera);
    m_camera = c;
    if (changed)
        emit cameraChanged();
    // A Move that changes nothing is silent, while other kinds are reported regardless.
    if (changed || kind != MapEvent::Kind::Move)
        emit event({kind, source, m_camera});
}

void MapCamera::move(const Camera &camera, MoveSource source)
{
    // Listeners thus get the old animation's MoveEnd, with the camera it had reached, before this
    // Move.
    stopAnimation();
    apply(camera, MapEvent::Kind::Move, source);
}

void MapCamera::moveStarted(MoveSource source) { emit event({MapEvent::Kind::MoveStart, source, m_camera}); }

void MapCamera::moveEnded(MoveSource source) { emit event({MapEvent::Kind::MoveEnd, source, m_camera}); }

void MapCamera::animateTo(const Camera &target, Millis duration, MoveSource source)
{
    stopAnimation();
    // An immediate move has no MoveStart or MoveEnd of its own.
    if (duration.count() <= 0) {
        apply(target, MapEvent::Kind::Move, source);
        return;
    }
    m_anim = {true, m_camera, constrained(target), m_clock->now(), duration, source, std::nullopt, {}, std::nullopt};
    ++m_animRun;
    if (!m_timer) {
        m_timer = m_clock->createTimer(this);
        connect(m_timer, &Timer::timeout, this, &MapCamera::step);
    }
    m_timer->start(Millis(16));
    emit event({MapEvent::Kind::MoveStart, source, m_camera});
}

void MapCamera::stopAnimation()
{
    if (!m_anim.active)
        return;
    // Cleared before the signal, so a listener that calls stopAnimation() again returns at once.
    m_anim.active = false;
    if (m_timer)
        m_timer->stop();
    emit event({MapEvent::Kind::MoveEnd, m_anim.source, m_camera});
}

void MapCamera::step()
{
    if (!m_anim.active)
        return;
    // Each frame is worked out from the start camera and the time passed, so late ticks skip ahead
    // without slowing the animation.
    const double t = std::chrono::duration<double>(m_clock->now() - m_anim.start).count()
        / std::chrono::duration<double>(m_anim.duration).count();
    const double e = m_anim.flingVelocity ? 1 : easeOut(t);
    const Camera &a = m_anim.from, &b = m_anim.to;
    Camera c;
    c.zoom = a.zoom + (b.zoom - a.zoom) * e;
    c.tilt = a.tilt + (b.tilt - a.tilt) * e;
    // From 350 to 10 this is 200 - 180 = 20, from 10 to 350 it is 160 - 180 = -20. The sum may
    // pass 360; apply() wraps it.
    const double turn = std::fmod(b.bearing - a.bearing + 540, 360) - 180; // the short way
    c.bearing = a.bearing + turn * e;
    if (m_anim.flingVelocity) {
        const double seconds = std::chrono::duration<double>(m_clock->now() - m_anim.start).count();
        // The speed decays with a time constant of 0.33 s, so the whole glide nears velocity *
        // 0.33: at 3000 pixels a second about 990, of which 63% is covered after 0.33 s.
        const QPointF at = m_anim.anchorScreen + *m_anim.flingVelocity * 0.33 * (1 - std::exp(-seconds / 0.33));
        c = a;
        c.center = centerFor(*m_anim.anchor, at, a, m_size).value_or(a.center);
    } else if (m_anim.anchor) {
        c.center = a.center;
        // The centre is solved anew for this frame's zoom, which holds the anchor at its screen
        // point throughout; blending the two centres would let it drift.
        c.center = centerFor(*m_anim.anchor, m_anim.anchorScreen, c, m_size).value_or(b.center);
    } else {
        // Through the projection, so the centre moves evenly on the screen and the short way
        // across the antimeridian.
        const QPointF pa = mercator::project(a.center);
        QPointF pb = mercator::project(b.center);
        // From 170 to -170 x goes from 0.972 to 0.028; the difference rounds to -1, so the target
        // moves to 1.028 and the path runs east.
        pb.rx() -= std::round(pb.x() - pa.x());
        c.center = mercator::unproject(pa + (pb - pa) * e);
    }
    const quint64 run = m_animRun;
    apply(c, MapEvent::Kind::Move, m_anim.source);
    // A listener may have stopped this animation or started another.
    if (!m_anim.active || run != m_animRun)
        return;
    if (t >= 1) {
        m_anim.active = false;
        m_timer->stop();
        emit event({MapEvent::Kind::MoveEnd, m_anim.source, m_camera});
    }
}

bool MapCamera::moveToScreenPoint(LatLng point, QPointF screen, std::optional<double> zoom,
                                  std::optional<double> bearing, MoveSource source)
{
    if (!m_ready)
        return false;
    Camera c = m_camera;
    if (zoom)
        c.zoom = *zoom;
    if (bearing)
        c.bearing = *bearing;
    // Limits come first because the centre depends on the zoom: one solved for zoom 25 but shown
    // at a maximum of 20 would miss the screen point.
    c = constrained(c);
    const auto centre = centerFor(point, screen, c, m_size);
    if (!centre)
        return false;
    c.center = *centre;
    move(c, source);
    return true;
}

void MapCamera::fitBounds(const LatLngBounds &bounds, const FitOptions &options, Millis duration)
{
    if (!m_ready) {
        // A later request replaces an earlier one, and the duration is not kept.
        m_pendingFit = {bounds, options};
        return;
    }
    FitOptions o = options;
    o.minZoom = std::max(o.minZoom, m_minZoom);
    o.maxZoom = std::min(o.maxZoom, m_maxZoom);
    animateTo(map::fitBounds(bounds, m_size, o, m_camera), duration, MoveSource::FitCamera);
}

void MapCamera::zoomAround(QPointF screen, double delta, Millis duration, MoveSource source)
{
    if (!m_ready)
        return;
    const auto anchor = screenToMap(screen);
    Camera target = m_camera;
    target.zoom = m_camera.zoom + delta;
    target = constrained(target);
    if (!anchor) {
        animateTo(target, duration, source);
        return;
    }
    target.center = centerFor(*anchor, screen, target, m_size).value_or(m_camera.center);
    animateTo(target, duration, source);
    // Set after animateTo(), which resets the anchor. With no duration, or when a listener has
    // stopped the animation, there is nothing to anchor; the target's centre already allows for
    // the point.
    if (m_anim.active) {
        m_anim.anchor = anchor;
        m_anim.anchorScreen = screen;
    }
}

bool MapCamera::fling(QPointF screen, QPointF velocity)
{
    double speed = std::hypot(velocity.x(), velocity.y());
    const auto anchor = screenToMap(screen);
    if (speed < 400 || !anchor)
        return false;
    // Caps the speed and keeps the direction: 8000 is scaled by 0.75.
    if (speed > 6000)
        velocity *= 6000 / speed;
    // The target is the current camera, since a fling moves by its anchor alone. 1650 ms is five
    // time constants of the decay in step(), by when over 99% of the glide is done.
    animateTo(m_camera, Millis(1650), MoveSource::FlingAnimation);
    m_anim.anchor = anchor;
    m_anim.anchorScreen = screen;
    m_anim.flingVelocity = velocity;
    return true;
}

std::optional<LatLng> MapCamera::screenToMap(QPointF screen) const
{
    if (!m_ready)
        return std::nullopt;
    return projection().screenToMap(screen);
}

QPointF MapCamera::mapToScreen(LatLng p) const { return projection().mapToScreen(p); }

} // namespace corvane::map
