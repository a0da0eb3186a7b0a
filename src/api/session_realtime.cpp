/*
 * Keeps one live connection for a ready session and turns its events into changes of tasks,
 * messages and the assignment. The address and channel list are worked out afresh at each connect
 * from the user, company and vehicle, so a changed assignment takes effect by calling
 * connectRealtime again, which closes the old connection first. Events missed during a break are
 * made up for by reloading the lists. Those reloads are started without waiting, and quietly logs
 * their failures.
 */
#include "api/session.h"

#include "api/api_log.h"
#include "api/client.h"
#include "api/realtime.h"
#include "core/iso_time.h"

#include <QUrl>

#include <algorithm>
#include <exception>

#ifndef CORVANE_REALTIME_KEY
// Used unless the build defines its own value; the same holds for the host pattern below.
#define CORVANE_REALTIME_KEY "corvanertfallback001"
#endif
#ifndef CORVANE_REALTIME_HOSTED_HOST
// realtimeUrl replaces {cluster}; with "eu" the host becomes ws-eu.pusher.com.
#define CORVANE_REALTIME_HOSTED_HOST "ws-{cluster}.pusher.com"
#endif

namespace corvane {

namespace {

// Runs a refresh nobody waits for: a failure is logged, and the lists stay as they were.
QCoro::Task<void> quietly(QCoro::Task<void> work, const char *what)
{
    // The callers drop the returned task, so an exception that left this coroutine would go
    // unseen. The text behind `what` is not copied and must outlive the work; callers pass string
    // literals.
    try {
        co_await std::move(work);
    } catch (const std::exception &e) {
        qCInfo(lcApi) << what << "failed:" << e.what();
    }
}

// A non-empty text member, else nullopt.
std::optional<QString> textMember(const Json &j, std::string_view key)
{
    auto v = json::optString(j, key);
    return v && !v->isEmpty() ? v : std::nullopt;
}

// The event names this vehicle: its "vehicle_id" equals `boarded`, an absent one counting as none.
bool namesVehicle(const Json &data, std::optional<std::int64_t> boarded)
{
    // With vehicle 7 aboard, an id of 7 matches, while 8, null or a missing id does not. With no
    // vehicle aboard, only null or a missing id matches.
    const Json *id = json::member(data, "vehicle_id");
    if (!id || id->is_null())
        return !boarded;
    return boarded && json::optInt(data, "vehicle_id") == boarded;
}

} // namespace

QString Session::fallbackRealtimeKey() { return QStringLiteral(CORVANE_REALTIME_KEY); }

// Chooses among three addresses: the hosted service when the driver is "pusher", else the host
// from the settings, else the host of the API server. The key comes from the settings, then from
// the user's "realtime_key", then from the built-in fallback; empty texts count as missing.
QString Session::realtimeUrl() const
{
    // Static, so that the reference below has an object to bind to when the user has no settings.
    static const Json none = Json::object();
    const Json *found = m_user ? json::optObject(*m_user, "realtime") : nullptr;
    const Json &settings = found ? *found : none;
    QString key = textMember(settings, "key")
                      .value_or(m_user ? textMember(*m_user, "realtime_key").value_or(fallbackRealtimeKey())
                                       : fallbackRealtimeKey());
    const QString path = QStringLiteral("/app/") + key;

    const auto host = textMember(settings, "host");
    // Here the scheme and port are fixed, and "tls" and "port" are not read; a "host" in the
    // settings still replaces the hosted name.
    if (json::optString(settings, "driver") == u"pusher") {
        const QString hosted = QStringLiteral(CORVANE_REALTIME_HOSTED_HOST)
                                   .replace(QStringLiteral("{cluster}"),
                                            textMember(settings, "cluster").value_or(QStringLiteral("eu")));
        return QStringLiteral("wss://") + host.value_or(hosted) + QStringLiteral(":443") + path;
    }
    if (host) {
        // Compares an optional with false, so a missing "tls" means encrypted. Only an explicit
        // false gives ws and default port 80; otherwise it is wss and 443, unless "port" says
        // otherwise.
        const bool tls = json::optBool(settings, "tls") != false;
        const auto port = json::optInt(settings, "port").value_or(tls ? 443 : 80);
        return QStringLiteral("%1://%2:%3").arg(tls ? "wss" : "ws", *host).arg(port) + path;
    }
    const QUrl server(m_api.server());
    QString authority = server.host(QUrl::FullyEncoded);
    // QUrl returns an IPv6 host without its brackets, and they are needed again before a port can
    // follow: ::1 with port 8080 becomes [::1]:8080.
    if (authority.contains(QLatin1Char(':')))
        authority = QLatin1Char('[') + authority + QLatin1Char(']');
    // QUrl reports -1 when the address names no port; the scheme's default then applies.
    if (server.port() != -1)
        authority += QLatin1Char(':') + QString::number(server.port());
    return (server.scheme() == u"https" ? QStringLiteral("wss://") : QStringLiteral("ws://")) + authority + path;
}

// Without a user the list is empty, which connectRealtime takes as nothing to listen to. User 5 in
// company 2 with no vehicle gets two channels.
QStringList Session::realtimeChannels() const
{
    const auto user = userId();
    if (!user)
        return {};
    QStringList channels{QStringLiteral("private-user.%1").arg(*user)};
    if (const auto company = companyId())
        channels << QStringLiteral("private-company-drivers.%1").arg(*company);
    if (const auto vehicle = vehicleId())
        channels << QStringLiteral("private-vehicle.%1").arg(*vehicle);
    return channels;
}

// The old connection is closed before the checks, so a call in another state than ready just
// disconnects.
void Session::connectRealtime()
{
    closeRealtime();
    // Only a ready session listens: a locked or signed-out one must not receive the account's events.
    if (m_state != SessionState::ready)
        return;
    const QStringList channels = realtimeChannels();
    if (channels.isEmpty())
        return;
    RealtimeRequest request{realtimeUrl(), channels,
                            [this](const QString &, const QString &event, const Json &data) {
                                onRealtimeEvent(event, data);
                            },
                            [this] { onRealtimeReconnected(); }};
    // A connector set on the session takes the place of the built-in connection. connect() is not
    // called on what it returns, so starting it is the connector's task.
    if (m_realtimeConnector) {
        m_realtime = m_realtimeConnector(std::move(request));
        return;
    }
    auto realtime = std::make_unique<Realtime>(request.channels, request.onEvent, request.onReconnected, request.url,
                                               Realtime::portsOf(m_api));
    realtime->connect();
    m_realtime = std::move(realtime);
}

// May run inside a callback of the very connection it closes, as when an ended assignment
// reconnects. Destroying that object at once would pull it from under the running code, so it is
// parked in m_closedRealtime and freed from the event loop later.
void Session::closeRealtime()
{
    auto connection = std::move(m_realtime);
    if (!connection)
        return;
    connection->close();
    m_closedRealtime.push_back(std::move(connection));
    QMetaObject::invokeMethod(this, [this] { m_closedRealtime.clear(); }, Qt::QueuedConnection);
}

void Session::onRealtimeReconnected()
{
    // Events may have been missed while the link was down.
    quietly(refreshTasks(), "catching up on tasks");
    quietly(refreshMessages(), "catching up on messages");
}

// An exception while an event is handled is logged and goes no further; unknown event names are
// ignored.
void Session::onRealtimeEvent(const QString &event, const Json &data)
{
    try {
        if (event == u"task.updated") {
            upsertTask(json::requireObject(data, "task"), true);
        } else if (event == u"task.deleted") {
            const auto id = json::requireInt(data, "id");
            placeTask(std::nullopt, id);
            // While a reload of the tasks is under way, the removal is also noted under the next
            // change number; the empty task marks it as a deletion.
            if (m_taskReloads > 0)
                m_liveTasks << LiveTaskChange{++m_liveChanges, std::nullopt, id};
            emit taskRemoved(id);
            notifyChanged();
        } else if (event == u"message.created") {
            MessageModel message = MessageModel::fromJson(json::requireObject(data, "message"));
            // When listMessage returns false, neither the unread count nor the listeners are
            // touched. The driver's own messages are listed but not counted as unread.
            if (!listMessage(message))
                return;
            if (!message.fromDriver) {
                ++m_unread;
                onNewMessage(message);
            }
            notifyChanged();
        } else if (event == u"tracking.live") {
            const Json *until = json::member(data, "until");
            const auto at = until ? iso::parse(json::textOf(*until)) : std::nullopt;
            if (at && namesVehicle(data, vehicleId()))
                onLiveUntil(*at);
        } else if (event == u"assignment.started") {
            quietly(followAssignmentStart(), "following the new assignment");
        } else if (event == u"assignment.ended") {
            // The first test is needed because namesVehicle also matches when neither side has a
            // vehicle; without it such an event would clear the tasks.
            if (!vehicleId() || !namesVehicle(data, vehicleId()))
                return;
            m_assignment.reset();
            m_vehicleNotice = assignmentEndedNotice(json::stringOr(data, "reason"));
            m_tasks.clear();
            emit tasksReplaced();
            notifyChanged();
            // Must follow the reset above, so that the channels are chosen from the state without
            // the assignment.
            connectRealtime();
        }
    } catch (const std::exception &e) {
        qCInfo(lcApi).noquote() << "realtime event" << json::quoted(event) << "dropped:" << json::quoted(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> Session::followAssignmentStart()
{
    // The session may be destroyed, change account or be locked during the wait, so all three are
    // checked before going on; self comes first because the other tests read members.
    const QPointer<Session> self(this);
    const auto generation = m_accountGeneration;
    co_await loadAssignment();
    if (!self || generation != m_accountGeneration || m_state != SessionState::ready)
        co_return;
    connectRealtime();
    quietly(refreshTasks(), "loading the tasks of the new assignment");
}

} // namespace corvane
