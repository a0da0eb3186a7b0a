#include "ui/focus_in_view.h"

#include <QQuickWindow>

#include <algorithm>

namespace corvane::ui {

namespace {

// The distance to move a view of `size` along one axis so that the span [start, end] (in the
// view's coordinates) lies inside it; a span longer than the view shows its start.
qreal moveToShow(qreal start, qreal end, qreal size)
{
    const qreal margin = FocusInView::kMargin;
    if (start < margin || end - start > size - 2 * margin)
        return start - margin;
    if (end > size - margin)
        return end - (size - margin);
    return 0;
}

// Moves the flickable's content along one axis ("Y" or "X") by `delta`, within its content.
void scrollBy(QQuickItem *area, const char *axis, qreal delta)
{
    const bool vertical = axis[0] == 'Y';
    const qreal size = vertical ? area->height() : area->width();
    const qreal content = area->property(vertical ? "contentHeight" : "contentWidth").toReal();
    const qreal origin = area->property(vertical ? "originY" : "originX").toReal();
    const qreal before = area->property(vertical ? "topMargin" : "leftMargin").toReal();
    const qreal after = area->property(vertical ? "bottomMargin" : "rightMargin").toReal();
    if (delta == 0 || content + before + after <= size)
        return; // nothing to scroll on this axis
    const char *position = vertical ? "contentY" : "contentX";
    const qreal lowest = origin - before;
    const qreal highest = std::max(lowest, origin + content + after - size);
    area->setProperty(position, std::clamp(area->property(position).toReal() + delta, lowest, highest));
}

} // namespace

FocusInView::FocusInView(QQuickItem *parent) : QQuickItem(parent) {}

void FocusInView::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemSceneChange)
        watch(data.window);
    QQuickItem::itemChange(change, data);
}

void FocusInView::watch(QQuickWindow *window)
{
    if (window == m_window)
        return;
    disconnect(m_connection);
    m_window = window;
    if (m_window)
        m_connection = connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &FocusInView::focusMoved);
}

void FocusInView::focusMoved()
{
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    if (!focused)
        return;
    // Controls know why they took the focus; a press put it where the driver was looking.
    const QVariant reason = focused->property("focusReason");
    if (reason.isValid() && reason.toInt() == Qt::MouseFocusReason)
        return;
    for (QQuickItem *area = focused->parentItem(); area; area = area->parentItem())
        if (area->inherits("QQuickFlickable"))
            bringIntoView(area, focused);
}

void FocusInView::bringIntoView(QQuickItem *area, const QQuickItem *item)
{
    const QRectF shown = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
    scrollBy(area, "Y", moveToShow(shown.top(), shown.bottom(), area->height()));
    scrollBy(area, "X", moveToShow(shown.left(), shown.right(), area->width()));
}

} // namespace corvane::ui
