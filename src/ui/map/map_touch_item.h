#pragma once

#include "nav/map_touch.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickItem>

class QPointerEvent;

namespace corvane::map {
class MapView;
}

namespace corvane::ui {

// The map's gesture layer in QML, placed as a child of a MapView: it takes the view's pointer
// events and moves its camera. With `tiltEnabled` a two-finger vertical drag tilts, reported
// through the three tilt signals instead of moving the map.
class MapTouchItem : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(MapTouch)
    Q_PROPERTY(bool tiltEnabled READ tiltEnabled WRITE setTiltEnabled NOTIFY tiltEnabledChanged)
    // The tilt drag is measured in this item's coordinates when set (the view may be transformed).
    Q_PROPERTY(QQuickItem *tiltArea READ tiltArea WRITE setTiltArea NOTIFY tiltEnabledChanged)
public:
    explicit MapTouchItem(QObject *parent = nullptr);
    ~MapTouchItem() override;

    bool tiltEnabled() const { return m_tiltEnabled; }
    QQuickItem *tiltArea() const { return m_tiltArea; }
    void setTiltArea(QQuickItem *area) { m_tiltArea = area; }
    void setTiltEnabled(bool enabled);

    // Takes the pointer events of `view` (done on its own for a child of a view).
    void attach(map::MapView *view);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void tiltEnabledChanged();
    void tiltStarted();
    void tiltMoved(double dy);
    void tiltEnded();

private:
    void handle(QPointerEvent *event);

    nav::MapTouch m_touch;
    QPointer<map::MapView> m_view;
    bool m_tiltEnabled = false;
    QPointer<QQuickItem> m_tiltArea;
    double m_meanY = 0;      // of the touching points in the tilt area, this event
    double m_tiltStartY = 0; // the same when the tilt began
};

} // namespace corvane::ui
