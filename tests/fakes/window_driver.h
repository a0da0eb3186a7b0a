#pragma once

#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <chrono>
#include <functional>

class QQuickItem;

namespace corvane::fakes {

// Drives a real Qt Quick window the way a user does: finds visible items by object name (pages,
// pop-ups and the overlay alike), clicks them with the mouse, types into fields, presses keys, and
// runs the event loop until the scene has settled or a condition holds. Shared by the click tests
// and the screenshot tool; it asserts nothing itself.
class WindowDriver {
public:
    explicit WindowDriver(QQuickWindow *window = nullptr) : m_window(window) {}

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window) { m_window = window; }

    // Runs the pending events and polishes a few rounds.
    void settle() const;
    // Settles until `condition` holds; false after `limit` of real time.
    bool waitFor(const std::function<bool()> &condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

    // The app's window (Main.qml) makes its app part, with every page and control, in the
    // background once the window is up: whether it is made, and settling until it is.
    bool appPartMade() const;
    bool waitForAppPart(std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

    // The first visible item with this object name, or null.
    QQuickItem *find(const QString &name) const;
    // The first visible item that shows `text` and can be highlighted (an entry of an open list).
    QQuickItem *findEntry(const QString &text) const;
    // The "text" property of the named item, or "<none>" when there is no such visible item.
    QString text(const QString &name) const;

    // A mouse click at `fx` of the item's width, half its height; false when there is no item.
    // A form field is clicked in its input; an item scrolled out of the window is scrolled in first.
    bool click(QQuickItem *item, double fx = 0.5) const;
    bool click(const QString &name, double fx = 0.5) const;
    // Clicks the field, then types the text one character at a time.
    bool type(const QString &field, const QString &text) const;
    void key(Qt::Key key) const;

    // Saves the window's picture; false when it cannot be written.
    bool save(const QString &path) const;

private:
    QQuickItem *top() const;
    void reveal(QQuickItem *item) const;

    QPointer<QQuickWindow> m_window;
};

// Qt's software scene graph frees a texture whose item (or cached image) went only at the next frame
// of some window; the end of the last window alone keeps it for good. Called once every window has
// gone, at the end of a program: items still waiting to be deleted go, then two throwaway windows draw
// once each off screen, without turning the event loop. The first frees what items let go; its end
// drops the images no item holds any more (Qt empties its image cache as a window ends), and the
// second frees those.
void releaseClosedItems();

} // namespace corvane::fakes
