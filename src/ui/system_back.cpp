#include "ui/system_back.h"

#include "ui/navigator.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace corvane::ui {

namespace {

// Whether `item` lies in a pop-up (all of them are drawn in the window's overlay).
bool inPopup(const QQuickItem *item)
{
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickPopupItem"))
            return true;
    return false;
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
    if (m_root)
        m_root->removeEventFilter(this);
    m_root = window ? window->contentItem() : nullptr;
    if (m_root)
        m_root->installEventFilter(this);
}

void SystemBack::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemSceneChange)
        watch(data.window);
    QQuickItem::itemChange(change, data);
}

bool SystemBack::eventFilter(QObject *watched, QEvent *event)
{
    // A key reaches the root item when the item with the focus and every item above it let it
    // pass, or when the root item itself holds the focus (as it does after a pop-up closed).
    if (watched == m_root && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Escape || key == Qt::Key_Back) && !inPopup(window()->activeFocusItem())
            && Navigator::instance().pop()) {
            event->accept();
            return true;
        }
    }
    return QQuickItem::eventFilter(watched, event);
}

void SystemBack::mousePressEvent(QMouseEvent *event)
{
    // Only the back button comes here. On the first page it goes on to the page under it.
    event->setAccepted(Navigator::instance().pop());
}

} // namespace corvane::ui
