/*
 * Sends notifications through D-Bus method calls made in coroutines, with one helper that waits
 * for each reply while the event loop runs on. initialize() probes the service, learns whether it
 * reads markup, keeps the settings and the tap handler and subscribes to clicks; show() builds on
 * what it kept. Two maps link show() to the click slot: one finds the notification to replace, the
 * other the payload that a click hands to the handler. Failures come back as values, not as
 * exceptions.
 */
#include "ui/dbus_notification_port.h"

#include "ui/log.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace corvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Sends `msg` and waits for its answer without blocking the event loop.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage msg)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg));
    if (!watcher->isFinished())
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    // The watcher's own signal may be what resumed this coroutine, so it is deleted later, not in
    // the middle of its emission.
    watcher->deleteLater();
    co_return reply;
}

} // namespace

QString toString(NotificationError::Reason reason)
{
    switch (reason) {
    case NotificationError::Reason::serviceMissing:
        return QStringLiteral("no notification service");
    case NotificationError::Reason::callFailed:
        return QStringLiteral("notification service call failed");
    }
    return {};
}

DBusNotificationPort::DBusNotificationPort(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

QCoro::Task<std::optional<NotificationError>> DBusNotificationPort::initialize(NotificationSettings settings,
                                                                               TapHandler onTap)
{
    if (!m_bus.isConnected())
        co_return NotificationError{NotificationError::Reason::serviceMissing, m_bus.lastError().message()};
    // The answer's content is not used: any normal reply proves that a service is there, and an
    // error reply means there is none.
    const QDBusMessage reply = co_await callAsync(
        m_bus, QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return NotificationError{NotificationError::Reason::serviceMissing, reply.errorMessage()};
    const QDBusMessage caps = co_await callAsync(
        m_bus, QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")));
    // Without an answer the body is escaped: markup read from a server text is worse than a stray entity.
    m_bodyMarkup = caps.type() != QDBusMessage::ReplyMessage || caps.arguments().isEmpty()
        || caps.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
    m_settings = std::move(settings);
    m_onTap = std::move(onTap);
    // Subscribed once per object. A repeated initialize() takes the new settings and handler;
    // after a failed subscription it tries again.
    if (!m_connected) {
        m_connected = m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                    SLOT(onActionInvoked(uint, QString)));
        if (!m_connected)
            co_return NotificationError{NotificationError::Reason::callFailed, m_bus.lastError().message()};
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<NotificationError>> DBusNotificationPort::show(int id, QString title, QString body,
                                                                    QString payload)
{
    if (!m_bus.isConnected())
        co_return NotificationError{NotificationError::Reason::serviceMissing, m_bus.lastError().message()};
    // An unknown id sends 0, which replaces nothing. If the service answers 41 to the first
    // show(7), the next show(7) sends 41 and replaces that notification. The final -1 leaves the
    // expiry time to the service.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The body is plain text: a service that reads markup gets it escaped.
    call << m_settings.appName << m_serverIds.value(id, 0u) << QString() << title
         << (m_bodyMarkup ? body.toHtmlEscaped() : body)
         << QStringList{QStringLiteral("default"), QString()}
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("corvane")},
                        {QStringLiteral("category"), QStringLiteral("im.received")}}
         << qint32(-1);
    const QDBusMessage reply = co_await callAsync(m_bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return NotificationError{NotificationError::Reason::callFailed, reply.errorMessage()};
    const uint serverId = reply.arguments().first().toUInt();
    // The old payload goes first: a replacement usually keeps the service's id, and removing after
    // the insert would drop the new payload.
    m_payloads.remove(m_serverIds.value(id, 0u));
    m_serverIds.insert(id, serverId);
    m_payloads.insert(serverId, payload);
    co_return std::nullopt;
}

void DBusNotificationPort::onActionInvoked(uint serverId, const QString &action)
{
    // The service also reports clicks on other programs' notifications; an id without a payload
    // here is not ours.
    if (action != u"default" || !m_payloads.contains(serverId))
        return;
    if (m_onTap)
        m_onTap(m_payloads.value(serverId));
}

} // namespace corvane
