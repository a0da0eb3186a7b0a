#pragma once

#include "core/clock.h"

#include <QColor>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickPaintedItem>

#include <optional>

namespace corvane::map {
class MapCamera;
struct MapEvent;
} // namespace corvane::map

namespace corvane::ui {

// The state of a compass over a turned map: follows the map's rotation (ignoring changes under
// 0.3° that stay on one side of the 0.5° near-north limit), says when the compass shows, and on a
// tap turns the map back to north in 380 ms. Event-loop thread only.
class MapCompassModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The map view's controller (MapView.controller).
    Q_PROPERTY(QObject *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool alwaysShow READ alwaysShow WRITE setAlwaysShow NOTIFY updated)
    Q_PROPERTY(bool turnNorth MEMBER m_turnNorth NOTIFY updated)
    // Degrees the needle turns clockwise: the map's rotation.
    Q_PROPERTY(double rotation READ rotation NOTIFY updated)
    Q_PROPERTY(bool shown READ shown NOTIFY updated)
public:
    static constexpr double kTurnMs = 380;
    static constexpr double kNearNorth = 0.5;
    static constexpr double kRedrawStep = 0.3;

    explicit MapCompassModel(QObject *parent = nullptr);
    ~MapCompassModel() override;

    // The angle between a rotation and north, 0..180.
    static double offNorth(double degrees);
    // The north turn's easing at t in 0..1: the cubic Bézier (0.215, 0.61) (0.355, 1.0).
    static double ease(double t);

    QObject *controller() const;
    void setController(QObject *controller);
    void setCamera(map::MapCamera *camera);
    void setClock(Clock *clock) { m_clock = clock; }
    bool alwaysShow() const { return m_alwaysShow; }
    void setAlwaysShow(bool value);
    bool turnNorth() const { return m_turnNorth; }
    void setTurnNorth(bool value) { m_turnNorth = value; }
    double rotation() const { return m_rotation; }
    bool shown() const;
    bool turning() const { return m_anim != nullptr; }

    // The compass was tapped.
    Q_INVOKABLE void tap();

signals:
    void controllerChanged();
    void updated();
    // Every tap, first.
    void tapped();
    // The compass appeared or vanished; told after the frame, once per change.
    void shownReported(bool shown);

private:
    void listen();
    void onEvent(const map::MapEvent &event);
    void turnStep();
    void report();
    Clock &clock() const { return m_clock ? *m_clock : Clock::instance(); }

    QPointer<map::MapCamera> m_camera;
    QMetaObject::Connection m_events;
    Clock *m_clock = nullptr;
    bool m_alwaysShow = false;
    bool m_turnNorth = true;
    double m_rotation = 0;
    double m_turnFrom = 0;
    std::optional<bool> m_reported;
    bool m_reportQueued = false;
    QPointer<Timer> m_anim;
    TimePoint m_animStart;
};

// Paints the compass needle into a square of `size`: the red north half, the grey south half and
// a white disc at the centre.
void paintNeedle(QPainter &painter, QSizeF size);

// The needle as an item; the compass turns it.
class CompassNeedle : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit CompassNeedle(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};

} // namespace corvane::ui
