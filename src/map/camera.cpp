/*
 * Converts between map positions and screen points for one fixed camera and view size. The
 * constructor derives the shared trigonometry, world size and camera distance once, and the const
 * methods only read them. Going forward, a position becomes world pixels, then an offset turned
 * onto the plane, then a screen point by perspective division. The way back undoes these steps in
 * reverse and yields nothing where the screen point meets no ground.
 */
#include "map/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::map {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180;
// tan of half the vertical field of view: the camera stands 1.5 view heights above the centre.
constexpr double kHalfFovTan = 1.0 / 3.0;

} // namespace

ViewProjection::ViewProjection(const Camera &camera, QSizeF viewSize)
    : m_camera(camera), m_size(viewSize)
{
    // At 60 degrees the horizon lies 1.5 / tan 60 = 0.87 view heights above the centre, beyond the
    // top edge at 0.5.
    m_camera.tilt = std::clamp(m_camera.tilt, 0.0, kMaxTilt);
    m_worldSize = mercator::worldSize(camera.zoom);
    m_centerWorld = mercator::project(camera.center) * m_worldSize;
    const double r = m_camera.rotation() * kDegToRad;
    m_cos = std::cos(r);
    m_sin = std::sin(r);
    m_tiltCos = std::cos(m_camera.tilt * kDegToRad);
    m_tiltSin = std::sin(m_camera.tilt * kDegToRad);
    // A height of 600 gives 900. The minimum of 1 keeps the distance above zero for an empty view,
    // since other methods divide by it.
    m_distance = std::max(1.0, viewSize.height()) / 2 / kHalfFovTan;
}

QPointF ViewProjection::project(LatLng p) const { return mercator::project(p) * m_worldSize; }

LatLng ViewProjection::unproject(QPointF world) const { return mercator::unproject(world / m_worldSize); }

QPointF ViewProjection::worldOffsetToPlane(QPointF d) const
{
    return {d.x() * m_cos - d.y() * m_sin, d.x() * m_sin + d.y() * m_cos};
}

QPointF ViewProjection::planeToWorldOffset(QPointF p) const
{
    return {p.x() * m_cos + p.y() * m_sin, -p.x() * m_sin + p.y() * m_cos};
}

QPointF ViewProjection::planeToScreen(QPointF p) const
{
    const double w = m_distance - p.y() * m_tiltSin;
    // Points towards the top are farther away and shrink: distance 900, tilt 60, y -300 gives k =
    // 900 / 1160 = 0.78. The floor stops a point level with or behind the camera from dividing by
    // zero or flipping sign.
    const double k = m_distance / std::max(w, 1e-6);
    return {m_size.width() / 2 + p.x() * k, m_size.height() / 2 + p.y() * m_tiltCos * k};
}

std::optional<QPointF> ViewProjection::screenToPlane(QPointF s) const
{
    const double u = s.x() - m_size.width() / 2;
    const double v = s.y() - m_size.height() / 2;
    // Solving planeToScreen for y leaves this divisor, which reaches zero at the horizon.
    const double denom = m_distance * m_tiltCos + v * m_tiltSin;
    if (denom <= m_distance * 1e-3)
        return std::nullopt; // at or above the horizon
    const double y = v * m_distance / denom;
    const double x = u * (m_distance - y * m_tiltSin) / m_distance;
    return QPointF(x, y);
}

QPointF ViewProjection::worldToScreen(QPointF world) const
{
    return planeToScreen(worldOffsetToPlane(world - m_centerWorld));
}

std::optional<QPointF> ViewProjection::screenToWorld(QPointF screen) const
{
    const auto plane = screenToPlane(screen);
    if (!plane)
        return std::nullopt;
    return m_centerWorld + planeToWorldOffset(*plane);
}

QPointF ViewProjection::mapToScreen(LatLng p) const
{
    QPointF w = project(p);
    // The copy of the world nearest the centre.
    const double dx = w.x() - m_centerWorld.x();
    // In a world 512 wide with the centre at 500, x = 10 is 490 to the left, rounds to -1 and
    // moves to 522.
    w.rx() -= std::round(dx / m_worldSize) * m_worldSize;
    return worldToScreen(w);
}

std::optional<LatLng> ViewProjection::screenToMap(QPointF screen) const
{
    const auto w = screenToWorld(screen);
    if (!w)
        return std::nullopt;
    return unproject(*w);
}

std::array<QPointF, 4> ViewProjection::groundQuad() const
{
    const double w = m_size.width(), h = m_size.height();
    const double top = groundTop();
    const QPointF corners[4] = {{0, top}, {w, top}, {w, h}, {0, h}};
    std::array<QPointF, 4> out;
    for (int i = 0; i < 4; ++i)
        out[i] = screenToWorld(corners[i]).value_or(m_centerWorld);
    return out;
}

double ViewProjection::groundTop() const
{
    // The top rows of a strongly tilted view may reach the horizon: stop short of it.
    if (m_tiltSin <= 0)
        return 0;
    const double horizonV = -m_distance * m_tiltCos / m_tiltSin; // relative to the centre
    return std::max(0.0, m_size.height() / 2 + horizonV * 0.9);
}

QMatrix4x4 ViewProjection::matrix(QPointF origin) const
{
    const double cx = m_size.width() / 2, cy = m_size.height() / 2;
    const double s = m_tiltSin / m_distance;
    // The bottom row makes the divisor 1 - y * s, the inverse of k in planeToScreen; the cx and cy
    // terms keep the view centre fixed through that division.
    const QMatrix4x4 perspective(1, float(-cx * s), 0, float(cx),
                                 0, float(m_tiltCos - cy * s), 0, float(cy),
                                 0, 0, 0, 0,
                                 0, float(-s), 0, 1);
    QMatrix4x4 turn;
    turn.rotate(float(m_camera.rotation()), 0, 0, 1);
    QMatrix4x4 shift;
    // Subtracted in double before narrowing to float, so an origin near the centre keeps its
    // precision at large world sizes.
    const QPointF d = origin - m_centerWorld;
    shift.translate(float(d.x()), float(d.y()));
    return perspective * turn * shift;
}

double ViewProjection::scaleAt(QPointF screen) const
{
    const auto plane = screenToPlane(screen);
    if (!plane)
        return 0;
    return m_distance / (m_distance - plane->y() * m_tiltSin);
}

} // namespace corvane::map
