#pragma once

#include "core/observable.h"
#include "core/shared_result.h"
#include "ui/notification_port.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace corvane {

// One in-app pop-up waiting for the driver: an icon, a title, a body, "Затвори" and an action.
class PopupRequest : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString body MEMBER body CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString actionLabel MEMBER actionLabel CONSTANT)
public:
    using QObject::QObject;
    QString title, body, icon, actionLabel;
    std::function<void()> action;
signals:
    void closed();
};

// Something to tell the driver: as a pop-up while the app is in front, else as a system notification.
struct Notice {
    int id = 0;          // system notification id; a later one with the same id replaces it
    QString title;
    QString body;
    QString payload;     // handed back on a tap of the system notification
    QString icon;        // icon name of the pop-up
    QString actionLabel; // the pop-up's filled button
    std::function<void()> action;
    QString popupBody;   // the pop-up's text where it says more than the notification; empty: body
};

// Tells the driver about events from the server while the app runs: system notifications through
// the platform port, in-app pop-ups through the pop-up host of the window. Pop-ups stack: the
// newest is shown over older ones. Event-loop thread only.
class Notifier : public Observable {
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool foreground READ foreground WRITE setForeground NOTIFY changed)
    Q_PROPERTY(PopupRequest *popup READ currentPopup NOTIFY popupChanged)
    Q_PROPERTY(int popupCount READ popupCount NOTIFY popupChanged)
    // "Затвори" in the current language, for every pop-up host.
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY closeLabelChanged)
public:
    enum class Delivery { popup, system };
    using TapHandler = std::function<void(const QString &payload)>;

    explicit Notifier(NotificationPort &port, QObject *parent = nullptr);

    // The process-wide instance; its port is the one set before first use, else the desktop's own.
    static Notifier &instance();
    static void setDefaultPort(NotificationPort *port);

    bool ready() const { return m_ready; }
    bool foreground() const { return m_foreground; }
    void setForeground(bool on);
    // Run with the payload when the driver taps a system notification; set by the home shell.
    void setOnTap(TapHandler onTap) { m_onTap = std::move(onTap); }
    bool hasTapHandler() const { return bool(m_onTap); }

    // Initialises the notification service once; a failure is logged and a later call tries again.
    // Calls made while the service is being set up complete together with that set-up.
    QCoro::Task<void> init();
    // Shows a pop-up; completes when it closes.
    QCoro::Task<void> popup(QString title, QString body, QString icon, QString actionLabel,
                            std::function<void()> action);
    // Shows a system notification; dropped while the service is not ready.
    QCoro::Task<void> system(int id, QString title, QString body, QString payload);
    // Chooses by `foreground`: a pop-up in front, a system notification behind. A notice is never
    // lost: behind, while the service is not ready, it pops up at once (Delivery::popup); when
    // the service refuses it later, it pops up then. Does not wait.
    Delivery notify(Notice notice);

    PopupRequest *currentPopup() const { return m_popups.isEmpty() ? nullptr : m_popups.last(); }
    int popupCount() const { return int(m_popups.size()); }
    // The shown pop-up's buttons: "Затвори" (runAction false) or the action (true). The pop-up
    // closes first, then the action runs.
    Q_INVOKABLE void closePopup(bool runAction);
    // Closes every pop-up without running actions (the app went back to its first page).
    Q_INVOKABLE void dismissAll();

    QString closeLabel() const;

signals:
    void popupChanged();
    // A system notification was tapped (emitted besides the onTap handler, for QML).
    void tapped(const QString &payload);
    void closeLabelChanged();

private:
    QCoro::Task<void> initService();
    // The system notification, or the pop-up when the service does not take it.
    QCoro::Task<void> notifyBehind(Notice notice);
    void popupOf(Notice notice);
    void onTap(const QString &payload);

    NotificationPort &m_port;
    bool m_ready = false;
    bool m_foreground = true;
    SharedResult<void> m_init; // the set-up under way, or done
    TapHandler m_onTap;
    QList<PopupRequest *> m_popups;
};

} // namespace corvane
