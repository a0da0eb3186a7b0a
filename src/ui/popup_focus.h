#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

namespace corvane::ui {

// The pop-up that draws `item` (Popup, Menu, Dialog...), or null for an item of a page.
QObject *popupOf(const QQuickItem *item);

// Gives the keyboard focus back when a modal pop-up closes: to the item that had it when the
// pop-up opened or, when that one is gone, hidden or disabled, to the nearest of its parents that
// is still shown (the page). The pop-up itself takes the focus on opening (`focus: true`), which
// keeps Tab, Space and typing inside it. Nothing moves when something else took the focus while
// the pop-up was open (another pop-up, a new page).
// Used by the kit's pop-ups: `readonly property PopupFocus focusReturn: PopupFocus { popup: sheet }`.
// Event-loop thread only.
class PopupFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *popup READ popup WRITE setPopup NOTIFY popupChanged)
public:
    explicit PopupFocus(QObject *parent = nullptr);
    ~PopupFocus() override;

    QObject *popup() const { return m_popup; }
    void setPopup(QObject *popup);

signals:
    void popupChanged();

private slots:
    void remember();
    void giveBack();
    void forgetKeyboardFocus();

private:
    QQuickWindow *window() const;
    void forget();

    QPointer<QObject> m_popup;
    const QObject *m_key = nullptr; // the address under which keepers know it
    // The focused item when the pop-up opened, then its parents up to the window's root item.
    QList<QPointer<QQuickItem>> m_trail;
};

} // namespace corvane::ui
