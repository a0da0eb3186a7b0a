#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

namespace corvane::ui {

// The window's back action: Escape, the Back key and the mouse's back button pop the top page of
// the Navigator. Placed over the pages of the view that shows the page stack.
// Keys count wherever the keyboard focus is, once nothing on their way up took them: a dialog that
// handles them itself keeps them, and so does a pop-up that holds the focus. The mouse's button
// counts over the pages; a pop-up or dialog over them takes it first.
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
    // Watches the keys that reach the root item of `window`: those no item took on their way up.
    void watch(QQuickWindow *window);

    QPointer<QQuickItem> m_root;
};

} // namespace corvane::ui
