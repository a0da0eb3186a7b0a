#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

namespace corvane::ui {

// The window's back action: Escape, the Back key and the mouse's back button close the pop-up on
// top of the window (sheet, picker, menu, dialog, drawer) and, with none open, pop the top page of
// the Navigator. Placed over the pages of the view that shows the page stack.
// Keys count wherever the keyboard focus is, once nothing on their way up took them: a dialog that
// handles them itself keeps them. The mouse's button counts anywhere while a pop-up is open, else
// over the pages, where a dialog drawn over them takes it first. A pop-up that does not close on
// Escape keeps the back action and stays.
// Event-loop thread only.
class SystemBack : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SystemBack(QQuickItem *parent = nullptr);
    ~SystemBack() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    // Watches the events given to `window`, before any item has them, and the keys that reach its
    // root item: those no item took on their way up.
    void watch(QQuickWindow *window);
    // Whether the back action took `event`, given to the window before any item.
    bool given(QEvent *event);
    // Whether the back action took `event`, a key that reached the root item.
    bool reached(QEvent *event);

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
};

} // namespace corvane::ui
