#pragma once

#include "core/clock.h"
#include "map/map_camera.h"
#include "nav/geo.h"
#include "ui/navigation/nav_state.h"

#include <QMatrix4x4>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <optional>

namespace corvane::ui {

class NavigationController;

// The pacing and smoothing of a map that follows a vehicle frame by frame: frames closer than
// 30 ms to the last handled one are skipped; the shown position eases toward its target with a
// time constant of 0.35 s and the heading turns the short way with 0.6 s. The navigation screen
// and the free map share it.
class FrameSmoother {
public:
    static constexpr double kMinStepS = 0.03;

    // The seconds since the last handled frame, or none when this frame is skipped; `elapsed` is
    // the frame ticker's time since it started.
    std::optional<double> step(double elapsedS);
    double lastFrameS() const { return m_last; }
    // The ticker starts again from zero.
    void reset() { m_last = 0; }

    // The share of the way to its target the position moves in `dt` seconds.
    static double positionShare(double dt);
    // `from` moved toward `to` by `share` in latitude and in longitude.
    static nav::Point approach(const nav::Point &from, const nav::Point &to, double share);
    // The turn from `from` to `to` the short way, in −180..180 degrees.
    static double shortestTurn(double from, double to);
    // `shown` turned toward `target` for `dt` seconds, in 0..360.
    static double turnToward(double shown, double target, double dt);

private:
    double m_last = 0;
};

// The 3-D presentation of the map area: the map view is drawn flat at an enlarged size under the
// area's bottom edge and leaned back by `tilt` radians through a perspective about its bottom
// centre, so that the far edge of the map shows (1 − 0.1325·tilt)·H above the bottom.
struct NavProjection {
    static constexpr double kLowVehicle = 0.19; // the vehicle's usual height above the bottom, of the area's
    static constexpr double kHighVehicle = 0.85; // and the highest it is lifted to

    QSizeF area;
    double tilt = 0;
    // How far above the area's bottom the vehicle shows in a view that turns with the heading, as
    // a share of the area's height.
    double vehicleFromBottom = kLowVehicle;

    // The size the map view is drawn at (the area's own size when flat).
    QSizeF mapSize() const;
    // Where the map view's top left lies in the area (its bottom edge on the area's, centred).
    QPointF mapOrigin() const;
    // The transform applied to the map view in its own coordinates (identity when flat). Its z row
    // is zero: the scene graph then never clips the leaned map at its depth range.
    QMatrix4x4 matrix() const;
    // A point of the map view in the area's coordinates after the transform.
    QPointF toArea(QPointF mapPoint) const;
    // How far below the map view's centre the vehicle is drawn in a view that turns with the
    // heading, so that it shows `vehicleFromBottom` above the area's bottom (at 81 % of the area's
    // height as a rule).
    double headingUpDy() const;
    // Where the vehicle shows in the area then (its y from the top).
    double vehicleY() const { return area.height() * (1 - vehicleFromBottom); }
};

// The follow camera of a navigation: the frame step that smooths the vehicle's along-distance,
// position, heading and zoom; the camera moves; the tilt gesture; the view changes. Works on the
// controller's state; the map camera is the navigation map view's. Event-loop thread only.
class NavCamera {
public:
    // The view and tilt a new navigation starts in, remembered for the life of the process.
    static inline NavView lastView = NavView::tilt3d;
    static inline double lastTilt = 0.6;
    static constexpr double kMaxTilt = 0.8;
    static constexpr double kKeepTilt = 0.12;

    explicit NavCamera(NavigationController &controller);
    ~NavCamera();
    NavCamera(const NavCamera &) = delete;
    NavCamera &operator=(const NavCamera &) = delete;

    void setMap(map::MapCamera *camera);
    map::MapCamera *map() const { return m_map; }
    // Metres driven since the last fix at a time; by default the controller's estimate.
    std::function<double(TimePoint)> drivenSinceFix;

    // --- derived ---
    bool choosing() const;
    bool headingUp() const;
    bool tilted() const;
    double tiltNow() const;
    bool arrowOverlay() const;

    // --- frame and camera ---
    void frame(double elapsedS);
    void camera();
    double truckDy() const;
    // The map area's size, recorded by the layout; the map view's size follows from it and the tilt.
    void setAreaSize(QSizeF size);
    QSizeF areaSize() const { return m_areaSize; }
    // How far above the area's bottom the vehicle shows in the views that turn with the heading,
    // as a share of its height (kLowVehicle .. kHighVehicle): the layout lifts it clear of a card.
    void setVehicleFromBottom(double share);
    NavProjection projection() const;
    // The map view was laid out at `size`: keeps the point at its bottom centre where it was.
    void sized(QSizeF size);
    QSizeF mapSize() const { return m_mapSize; }
    double targetZoom() const;
    static double zoomFor(double kmh);

    // --- gestures and views ---
    void tiltStart();
    double tiltBy(double dy);
    void tiltEnd();
    void setView(NavView view);
    // The view menu's heading-up choice: the 3-D view when it is in force, else the flat one.
    void headingView();
    void north();
    // Following again at once (the my-location button).
    void followAgain();

private:
    NavState &s() const;
    void onMapEvent(bool byUser);

    NavigationController &m_c;
    QPointer<map::MapCamera> m_map;
    QMetaObject::Connection m_events;
    QMetaObject::Connection m_ready;
    FrameSmoother m_smoother;
    QSizeF m_areaSize;
    QSizeF m_mapSize;
    double m_vehicleFromBottom = NavProjection::kLowVehicle;
    std::optional<std::pair<double, double>> m_keepBottom; // lat, lng to put at the bottom centre
};

} // namespace corvane::ui
