/*
 * Feeds the pointer events of a map view into a gesture recogniser that works on the view's
 * camera, and passes its tilt gestures on as signals. attach installs handle as the view's pointer
 * handler; handle turns each event point into a sample and reports it as down, move or up. With a
 * tilt area set, handle first records the mean height of the touching points, which the tilt
 * callbacks read while those samples are processed.
 */
#include "ui/map/map_touch_item.h"

#include "map/map_view.h"

#include <QInputDevice>
#include <QPointingDevice>
#include <QTouchEvent>

namespace corvane::ui {

namespace {

nav::PointerKind kindOf(const QPointerEvent *e)
{
    const QPointingDevice *device = e->pointingDevice();
    if (!device)
        return nav::PointerKind::Other;
    switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen:
    case QInputDevice::DeviceType::TouchPad:
        return nav::PointerKind::Touch;
    case QInputDevice::DeviceType::Mouse:
        return nav::PointerKind::Mouse;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
        return nav::PointerKind::Pen;
    default:
        return nav::PointerKind::Other;
    }
}

} // namespace

MapTouchItem::MapTouchItem(QObject *parent)
    : QObject(parent)
{
}

MapTouchItem::~MapTouchItem()
{
    // The handler captures this object, so it must not outlive it. m_view is null when the view
    // was destroyed first.
    if (m_view)
        m_view->setPointerHandler(nullptr, nullptr);
}

void MapTouchItem::setTiltEnabled(bool enabled)
{
    if (m_tiltEnabled == enabled)
        return;
    m_tiltEnabled = enabled;
    if (enabled)
        m_touch.setTiltCallbacks({[this] {
                                      // The start height is stored even without a tilt area, but
                                      // the distance uses it only when one is set; otherwise the
                                      // recogniser's own dy is passed on.
                                      m_tiltStartY = m_meanY;
                                      emit tiltStarted();
                                  },
                                  [this](double dy) { emit tiltMoved(m_tiltArea ? m_meanY - m_tiltStartY : dy); },
                                  [this] { emit tiltEnded(); }});
    else
        m_touch.setTiltCallbacks({});
    emit tiltEnabledChanged();
}

void MapTouchItem::componentComplete()
{
    if (auto *view = qobject_cast<map::MapView *>(parent()))
        attach(view);
}

void MapTouchItem::attach(map::MapView *view)
{
    // The old view is released before the new one is taken. A null view therefore just detaches
    // and leaves the recogniser without a camera.
    if (m_view)
        m_view->setPointerHandler(nullptr, nullptr);
    m_view = view;
    m_touch.setCamera(view ? view->mapCamera() : nullptr);
    if (view)
        view->setPointerHandler(this, [this](QPointerEvent *e) { handle(e); });
}

void MapTouchItem::handle(QPointerEvent *e)
{
    const Millis time(e->timestamp());
    if (e->type() == QEvent::TouchCancel) {
        m_touch.cancelAll(time);
        return;
    }
    // This must precede the samples below, whose callbacks read m_meanY. Fingers at 100 and 140
    // give 120; at 110 and 150 they give 130, a tilt distance of 10. Lifted points are left out,
    // and the last mean stays when none remain.
    if (m_tiltArea && !e->points().isEmpty()) {
        double sum = 0;
        int n = 0;
        for (const QEventPoint &p : e->points()) {
            if (p.state() == QEventPoint::Released)
                continue;
            sum += m_tiltArea->mapFromScene(p.scenePosition()).y();
            ++n;
        }
        if (n > 0)
            m_meanY = sum / n;
    }
    const nav::PointerKind kind = kindOf(e);
    Qt::MouseButtons buttons = Qt::NoButton;
    // The check makes the cast valid; multi-point events carry no buttons and keep NoButton.
    if (e->isSinglePointEvent())
        buttons = static_cast<QSinglePointEvent *>(e)->buttons();
    for (const QEventPoint &p : e->points()) {
        const nav::PointerSample s{p.id(), kind, buttons, Millis(p.timestamp()), p.position(), p.globalPosition()};
        switch (p.state()) {
        case QEventPoint::Pressed:
            m_touch.pointerDown(s);
            break;
        case QEventPoint::Updated:
            m_touch.pointerMove(s);
            break;
        case QEventPoint::Released:
            m_touch.pointerUp(s);
            break;
        default:
            break;
        }
    }
}

} // namespace corvane::ui
