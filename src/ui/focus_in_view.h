#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

namespace corvane::ui {

// Scrolls the item that takes the keyboard focus into view, in every scrolling area (Flickable,
// ListView) of the window that holds it, innermost first, so that a key never acts on a control
// the driver cannot see. A control focused by a press of the mouse or a touch is where it was
// pressed, and nothing moves. Placed once in a window (the page stack's view).
// Event-loop thread only.
class FocusInView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit FocusInView(QQuickItem *parent = nullptr);

    // Space kept between the focused item and the edge of the area it is scrolled into.
    static constexpr qreal kMargin = 8;

    // Scrolls `area` (a Flickable) so that `item` inside it is in view, as far as the area's content allows.
    static void bringIntoView(QQuickItem *area, const QQuickItem *item);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void watch(QQuickWindow *window);
    void focusMoved();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_connection;
};

} // namespace corvane::ui
