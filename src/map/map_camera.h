#pragma once

#include "core/clock.h"
#include "map/camera_fit.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace corvane::map {

// Who moved the camera. Moves by the app itself are `MapController` (and `FitCamera`); the
// others come from gestures and their animations.
enum class MoveSource {
    MapController,
    FitCamera,
    Drag,
    DragEnd,
    MultiFinger,
    MultiFingerEnd,
    DoubleTap,
    DoubleTapHold,
    DoubleTapZoomAnimation,
    FlingAnimation,
    ScrollWheel,
    ViewResize,
};

const char *toString(MoveSource source);
// Whether the source is a gesture of the user (or the animation that follows one).
bool isUserSource(MoveSource source);

struct MapEvent {
    enum class Kind { MoveStart, Move, MoveEnd };
    Kind kind = Kind::Move;
    MoveSource source = MoveSource::MapController;
    Camera camera;
    bool byUser() const { return isUserSource(source); }
};

// The camera of one map view: where it looks, how it may move, and the stream of move events.
// Plain state, no drawing: screens, gesture layers and tests drive it directly; the view item draws
// what it says. Event-loop thread only.
//
// Animation states: idle -> animating (animateTo) -> idle when it ends, is stopped, or any other
// move is made; an animation emits MoveStart, Move per step and MoveEnd.
class MapCamera : public QObject {
    Q_OBJECT
public:
    explicit MapCamera(QObject *parent = nullptr, Clock *clock = nullptr);

    const Camera &camera() const { return m_camera; }
    QSizeF viewSize() const { return m_size; }
    // The view has a size, so screen positions mean something.
    bool isReady() const { return m_ready; }
    ViewProjection projection() const { return ViewProjection(m_camera, m_size); }

    void setViewSize(QSizeF size);
    void setZoomLimits(double minZoom, double maxZoom);
    double minZoom() const { return m_minZoom; }
    double maxZoom() const { return m_maxZoom; }
    // The camera within the limits: zoom clamped, tilt within 0..max, latitude at most the
    // projection's limit, longitude and bearing wrapped.
    Camera constrained(Camera camera) const;

    // Immediate move (stops a running animation unless it is the animation's own step).
    void move(const Camera &camera, MoveSource source = MoveSource::MapController);
    void animateTo(const Camera &target, Millis duration, MoveSource source = MoveSource::MapController);
    void stopAnimation();
    bool isAnimating() const { return m_anim.active; }
    // Notices of a gesture layer that a move of the user began or ended.
    void moveStarted(MoveSource source);
    void moveEnded(MoveSource source);

    // Moves so that `point` lies at `screen`, optionally with another zoom and bearing.
    // False (nothing moved) when the view has no size yet or `screen` is above the horizon.
    bool moveToScreenPoint(LatLng point, QPointF screen, std::optional<double> zoom = std::nullopt,
                           std::optional<double> bearing = std::nullopt, MoveSource source = MoveSource::MapController);
    // Fits the box into the view (see fitBounds). Before the view has a size the fit is kept and
    // made as soon as it has one.
    void fitBounds(const LatLngBounds &bounds, const FitOptions &options, Millis duration = Millis(0));
    // Lets the map glide on after a drag released at `velocity` (px/s, at most 6000) from
    // `screen`: it travels 0.33 s worth of that speed in all, slowing with a time constant of
    // 0.33 s, over 1.65 s. Below 400 px/s nothing moves and false is returned.
    bool fling(QPointF screen, QPointF velocity);
    // Zooms by `delta` levels keeping the map point under `screen` in place.
    void zoomAround(QPointF screen, double delta, Millis duration, MoveSource source);

    std::optional<LatLng> screenToMap(QPointF screen) const;
    QPointF mapToScreen(LatLng p) const;

signals:
    void event(const corvane::map::MapEvent &event);
    void cameraChanged();
    void ready();

private:
    void apply(const Camera &camera, MapEvent::Kind kind, MoveSource source);
    void step();

    Clock *m_clock;
    Camera m_camera{{0, 0}, 2, 0, 0};
    QSizeF m_size;
    bool m_ready = false;
    double m_minZoom = 0;
    double m_maxZoom = 22;
    std::optional<std::pair<LatLngBounds, FitOptions>> m_pendingFit;

    struct Animation {
        bool active = false;
        Camera from, to;
        TimePoint start;
        Millis duration{0};
        MoveSource source = MoveSource::MapController;
        std::optional<LatLng> anchor;   // a map point held under `anchorScreen`
        QPointF anchorScreen;
        std::optional<QPointF> flingVelocity; // px/s: the anchor glides from anchorScreen
    } m_anim;
    quint64 m_animRun = 0; // counts animations started

    Timer *m_timer = nullptr;
};

// The standard ease-out curve (cubic Bezier 0, 0, 0.58, 1) at t in 0..1.
double easeOut(double t);

} // namespace corvane::map

Q_DECLARE_METATYPE(corvane::map::MapEvent)
