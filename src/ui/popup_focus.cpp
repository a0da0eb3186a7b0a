#include "ui/popup_focus.h"

#include <QHash>
#include <QQuickWindow>

#include <utility>

namespace corvane::ui {

namespace {

// Every pop-up that gives the focus back, by the pop-up.
QHash<const QObject *, PopupFocus *> &keepers()
{
    static QHash<const QObject *, PopupFocus *> all;
    return all;
}

} // namespace

QObject *popupOf(const QQuickItem *item)
{
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickPopupItem"))
            return item->parent(); // a pop-up's item belongs to the pop-up
    return nullptr;
}

PopupFocus::PopupFocus(QObject *parent) : QObject(parent) {}

PopupFocus::~PopupFocus() { forget(); }

void PopupFocus::forget()
{
    // By the address: the pop-up may be gone already, and its address another's.
    if (keepers().value(m_key) == this)
        keepers().remove(m_key);
}

void PopupFocus::setPopup(QObject *popup)
{
    if (popup == m_popup && popup == m_key)
        return;
    if (m_popup)
        disconnect(m_popup, nullptr, this, nullptr);
    forget();
    m_popup = popup;
    m_key = popup;
    if (m_popup) {
        connect(m_popup, SIGNAL(aboutToShow()), this, SLOT(remember()));
        connect(m_popup, SIGNAL(aboutToHide()), this, SLOT(forgetKeyboardFocus()));
        connect(m_popup, SIGNAL(closed()), this, SLOT(giveBack()));
        keepers().insert(m_popup, this);
    }
    emit popupChanged();
}

QQuickWindow *PopupFocus::window() const
{
    const auto *parent = m_popup ? m_popup->property("parent").value<QQuickItem *>() : nullptr;
    return parent ? parent->window() : nullptr;
}

void PopupFocus::remember()
{
    m_trail.clear();
    QQuickWindow *shown = window();
    QQuickItem *focused = shown ? shown->activeFocusItem() : nullptr;
    // Opened while another pop-up is on its way out with the focus (a sheet whose choice opens a
    // question): the focus goes back where that one would have given it.
    if (QObject *other = popupOf(focused); other && other != m_popup && !other->property("opened").toBool()) {
        if (const PopupFocus *keeper = keepers().value(other)) {
            m_trail = keeper->m_trail;
            return;
        }
    }
    // Up to the page, or the pop-up: the layer that holds the pop-ups never takes the focus.
    for (QQuickItem *item = focused; item && shown && item != shown->contentItem() && !item->inherits("QQuickOverlay");
         item = item->parentItem())
        m_trail << item;
}

void PopupFocus::forgetKeyboardFocus()
{
    // A pop-up opened again starts on itself, not on the control the keys reached this time: a key
    // then acts on nothing that is not marked.
    const auto *content = m_popup ? m_popup->property("contentItem").value<QQuickItem *>() : nullptr;
    QQuickItem *scope = content ? content->parentItem() : nullptr;
    QQuickItem *item = scope;
    while (item && item->scopedFocusItem())
        item = item->scopedFocusItem();
    if (item && item != scope)
        item->setFocus(false);
}

void PopupFocus::giveBack()
{
    const QList<QPointer<QQuickItem>> trail = std::exchange(m_trail, {});
    QQuickWindow *shown = window();
    if (!shown)
        return;
    // Closing leaves the focus on the window's root item, or on a parent of the item that had it;
    // anywhere else something else put it.
    QQuickItem *now = shown->activeFocusItem();
    if (now && now != shown->contentItem() && popupOf(now) != m_popup && !trail.contains(now))
        return;
    for (const QPointer<QQuickItem> &item : trail) {
        if (!item || item->window() != shown || !item->isVisible() || !item->isEnabled())
            continue;
        const QObject *holder = popupOf(item);
        if (holder && !holder->property("opened").toBool())
            continue; // inside a pop-up that has closed as well
        item->forceActiveFocus(Qt::PopupFocusReason);
        return;
    }
}

} // namespace corvane::ui
