#include "ui/system_back.h"

#include "ui/navigator.h"
#include "ui/popup_focus.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QQuickWindow>

#include <algorithm>

namespace corvane::ui {

namespace {

// The pop-up drawn on top in the window's overlay, where every pop-up is drawn while shown. Tool
// tips do not count: they come and go with the pointer. Null when none is shown.
QObject *topPopup(const QQuickWindow *window)
{
    const QList<QQuickItem *> layers = window->contentItem()->childItems();
    const auto overlay =
        std::find_if(layers.begin(), layers.end(), [](const QQuickItem *item) { return item->inherits("QQuickOverlay"); });
    if (overlay == layers.end())
        return nullptr;
    // Drawn last is on top: the highest z, and of equal z the later child.
    QList<QQuickItem *> items = (*overlay)->childItems();
    std::stable_sort(items.begin(), items.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        QObject *popup = (*it)->parent(); // a pop-up's item belongs to the pop-up
        if ((*it)->inherits("QQuickPopupItem") && (*it)->isVisible() && popup && !popup->inherits("QQuickToolTip"))
            return popup;
    }
    return nullptr;
}

// The back action over `popup`: it closes as on its own Escape, a dialog rejected. One built not
// to close by itself (no close on Escape) stays, and one on its way out is closed once.
void backOver(QObject *popup)
{
    const QMetaObject *type = popup->metaObject();
    const QMetaProperty policy = type->property(type->indexOfProperty("closePolicy"));
    const auto *exit = popup->property("exit").value<QObject *>();
    if (!(policy.read(popup).toInt() & policy.enumerator().keyToValue("CloseOnEscape"))
        || (exit && exit->property("running").toBool()))
        return;
    QMetaObject::invokeMethod(popup, popup->inherits("QQuickDialog") ? "reject" : "close");
}

} // namespace

SystemBack::SystemBack(QQuickItem *parent) : QQuickItem(parent)
{
    // Pages take every button pressed over them, so the back button is taken here, above them;
    // every other button passes through.
    setAcceptedMouseButtons(Qt::BackButton);
}

SystemBack::~SystemBack() { watch(nullptr); }

void SystemBack::watch(QQuickWindow *window)
{
    // Watched from the application: its filters come before those of the window, where the
    // overlay of the pop-ups takes the presses and hands them on to items itself.
    QCoreApplication::instance()->removeEventFilter(this);
    m_window = window;
    m_root = window ? window->contentItem() : nullptr;
    if (m_window)
        QCoreApplication::instance()->installEventFilter(this);
}

void SystemBack::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemSceneChange)
        watch(data.window);
    QQuickItem::itemChange(change, data);
}

bool SystemBack::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application comes here; those of the window and its root item count.
    if ((watched != m_window && watched != m_root) || !isEnabled())
        return false;
    const bool taken = watched == m_window ? given(event) : reached(event);
    if (taken)
        event->accept();
    return taken;
}

bool SystemBack::given(QEvent *event)
{
    // The back button is taken before the window hands it on: a pop-up that closes on a press
    // outside it would close and let the press go on to the page.
    if (event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
            return false;
        QObject *popup = topPopup(m_window);
        if (popup)
            backOver(popup);
        return popup;
    }
    // A pop-up keeps every key given to it, taken or not, and pop-ups leave the Back key to the
    // system: with the focus in a pop-up the Back key is taken here, and so is Escape when that
    // pop-up lies under another. Escape given to the pop-up on top is its own: it closes on it, or
    // an item of it (a sub-menu) takes it first.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QObject *focused = popupOf(m_window->activeFocusItem());
        QObject *popup = topPopup(m_window);
        if (!focused || !popup || (key != Qt::Key_Back && (key != Qt::Key_Escape || focused == popup)))
            return false;
        backOver(popup);
        return true;
    }
    return false;
}

bool SystemBack::reached(QEvent *event)
{
    // A key reaches the root item when the item with the focus and every item above it let it
    // pass, or when the root item itself holds the focus (as it does after a pop-up closed). It
    // closes the pop-up on top, which does not hold the focus; with none open it leaves the page.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Back)
        return false;
    if (QObject *popup = topPopup(m_window)) {
        backOver(popup);
        return true;
    }
    return Navigator::instance().pop();
}

void SystemBack::mousePressEvent(QMouseEvent *event)
{
    // Only the back button comes here, when no pop-up is open. On the first page it goes on to the
    // page under it.
    event->setAccepted(Navigator::instance().pop());
}

} // namespace corvane::ui
