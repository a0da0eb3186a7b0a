/*
 * Turns pointer events into camera moves: pan, pinch with rotation, two-finger tilt, tap-and-hold
 * zoom and a two-finger tap that zooms out. Pointer events update the list of fingers; whenever a
 * finger joins or leaves, startOver picks the mode and rebase takes a new reference from which the
 * following moves are measured. Camera changes made by dragging go through moveTo, which reports
 * the start once, and endMove closes that move after the last finger has left. Thresholds are
 * measured in global positions, while the map is moved by local ones.
 */
#include "nav/map_touch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::nav {

using map::MoveSource;

namespace {

constexpr double kTouchSlopPx = 10;
constexpr double kMouseSlopPx = 2;
// Also the longest time from the second finger's press to the first lift in a two-finger tap.
constexpr Millis kDoubleTapWithin{300};
constexpr double kDoubleTapReachPx = 40;
constexpr Millis kTapWithin{250};
constexpr double kTapZoomSlopPx = 18;
constexpr double kTapZoomPxPerLevel = 150;
// About 12 degrees.
constexpr double kRotateAfterRad = 0.21;
constexpr Millis kZoomOutDuration{250};

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

double degrees(double rad) { return rad * 180 / std::numbers::pi; }

} // namespace

void VelocityTracker::add(Millis time, QPointF position)
{
    m_samples.emplace_back(time, position);
    // Bounds the memory of a long drag; velocity() looks at the last 100 ms at most.
    while (m_samples.size() > 20)
        m_samples.pop_front();
}

QPointF VelocityTracker::velocity() const
{
    if (m_samples.size() < 2)
        return {};
    // The samples of the last 100 ms, back to a pause of more than 40 ms (the pointer rested).
    const Millis newest = m_samples.back().first;
    std::size_t first = m_samples.size() - 1;
    // Walks back from the newest sample. With samples at 0, 60, 70 and 80 ms it stops at 60,
    // because the gap before that is longer than 40 ms.
    while (first > 0) {
        const Millis t = m_samples[first - 1].first;
        if (newest - t > Millis(100) || m_samples[first].first - t > Millis(40))
            break;
        --first;
    }
    const std::size_t n = m_samples.size() - first;
    if (n < 2)
        return {};
    // The slope of a least-squares line through the samples, which one jittery sample disturbs
    // less than a plain difference of the ends. Positions 0, 5 and 10 at 0, 10 and 20 ms give 500
    // pixels per second.
    double mt = 0, mx = 0, my = 0;
    for (std::size_t i = first; i < m_samples.size(); ++i) {
        mt += std::chrono::duration<double>(m_samples[i].first - newest).count();
        mx += m_samples[i].second.x();
        my += m_samples[i].second.y();
    }
    mt /= double(n);
    mx /= double(n);
    my /= double(n);
    double stt = 0, stx = 0, sty = 0;
    for (std::size_t i = first; i < m_samples.size(); ++i) {
        const double dt = std::chrono::duration<double>(m_samples[i].first - newest).count() - mt;
        stt += dt * dt;
        stx += dt * (m_samples[i].second.x() - mx);
        sty += dt * (m_samples[i].second.y() - my);
    }
    // All samples carry the same time, so there is no slope to compute.
    if (stt <= 0)
        return {};
    return {stx / stt, sty / stt};
}

MapTouch::MapTouch(map::MapCamera *camera, QObject *parent)
    : QObject(parent)
{
    setCamera(camera);
}

void MapTouch::setCamera(map::MapCamera *camera) { m_camera = camera; }

MapTouch::Finger *MapTouch::finger(int id)
{
    for (Finger &f : m_fingers)
        if (f.id == id)
            return &f;
    return nullptr;
}

bool MapTouch::ready() const { return m_camera && m_camera->isReady(); }

void MapTouch::pointerDown(const PointerSample &s)
{
    // A mouse press counts with the left button alone held; other presses add no finger, so their
    // later moves and releases are ignored as well.
    if (s.kind == PointerKind::Mouse && s.buttons != Qt::LeftButton)
        return;
    if (finger(s.id))
        return;
    // The finger takes the map: a glide or a zoom still running stops here.
    if (m_camera && m_camera->isAnimating())
        m_camera->stopAnimation();
    // Worked out before the new finger is added, because it must be the first one down. A second
    // finger sets this back to false, so it cannot lead to a tap zoom.
    m_doubleTap = m_fingers.empty() && m_lastTap && s.time - m_lastTap->first < kDoubleTapWithin
        && length(s.global - m_lastTap->second) < kDoubleTapReachPx;
    Finger f;
    f.id = s.id;
    f.kind = s.kind;
    f.downAt = s.time;
    f.downPosition = s.global;
    f.localPosition = s.local;
    f.position = s.global;
    f.startPosition = s.global;
    f.tracker.add(s.time, s.local);
    m_fingers.push_back(std::move(f));
    if (m_fingers.size() == 2) {
        m_secondDownAt = s.time;
        m_twoFingerTap = false;
    } else if (m_fingers.size() > 2) {
        // Three fingers can no longer make a two-finger tap.
        m_secondDownAt.reset();
    }
    startOver();
}

void MapTouch::startOver(bool straightOn)
{
    // The tilt has to be closed before the mode changes, or its listener would not hear of the
    // end.
    if (m_mode == Mode::Tilt && m_tilt.ended)
        m_tilt.ended();
    m_rotating = false;
    m_turned = 0;
    // When true, the new gesture moves the map at once instead of waiting for its threshold again.
    m_dragging = straightOn;
    if (!ready() || m_fingers.empty()) {
        m_mode = Mode::Idle;
        return;
    }
    rebase();
    if (m_fingers.size() == 1) {
        m_mode = m_doubleTap ? Mode::TapZoom : Mode::Pan;
        if (m_doubleTap)
            m_dragging = false;
        return;
    }
    m_mode = Mode::Pinch;
    const Finger &a = m_fingers[0];
    const Finger &b = m_fingers[1];
    const QPointF d = b.localPosition - a.localPosition;
    m_startDistance = length(d);
    m_lastAngle = std::atan2(d.y(), d.x());
    const QPointF g = b.position - a.position;
    // A tilt is accepted just for fingers lying more beside than above each other.
    m_sideBySide = std::abs(g.y()) < std::abs(g.x());
}

void MapTouch::rebase()
{
    // Further fingers are tracked but do not steer: the first two define the gesture.
    const std::size_t counted = std::min<std::size_t>(2, m_fingers.size());
    for (std::size_t i = 0; i < counted; ++i)
        m_fingers[i].startPosition = m_fingers[i].position;
    m_startCamera = m_camera->camera();
    m_focal = counted == 1 ? m_fingers[0].localPosition
                           : (m_fingers[0].localPosition + m_fingers[1].localPosition) / 2;
    // The place on the map under the fingers. moveTo keeps it under the focal point, so it must be
    // taken together with the start camera.
    m_anchor = m_camera->screenToMap(m_focal);
}

void MapTouch::moveTo(QPointF focal, double zoom, double bearing, MoveSource source)
{
    if (!ready() || !m_anchor)
        return;
    // A move may span several modes, such as a pinch that goes on as a pan; the flag keeps it to
    // one start and one end.
    if (!m_moving) {
        m_moving = true;
        m_camera->moveStarted(source);
    }
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    m_camera->moveToScreenPoint(*m_anchor, focal, zoom, bearing, source);
}

void MapTouch::endMove(MoveSource source)
{
    if (!m_moving)
        return;
    m_moving = false;
    if (m_camera)
        m_camera->moveEnded(source);
}

void MapTouch::pointerMove(const PointerSample &s)
{
    Finger *f = finger(s.id);
    if (!f)
        return;
    f->localPosition = s.local;
    f->position = s.global;
    f->tracker.add(s.time, s.local);
    // Measured from where the finger went down, so a finger that has wandered rules out the
    // two-finger tap even if it comes back.
    if (length(f->position - f->downPosition) > kTouchSlopPx)
        m_secondDownAt.reset();
    switch (m_mode) {
    case Mode::Pan:
        if (f == &m_fingers[0])
            pan(*f);
        break;
    case Mode::Pinch:
        pinch();
        break;
    case Mode::Tilt:
        tiltMove();
        break;
    case Mode::TapZoom:
        if (f == &m_fingers[0])
            tapZoom(*f);
        break;
    case Mode::Idle:
        break;
    }
}

void MapTouch::pan(Finger &f)
{
    if (!m_dragging) {
        const double slop = f.kind == PointerKind::Mouse ? kMouseSlopPx : kTouchSlopPx;
        if (length(f.position - f.startPosition) < slop || !ready())
            return;
        m_dragging = true;
        // From here, so the map does not jump by the threshold.
        rebase();
        return;
    }
    moveTo(f.localPosition, m_startCamera.zoom, m_startCamera.bearing, MoveSource::Drag);
}

void MapTouch::pinch()
{
    if (m_fingers.size() < 2 || !ready())
        return;
    Finger &a = m_fingers[0];
    Finger &b = m_fingers[1];
    const QPointF diff = b.localPosition - a.localPosition;
    const double d = length(diff);
    // Fingers almost on one spot give no usable angle, and their ratio would send the zoom to
    // extremes.
    if (d < 1 || m_startDistance < 1)
        return;
    const double angle = std::atan2(diff.y(), diff.x());
    // The angle jumps at plus or minus pi: from 3.1 to -3.1 the raw change is -6.2, corrected to
    // about 0.08. Small changes are summed so that a long twist keeps counting.
    double change = angle - m_lastAngle;
    if (change > std::numbers::pi)
        change -= 2 * std::numbers::pi;
    else if (change < -std::numbers::pi)
        change += 2 * std::numbers::pi;
    m_turned += change;
    m_lastAngle = angle;

    if (m_dragging) {
        if (!m_rotating && std::abs(m_turned - m_turnBase) > kRotateAfterRad) {
            m_rotating = true;
            // Rotation counts from here, so the map does not jump by the threshold just passed.
            m_turnBase = m_turned;
        }
        // Twice the distance between the fingers is one zoom level more, half of it one level
        // less.
        const double zoom = m_startCamera.zoom + std::log2(d / m_startDistance);
        const double bearing = m_rotating ? m_startCamera.bearing - degrees(m_turned - m_turnBase) : m_startCamera.bearing;
        moveTo((a.localPosition + b.localPosition) / 2, zoom, bearing, MoveSource::MultiFinger);
        return;
    }

    const QPointF ma = a.position - a.startPosition;
    const QPointF mb = b.position - b.startPosition;
    // Both fingers go the same way, up or down, each by more than the slop and more vertically
    // than sideways.
    const bool vertical = ma.y() * mb.y() > 0 && std::abs(ma.y()) > kTouchSlopPx && std::abs(mb.y()) > kTouchSlopPx
        && std::abs(ma.x()) < std::abs(ma.y()) && std::abs(mb.x()) < std::abs(mb.y());
    // Tested before the pinch below, because two fingers sliding together also shift their
    // midpoint and would soon start a pinch. The distance may change by less than 8 percent and
    // the twist must stay under 0.1 rad.
    if (m_tilt.moved && m_sideBySide && vertical && std::abs(d / m_startDistance - 1) < 0.08 && std::abs(m_turned) < 0.1) {
        m_mode = Mode::Tilt;
        m_tiltStartY = (a.position.y() + b.position.y()) / 2;
        if (m_tilt.started)
            m_tilt.started();
        return;
    }
    // For fingers 200 pixels apart this means more than about 210 or less than about 190.
    const bool zoomed = std::abs(std::log(d / m_startDistance)) > 0.05;
    const bool turned = std::abs(m_turned) > 0.17;
    const QPointF midMove = (a.position + b.position) / 2 - (a.startPosition + b.startPosition) / 2;
    if (zoomed || turned || length(midMove) > 14) {
        m_dragging = true;
        rebase();
        // Taken anew with the reference, so the zoom continues from the current camera without a
        // step.
        m_startDistance = d;
        // A pure twist rotates at once; a pinch that also turns must pass the rotation threshold.
        m_rotating = turned && !zoomed;
        m_turnBase = m_turned;
    }
}

void MapTouch::tiltMove()
{
    if (m_fingers.size() < 2 || !m_tilt.moved)
        return;
    // Hands over the whole vertical distance since the tilt began, positive downwards, and not the
    // change since the last event.
    m_tilt.moved((m_fingers[0].position.y() + m_fingers[1].position.y()) / 2 - m_tiltStartY);
}

void MapTouch::tapZoom(Finger &f)
{
    if (!m_dragging) {
        if (length(f.position - f.startPosition) < kTapZoomSlopPx || !ready())
            return;
        // No rebase here: the anchor and focal point stay where the finger went down, and the map
        // zooms around that place. Just the camera and the start height are renewed, which avoids
        // a jump by the threshold.
        m_dragging = true;
        m_startCamera = m_camera->camera();
        f.startPosition = f.position;
        return;
    }
    // Down zooms in and up zooms out; 75 pixels down add half a level.
    const double zoom = m_startCamera.zoom + (f.position.y() - f.startPosition.y()) / kTapZoomPxPerLevel;
    moveTo(m_focal, zoom, m_startCamera.bearing, MoveSource::DoubleTapHold);
}

void MapTouch::pointerUp(const PointerSample &s) { release(s, false); }

void MapTouch::pointerCancel(const PointerSample &s) { release(s, true); }

void MapTouch::cancelAll(Millis time)
{
    while (!m_fingers.empty()) {
        // release() removes this finger, so the loop ends; the arguments are copied into a sample
        // before that happens.
        const Finger &f = m_fingers.back();
        release({f.id, f.kind, Qt::NoButton, time, f.localPosition, f.position}, true);
    }
}

void MapTouch::release(const PointerSample &s, bool cancelled)
{
    const auto it = std::find_if(m_fingers.begin(), m_fingers.end(), [&](const Finger &f) { return f.id == s.id; });
    if (it == m_fingers.end())
        return;
    Finger lifted = std::move(*it);
    lifted.localPosition = s.local;
    lifted.position = s.global;
    m_fingers.erase(it);

    // Half of a two-finger tap: one finger has left soon enough and nothing was dragged. The last
    // finger's lift decides below whether it counts.
    if (m_fingers.size() == 1 && m_secondDownAt && !m_dragging && s.time - *m_secondDownAt < kDoubleTapWithin)
        m_twoFingerTap = true;
    if (!m_fingers.empty()) {
        // A pinch that loses a finger pans on at once; after a tilt or a tap zoom the finger left
        // must pass the pan threshold again.
        startOver(m_dragging && m_mode != Mode::Tilt && m_mode != Mode::TapZoom);
        return;
    }
    // Kept before the reset, since the way the gesture ends depends on both.
    const Mode mode = m_mode;
    const bool dragging = m_dragging;
    if (mode == Mode::Tilt && m_tilt.ended)
        m_tilt.ended();
    m_mode = Mode::Idle;
    m_dragging = false;

    const bool quick = s.time - lifted.downAt < kTapWithin && length(lifted.position - lifted.downPosition) < kTouchSlopPx;
    // A tap that itself ended a double tap is in TapZoom mode and is not remembered, so a third
    // quick tap starts afresh.
    if (!cancelled && quick && mode == Mode::Pan && !m_twoFingerTap)
        m_lastTap = std::make_pair(s.time, s.global);
    else
        m_lastTap.reset();

    if (!cancelled && m_twoFingerTap && quick) {
        endMove(MoveSource::MultiFingerEnd);
        zoomOut();
    } else if (mode == Mode::Pan && dragging && !cancelled) {
        fling(lifted);
    } else {
        endMove(mode == Mode::Pan ? MoveSource::DragEnd : MoveSource::MultiFingerEnd);
    }
    // Cleared after the last finger in every case, so a cancelled tap leaves nothing for the next
    // gesture.
    m_twoFingerTap = false;
}

void MapTouch::fling(const Finger &f)
{
    // The glide is an animation of the camera with its own start and end; the drag ends here.
    endMove(MoveSource::DragEnd);
    if (ready())
        m_camera->fling(f.localPosition, f.tracker.velocity());
}

void MapTouch::zoomOut()
{
    if (!ready())
        return;
    map::Camera target = m_camera->camera();
    // One level out, within the same limits that moveTo keeps; the centre and bearing stay as they
    // are.
    target.zoom = std::clamp(target.zoom - 1, kMinZoom, kMaxZoom);
    m_camera->animateTo(target, kZoomOutDuration, MoveSource::DoubleTapZoomAnimation);
}

} // namespace corvane::nav
