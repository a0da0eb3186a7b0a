/*
 * Keeps a compass in step with a map camera and turns the map back to north on a tap. Camera
 * events go through onEvent, which stores a rotation worth redrawing, announces it at once with
 * updated, and leaves a change of visibility to the queued report. A tap starts a repeating timer
 * whose turnStep writes to the camera rather than to m_rotation; the last step reads the rotation
 * back. The needle is painted pointing up and is not rotated here.
 */
#include "ui/map/map_compass.h"

#include "map/map_camera.h"

#include <QPainterPath>

#include <cmath>

namespace corvane::ui {

namespace {
constexpr Millis kTurnStep{16};

// One coordinate of a cubic Bézier from (0, 0) to (1, 1) with control values a and b.
double bezier(double a, double b, double s)
{
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}
} // namespace

MapCompassModel::MapCompassModel(QObject *parent) : QObject(parent) {}

MapCompassModel::~MapCompassModel()
{
    disconnect(m_events);
    delete m_anim.data();
}

// fmod keeps the sign of its input, so negatives are lifted into 0..360 before the shorter way
// round is taken: -10 becomes 350 and gives 10, 270 gives 90.
double MapCompassModel::offNorth(double degrees)
{
    double r = std::fmod(degrees, 360.0);
    if (r < 0)
        r += 360.0;
    return std::min(r, 360.0 - r);
}

double MapCompassModel::ease(double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // x(s) rises monotonically: find s with x(s) = t by bisection, then take y(s).
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(0.215, 0.355, mid) < t ? lo : hi) = mid;
    }
    return bezier(0.61, 1.0, (lo + hi) / 2);
}

QObject *MapCompassModel::controller() const { return m_camera.data(); }

void MapCompassModel::setController(QObject *controller) { setCamera(qobject_cast<map::MapCamera *>(controller)); }

void MapCompassModel::setCamera(map::MapCamera *camera)
{
    if (camera == m_camera)
        return;
    m_camera = camera;
    listen();
    emit controllerChanged();
}

void MapCompassModel::setAlwaysShow(bool value)
{
    if (value == m_alwaysShow)
        return;
    m_alwaysShow = value;
    emit updated();
    report();
}

bool MapCompassModel::shown() const { return m_alwaysShow || offNorth(m_rotation) >= kNearNorth || turning(); }

void MapCompassModel::listen()
{
    disconnect(m_events);
    if (!m_camera)
        return;
    if (m_camera->isReady())
        m_rotation = m_camera->camera().rotation();
    m_events = connect(m_camera, &map::MapCamera::event, this, &MapCompassModel::onEvent);
    emit updated();
    report();
}

void MapCompassModel::onEvent(const map::MapEvent &event)
{
    const double a = event.camera.rotation();
    const bool nearNow = offNorth(m_rotation) < kNearNorth;
    const bool nearThen = offNorth(a) < kNearNorth;
    // The comparison is with the last accepted rotation, so slow drift adds up until it reaches
    // the step. Crossing the near-north limit counts however small the change: 0.4 to 0.6 is a
    // move of 0.2, but it can make the compass appear.
    if (std::abs(a - m_rotation) < kRedrawStep && nearNow == nearThen)
        return;
    m_rotation = a;
    emit updated();
    report();
}

void MapCompassModel::report()
{
    if (m_reportQueued)
        return;
    m_reportQueued = true;
    // After the frame: the screen then moves what sits below the compass.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_reportQueued = false;
            // Visibility is read when the queued call runs, so several changes before it collapse
            // into one and a flip back is not told. m_reported starts empty, so the first report
            // goes out even when it is false.
            const bool now = shown();
            if (m_reported == now)
                return;
            m_reported = now;
            emit shownReported(now);
        },
        Qt::QueuedConnection);
}

void MapCompassModel::tap()
{
    emit tapped();
    if (!m_turnNorth || !m_camera || !m_camera->isReady())
        return;
    double r = std::fmod(m_camera->camera().rotation(), 360.0);
    if (r < 0)
        r += 360.0;
    // Above 180 the other way round is shorter: 270 becomes -90, a quarter turn.
    if (r > 180)
        r -= 360;
    m_turnFrom = r;
    delete m_anim.data();
    m_animStart = clock().now();
    m_anim = clock().every(kTurnStep, this, [this] { turnStep(); });
    emit updated();
}

void MapCompassModel::turnStep()
{
    // Progress comes from elapsed time, not from counted ticks, so a late tick skips ahead: 190 ms
    // after the tap t is 0.5.
    const double t =
        std::clamp(std::chrono::duration<double, std::milli>(clock().now() - m_animStart).count() / kTurnMs, 0.0, 1.0);
    if (!m_camera || !m_camera->isReady()) {
        delete m_anim.data();
        emit updated();
        report();
        return;
    }
    map::Camera c = m_camera->camera();
    // Bearing is written with the opposite sign to rotation: for a start of -90 it runs from 90 to
    // 0. ease gives exactly 1 at the end, so no remainder is left.
    c.bearing = -m_turnFrom * (1 - ease(t));
    m_camera->move(c);
    if (t >= 1) {
        // The timer goes first because shown() counts a running turn. The rotation is read again
        // since onEvent may have ignored a last step under 0.3°.
        delete m_anim.data();
        m_rotation = m_camera->camera().rotation();
        emit updated();
        report();
    }
}

void paintNeedle(QPainter &painter, QSizeF size)
{
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    const double r = 0.36 * std::min(size.width(), size.height());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath north;
    north.moveTo(cx, cy - r);
    north.lineTo(cx + 0.34 * r, cy);
    north.lineTo(cx - 0.34 * r, cy);
    north.closeSubpath();
    painter.fillPath(north, QColor::fromRgba(0xFFE53935));
    QPainterPath south;
    south.moveTo(cx, cy + r);
    south.lineTo(cx + 0.34 * r, cy);
    south.lineTo(cx - 0.34 * r, cy);
    south.closeSubpath();
    painter.fillPath(south, QColor::fromRgba(0xFF9E9E9E));
    painter.setBrush(Qt::white);
    const double disc = 0.34 * r * 0.42;
    painter.drawEllipse(QPointF(cx, cy), disc, disc);
}

CompassNeedle::CompassNeedle(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void CompassNeedle::paint(QPainter *painter) { paintNeedle(*painter, size()); }

} // namespace corvane::ui
