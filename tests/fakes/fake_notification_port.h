#pragma once

#include "ui/notification_port.h"

#include <QList>
#include <QString>

#include <coroutine>
#include <optional>

namespace corvane::test {

// Records what the app asks of the notification service and lets the test tap a notification.
class FakeNotificationPort final : public NotificationPort {
public:
    struct Shown {
        int id;
        QString title, body, payload;
    };

    QCoro::Task<std::optional<NotificationError>> initialize(NotificationSettings settings, TapHandler onTap) override;
    QCoro::Task<std::optional<NotificationError>> show(int id, QString title, QString body, QString payload) override;

    // The driver taps the notification with this id (the empty payload when it had none).
    void tap(int id);

    // With holdInit the next initialize waits until releaseInit(), as a slow service does.
    void releaseInit();

    std::optional<NotificationError> failNextInit; // answer of the next initialize
    std::optional<NotificationError> failNextShow; // answer of the next show; nothing is shown then
    bool holdInit = false;
    int initCalls = 0;
    std::optional<NotificationSettings> settings;
    QList<Shown> shown; // every show() the service took, in order
    QList<Shown> current; // what the service shows now: one per id

private:
    TapHandler m_onTap;
    std::coroutine_handle<> m_heldInit;
};

} // namespace corvane::test
