#pragma once

#include "ui/notification_port.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace corvane {

// Local notifications through the freedesktop notification service on the session bus.
// Our ids are kept apart from the server's: a later show() with the same id replaces the
// notification that the service still holds for it. A click (the "default" action) is a tap.
// Bodies are plain text: escaped for a service that reads markup, passed as they are otherwise.
class DBusNotificationPort final : public QObject, public NotificationPort {
    Q_OBJECT
public:
    explicit DBusNotificationPort(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    QCoro::Task<std::optional<NotificationError>> initialize(NotificationSettings settings,
                                                             TapHandler onTap) override;
    QCoro::Task<std::optional<NotificationError>> show(int id, QString title, QString body, QString payload) override;

private slots:
    void onActionInvoked(uint serverId, const QString &action);

private:
    QDBusConnection m_bus;
    NotificationSettings m_settings;
    TapHandler m_onTap;
    bool m_connected = false;
    bool m_bodyMarkup = true; // the service reads markup in bodies (assumed until it says otherwise)
    QHash<int, uint> m_serverIds;     // our id -> the service's id
    QHash<uint, QString> m_payloads;  // the service's id -> payload, kept while our id maps to it
};

} // namespace corvane
