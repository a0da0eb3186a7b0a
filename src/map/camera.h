#pragma once

#include "map/geo.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>

namespace corvane::map {

// What the map view looks at. `bearing` is the compass direction (degrees clockwise from north)
// that points to the top of the view; the map content is therefore turned by rotation() =
// -bearing degrees clockwise. `tilt` leans the map away from the viewer, in degrees (0 = flat).
struct Camera {
    LatLng center;
    double zoom = 0;
    double bearing = 0;
    double tilt = 0;

    double rotation() const { return -bearing; }
    friend bool operator==(const Camera &, const Camera &) = default;
};

constexpr double kMaxTilt = 60;

// Space left free at the edges of the view, in logical pixels.
struct Padding {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// A camera seen through a view of a given size: the mapping between the map and the screen.
//
// World pixels are Web Mercator pixels at the camera's zoom. "Plane" coordinates are world pixels
// relative to the camera centre, turned with the map (screen-aligned). The tilted plane is seen by
// a pinhole camera above the view centre with a vertical field of view of about 37 degrees, so
// with a tilt of 0 one world pixel is one screen pixel everywhere.
class ViewProjection {
public:
    ViewProjection(const Camera &camera, QSizeF viewSize);

    const Camera &camera() const { return m_camera; }
    QSizeF viewSize() const { return m_size; }
    double worldSize() const { return m_worldSize; }
    // The centre in world pixels.
    QPointF centerWorld() const { return m_centerWorld; }

    QPointF project(LatLng p) const; // world pixels, longitude not wrapped
    LatLng unproject(QPointF world) const;

    // Screen position of a map position; of the world copies, the one nearest the centre.
    QPointF mapToScreen(LatLng p) const;
    // Map position under a screen point; nullopt above the horizon of a tilted map.
    std::optional<LatLng> screenToMap(QPointF screen) const;

    QPointF worldToScreen(QPointF world) const;
    std::optional<QPointF> screenToWorld(QPointF screen) const;
    QPointF planeToScreen(QPointF plane) const;
    std::optional<QPointF> screenToPlane(QPointF screen) const;
    // World pixel offset from the centre for a plane offset (undoes the map turn).
    QPointF planeToWorldOffset(QPointF plane) const;
    QPointF worldOffsetToPlane(QPointF offset) const;

    // The ground seen by the view, as world-pixel corners (top left, top right, bottom right,
    // bottom left of the screen). Screen rows too close to the horizon are left out.
    std::array<QPointF, 4> groundQuad() const;
    // The first screen row of the ground quad (0 unless the view reaches near the horizon).
    double groundTop() const;

    // The matrix that takes vertices given in world pixels relative to `origin` (world pixels) to
    // item coordinates, perspective included; for scene-graph transform nodes.
    QMatrix4x4 matrix(QPointF origin) const;

    // Apparent size of one world pixel at a screen point relative to the centre (1 when flat).
    double scaleAt(QPointF screen) const;

private:
    Camera m_camera;
    QSizeF m_size;
    double m_worldSize = 0;
    QPointF m_centerWorld;
    double m_cos = 1, m_sin = 0;  // of the map rotation
    double m_tiltCos = 1, m_tiltSin = 0;
    double m_distance = 1;        // camera height over the view centre, pixels
};

} // namespace corvane::map
