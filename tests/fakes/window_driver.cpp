/*
 * Finds items by walking the visible item tree from the window's root, then sends them test mouse
 * and key events. Clicks, typing and key presses settle the scene before they return, so the next
 * lookup sees their effect. No item is remembered between calls, since pages and pop-ups come and
 * go. The window is held weakly: once it is gone, lookups give null and clicks give false.
 */
#include "window_driver.h"

#include "fake_server.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

namespace corvane::fakes {

namespace {

// Depth first, a parent before its children. A hidden item ends the search of its whole branch, so
// a page kept hidden cannot answer for a visible one with the same names.
QQuickItem *findIn(QQuickItem *item, const std::function<bool(QQuickItem *)> &match)
{
    if (!item->isVisible())
        return nullptr;
    if (match(item))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findIn(child, match))
            return found;
    return nullptr;
}

} // namespace

void WindowDriver::settle() const
{
    // Handling events can ask for a polish and a polish can post new events, hence several rounds.
    // The window is tested in each, as an event may have destroyed it.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        if (m_window)
            QQuickTest::qWaitForPolish(m_window);
    }
}

bool WindowDriver::waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit) const
{
    return FakeServer::waitUntil(
        [&] {
            settle();
            return condition();
        },
        limit);
}

bool WindowDriver::appPartMade() const
{
    QQuickItem *shell = find(QStringLiteral("appShell"));
    return shell && shell->property("item").value<QObject *>() != nullptr;
}

bool WindowDriver::waitForAppPart(std::chrono::milliseconds limit) const
{
    return waitFor([this] { return appPartMade(); }, limit);
}

QQuickItem *WindowDriver::top() const
{
    if (!m_window)
        return nullptr;
    // Pop-ups live in the window's overlay, beside the content item under the root item.
    QQuickItem *item = m_window->contentItem();
    while (item && item->parentItem())
        item = item->parentItem();
    return item;
}

QQuickItem *WindowDriver::find(const QString &name) const
{
    QQuickItem *root = top();
    return root ? findIn(root, [&](QQuickItem *item) { return item->objectName() == name; }) : nullptr;
}

QQuickItem *WindowDriver::findEntry(const QString &text) const
{
    QQuickItem *root = top();
    return root ? findIn(root,
                         [&](QQuickItem *item) {
                             // The second test tells a list entry from a plain label with the same
                             // text.
                             return item->property("text").toString() == text &&
                                    item->metaObject()->indexOfProperty("highlighted") >= 0;
                         })
                : nullptr;
}

QString WindowDriver::text(const QString &name) const
{
    QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

void WindowDriver::reveal(QQuickItem *item) const
{
    const auto centre = [&] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
    // In sight: inside the window and inside the scrolling view it lies in, which may end above
    // the window's bottom (a tab bar under a list).
    const auto inSight = [&](const QQuickItem *view) {
        const QPointF at = centre();
        return QRectF(0, 0, m_window->width(), m_window->height()).contains(at)
            && view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).contains(at);
    };
    // Goes from the innermost scrolling view outwards, so each outer view is judged by where the
    // inner ones have already brought the item.
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        auto *content = p->inherits("QQuickFlickable") ? p->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!content || inSight(p))
            continue;
        const QPointF at = item->mapToItem(content, QPointF(item->width() / 2, item->height() / 2));
        // Centres the item as far as the content allows: centre at 900, view height 400, content
        // height 1000 gives 900 - 200 = 700, held to 600. The max keeps the clamp's bounds in
        // order when the content is shorter than the view.
        const double bottom = std::max(0.0, p->property("contentHeight").toDouble() - p->height());
        p->setProperty("contentY", std::clamp(at.y() - p->height() / 2, 0.0, bottom));
        settle();
    }
}

bool WindowDriver::click(QQuickItem *item, double fx) const
{
    if (!item || !m_window)
        return false;
    if (auto *input = item->property("input").value<QQuickItem *>())
        item = input;
    reveal(item);
    // Mapped only after reveal(), because scrolling moves the item within the scene.
    const QPointF at = item->mapToScene(QPointF(item->width() * fx, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, at.toPoint());
    settle();
    return true;
}

bool WindowDriver::click(const QString &name, double fx) const
{
    return click(find(name), fx);
}

bool WindowDriver::type(const QString &field, const QString &text) const
{
    if (!click(field))
        return false;
    // The click has given the field the focus. Each character travels as the event's text with no
    // key code, so letters outside the Qt::Key names can be typed too.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    settle();
    return true;
}

void WindowDriver::key(Qt::Key key) const
{
    if (!m_window)
        return;
    QTest::keyClick(m_window, key);
    settle();
}

bool WindowDriver::save(const QString &path) const
{
    return m_window && m_window->grabWindow().save(path);
}

void releaseClosedItems()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window is declared inside the loop because its destruction between the two frames is
    // part of the work; one window drawn twice would skip that step.
    for (int round = 0; round < 2; ++round) {
        QQuickWindow window;
        window.resize(8, 8);
        (void)window.grabWindow();
    }
}

} // namespace corvane::fakes
