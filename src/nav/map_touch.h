#pragma once

#include "core/clock.h"
#include "map/map_camera.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace corvane::nav {

enum class PointerKind { Touch, Mouse, Pen, Other };

// One pointer event as the gesture layer sees it. `time` is the event's time stamp.
struct PointerSample {
    int id = 0;
    PointerKind kind = PointerKind::Touch;
    Qt::MouseButtons buttons = Qt::NoButton;
    Millis time{0};
    QPointF local;   // in the map view's coordinates
    QPointF global;
};

// Pixels per second of one pointer, by a straight-line fit of its last 100 ms of positions.
class VelocityTracker {
public:
    void add(Millis time, QPointF position);
    QPointF velocity() const;

private:
    std::deque<std::pair<Millis, QPointF>> m_samples;
};

// The map's touch gestures over a map camera: one-finger pan with a fling, two-finger pinch zoom
// with rotation past a threshold, a two-finger vertical drag that tilts (through callbacks), a
// double-tap-and-drag zoom and a two-finger tap that zooms out. Every move keeps the map point
// that was under the finger (or the fingers' midpoint) when the gesture began under it now.
// A plain double tap, the wheel, taps and long presses are left to the map view.
// Event-loop thread only.
//
// Modes: Idle -> Pan | TapZoom (one finger down; TapZoom for the second press of a double tap)
//        -> Pinch (second finger) -> Tilt (two fingers moving up or down together, with callbacks)
//        -> Pan or Idle as fingers lift. Every change of the finger set re-anchors.
class MapTouch : public QObject {
    Q_OBJECT
public:
    enum class Mode { Idle, Pan, Pinch, Tilt, TapZoom };

    struct TiltCallbacks {
        std::function<void()> started;
        std::function<void(double dy)> moved; // logical pixels since the tilt began, down positive
        std::function<void()> ended;
    };

    static constexpr double kMinZoom = 2;
    static constexpr double kMaxZoom = 20;

    explicit MapTouch(map::MapCamera *camera = nullptr, QObject *parent = nullptr);

    void setCamera(map::MapCamera *camera);
    map::MapCamera *camera() const { return m_camera; }
    // Without `moved` no tilt gesture is recognised.
    void setTiltCallbacks(TiltCallbacks callbacks) { m_tilt = std::move(callbacks); }
    bool tiltEnabled() const { return bool(m_tilt.moved); }

    void pointerDown(const PointerSample &sample);
    void pointerMove(const PointerSample &sample);
    void pointerUp(const PointerSample &sample);
    void pointerCancel(const PointerSample &sample);
    // Every pointer cancelled (the system took the touch away).
    void cancelAll(Millis time);

    Mode mode() const { return m_mode; }
    bool dragging() const { return m_dragging; }
    int fingers() const { return int(m_fingers.size()); }

private:
    struct Finger {
        int id = 0;
        PointerKind kind = PointerKind::Touch;
        Millis downAt{0};
        QPointF downPosition;
        QPointF localPosition;
        QPointF position;
        QPointF startPosition;
        VelocityTracker tracker;
    };

    Finger *finger(int id);
    bool ready() const;
    void startOver(bool straightOn = false);
    void rebase();
    void moveTo(QPointF focal, double zoom, double bearing, map::MoveSource source);
    void endMove(map::MoveSource source);
    void pan(Finger &f);
    void pinch();
    void tiltMove();
    void tapZoom(Finger &f);
    void release(const PointerSample &sample, bool cancelled);
    void fling(const Finger &f);
    void zoomOut();

    QPointer<map::MapCamera> m_camera;
    TiltCallbacks m_tilt;

    std::vector<Finger> m_fingers; // in the order they went down; the first two count
    Mode m_mode = Mode::Idle;
    bool m_dragging = false;
    bool m_moving = false;
    map::Camera m_startCamera;
    std::optional<map::LatLng> m_anchor;
    QPointF m_focal;
    double m_startDistance = 0;
    double m_lastAngle = 0;
    double m_turned = 0;
    double m_turnBase = 0;
    double m_tiltStartY = 0;
    bool m_rotating = false;
    bool m_sideBySide = false;
    std::optional<Millis> m_secondDownAt;
    bool m_twoFingerTap = false;
    bool m_doubleTap = false;
    std::optional<std::pair<Millis, QPointF>> m_lastTap;
};

} // namespace corvane::nav
