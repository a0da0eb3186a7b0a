#include "api/realtime.h"

#include "api/api_error.h"
#include "api/api_log.h"
#include "api/client.h"
#include "net/transport.h"

#include <algorithm>
#include <exception>

namespace corvane {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

Json frame(const char *event, Json data)
{
    Json f = Json::object();
    f["event"] = event;
    f["data"] = std::move(data);
    return f;
}

// "data" is a JSON text holding the value, or the value itself; an unreadable text is null. The
// value is moved out of the frame.
Json takeData(Json &frame)
{
    if (!frame.is_object())
        return Json();
    const auto data = frame.find("data");
    if (data == frame.end())
        return Json();
    if (data->is_string()) {
        const std::string &text = data->get_ref<const std::string &>();
        return json::parse(QByteArray::fromRawData(text.data(), qsizetype(text.size()))).value_or(Json());
    }
    return std::move(*data);
}

// An authorisation refused for good: an answer of 400 or more that does not ask to wait or for the PIN.
bool refusal(const ApiException &e) { return !e.isTransient() && e.status() != 423; }

} // namespace

Realtime::Realtime(QStringList channels, RealtimeEventHandler onEvent, std::function<void()> onReconnected,
                   QString url, Ports ports, QObject *parent)
    : QObject(parent)
    , m_channels(std::move(channels))
    , m_onEvent(std::move(onEvent))
    , m_onReconnected(std::move(onReconnected))
    , m_url(std::move(url))
    , m_clock(ports.clock)
    , m_sockets(std::move(ports.sockets))
    , m_authorise(std::move(ports.authorise))
    , m_pathLost(std::move(ports.pathLost))
    , m_lastActivity(m_clock.now())
{
}

Realtime::Ports Realtime::portsOf(ApiClient &api)
{
    return Ports{api.clock(), QtRealtimeSocket::factory(),
                 [&api](QString socketId, QString channel) {
                     return api.broadcastAuth(std::move(socketId), std::move(channel));
                 },
                 [&api] { api.transport().dropConnections(); }};
}

Realtime::~Realtime()
{
    m_closed = true;
    cancelRetry();
    dropSocket();
}

QString Realtime::protocolQuery() { return QStringLiteral("?protocol=7&client=corvane&version=1.0"); }

milliseconds Realtime::backOff(int n)
{
    return std::clamp(milliseconds(seconds(5)) * (1 << std::clamp(n, 0, 4)), milliseconds(seconds(5)),
                      milliseconds(seconds(60)));
}

void Realtime::connect()
{
    m_closed = false;
    open();
    if (!m_keepAliveTimer)
        m_keepAliveTimer = m_clock.every(kKeepAlivePeriod, this, [this] { keepAlive(); });
}

void Realtime::close()
{
    m_closed = true;
    cancelRetry();
    cancelChannelRetries();
    if (m_keepAliveTimer) {
        m_keepAliveTimer->stop();
        m_keepAliveTimer->deleteLater();
    }
    dropSocket();
}

void Realtime::reconnectNow()
{
    // Before connect() there is no link to renew.
    if (m_closed || !m_keepAliveTimer)
        return;
    qCInfo(lcApi) << "ws reconnecting at once";
    cancelRetry();
    open();
}

void Realtime::open()
{
    dropSocket();
    ++m_connection;
    cancelChannelRetries();
    m_lastActivity = m_clock.now();
    m_established = false;
    m_pingSentAt.reset();

    RealtimeSocket *socket = m_sockets().release();
    socket->setParent(this);
    m_socket = socket;
    QObject::connect(socket, &RealtimeSocket::textReceived, this, &Realtime::onMessage);
    QObject::connect(socket, &RealtimeSocket::failed, this, &Realtime::onLost);
    QObject::connect(socket, &RealtimeSocket::ended, this, [this] { onLost({}); });
    QObject::connect(socket, &RealtimeSocket::pathLost, this, &Realtime::onPathLost);
    socket->open(QUrl(m_url + protocolQuery()));
}

void Realtime::onLost(const QString &error)
{
    if (!error.isEmpty())
        qCInfo(lcApi).noquote() << (m_established ? "ws lost: " : "ws connect: ") + json::quoted(error);
    // The socket is let go at its first report: an error followed by its end is one lost connection,
    // counted once toward the back-off.
    dropSocket();
    ++m_connection;
    scheduleRetry(false);
}

void Realtime::onPathLost()
{
    // Not the service turning the link away: the network changed under it, and a new one may be
    // there at once. The company's kept connections went with the old one.
    qCInfo(lcApi) << "ws lost: the system gave the link up (the network changed) – reconnecting at once";
    if (m_pathLost)
        m_pathLost();
    reopen();
}

void Realtime::onMessage(const QString &text)
{
    m_lastActivity = m_clock.now();
    m_pingSentAt.reset();

    auto decoded = json::parse(text.toUtf8());
    const auto event = decoded ? json::optString(*decoded, "event") : std::nullopt;
    if (!event) {
        qCDebug(lcApi) << "ws frame dropped: not a frame";
        return;
    }
    const QString channel = json::stringOr(*decoded, "channel");
    const Json data = takeData(*decoded);

    if (*event == u"pusher:connection_established") {
        onGreeting(data);
    } else if (*event == u"pusher:ping") {
        send(frame("pusher:pong", Json::object()));
    } else if (*event == u"pusher_internal:subscription_succeeded") {
        qCInfo(lcApi).noquote() << "ws subscribed " + json::quoted(channel);
        onSubscribed(channel);
    } else if (*event == u"pusher:error") {
        qCInfo(lcApi).noquote() << "ws error: " + json::toQString(data);
        // The service answers subscribes in order: an error while some await their answer turns the
        // oldest away, and the catch-up must not wait for it.
        if (!m_unconfirmed.isEmpty())
            onSubscribed(m_unconfirmed.first());
    } else if (event->startsWith(u"pusher")) {
        // Other protocol frames carry nothing for the app.
    } else if (!data.is_object()) {
        qCDebug(lcApi).noquote() << "ws event dropped: its data is not an object:" << json::quoted(*event);
    } else if (m_onEvent) {
        m_onEvent(channel, *event, data);
    }
}

void Realtime::onGreeting(const Json &data)
{
    m_attempts = 0;
    m_established = true;
    const double timeoutSec = json::optNumber(data, "activity_timeout").value_or(120.0);
    m_activityTimeout = std::clamp(milliseconds(qint64(timeoutSec * 1000)), milliseconds(seconds(10)),
                                   milliseconds(seconds(60)));
    const bool again = m_everConnected;
    m_everConnected = true;
    const auto socketId = json::optString(data, "socket_id");
    m_socketId = socketId.value_or(QString());
    cancelChannelRetries();
    m_authorising = socketId ? m_channels : QStringList();
    m_unconfirmed.clear();
    // After a lost connection the catch-up waits until the channels are subscribed again.
    m_catchUpDue = again;
    if (!socketId) {
        qCInfo(lcApi) << "ws greeting without a socket id: no channel subscribed";
        catchUpWhenSettled();
        return;
    }
    subscribe(*socketId, m_connection);
}

QCoro::Task<void> Realtime::subscribe(QString socketId, std::uint64_t connection)
{
    const QStringList channels = m_channels;
    for (const QString &channel : channels) {
        // Once the connection has ended, `this` may be gone: nothing of it is touched.
        if (co_await subscribeOne(socketId, channel, connection, false) == Subscribing::gone)
            co_return;
    }
}

QCoro::Task<Realtime::Subscribing> Realtime::subscribeOne(QString socketId, QString channel, std::uint64_t connection,
                                                          bool again)
{
    const QPointer<Realtime> self(this);
    std::optional<QString> failure;
    bool mayPass = true;
    Json answer;
    try {
        auto call = m_authorise(socketId, channel);
        answer = co_await std::move(call);
    } catch (const ApiException &e) {
        failure = QString::fromUtf8(e.what());
        mayPass = !refusal(e);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    // An answer for a socket that was closed or replaced meanwhile is worthless: its id is gone.
    if (!self || self->m_closed || connection != self->m_connection) {
        qCDebug(lcApi) << "ws authorisation dropped: its connection has ended";
        co_return Subscribing::gone;
    }
    m_authorising.removeOne(channel);
    const auto auth = failure ? std::nullopt : json::optString(answer, "auth");
    if (!auth) {
        qCInfo(lcApi).noquote() << "ws auth " + json::quoted(channel) + ": "
                                         + (failure ? json::quoted(*failure) : QStringLiteral("no \"auth\" given"));
        if (failure && mayPass)
            authoriseLater(channel);
        catchUpWhenSettled();
        co_return self && !self->m_closed && connection == self->m_connection ? Subscribing::failed
                                                                               : Subscribing::gone;
    }
    Json data = Json::object();
    data["channel"] = json::str(channel);
    data["auth"] = json::str(*auth);
    m_unconfirmed << channel;
    // The channel went without events since its first try: what it missed is fetched once it holds.
    if (again)
        m_catchUpDue = true;
    send(frame("pusher:subscribe", std::move(data)));
    co_return Subscribing::sent;
}

void Realtime::authoriseLater(const QString &channel)
{
    ChannelRetry &retry = m_channelRetries[channel];
    const auto delay = backOff(retry.attempts++);
    qCInfo(lcApi).noquote() << "ws auth " + json::quoted(channel) + QStringLiteral(": asked again in %1 s").arg(delay.count() / 1000);
    retry.timer = m_clock.singleShot(delay, this, [this, channel, connection = m_connection] {
        if (m_closed || connection != m_connection)
            return;
        m_channelRetries[channel].timer = nullptr;
        m_authorising << channel;
        subscribeOne(m_socketId, channel, connection, true);
    });
}

void Realtime::onSubscribed(const QString &channel)
{
    if (!m_unconfirmed.removeOne(channel))
        return;
    m_channelRetries.remove(channel);
    catchUpWhenSettled();
}

void Realtime::catchUpWhenSettled()
{
    if (!m_catchUpDue || !m_authorising.isEmpty() || !m_unconfirmed.isEmpty())
        return;
    m_catchUpDue = false;
    if (m_onReconnected)
        m_onReconnected(); // may close this connection: the last thing done here
}

void Realtime::cancelChannelRetries()
{
    for (auto &retry : m_channelRetries)
        if (retry.timer) {
            retry.timer->stop();
            retry.timer->deleteLater();
        }
    m_channelRetries.clear();
}

void Realtime::keepAlive()
{
    // Nothing to watch while closed or while waiting for a reconnect.
    if (m_closed || !m_socket)
        return;
    const TimePoint now = m_clock.now();
    if (m_pingSentAt) {
        if (now - *m_pingSentAt > kPongWait) {
            qCInfo(lcApi) << "ws no pong – reconnecting";
            reopen();
        }
    } else if (m_established) {
        // While the system's probes of the quiet link go unanswered, a ping would only put off its
        // verdict (a frame sent is given the whole bound again): it waits for the next look.
        if (now - m_lastActivity >= m_activityTimeout && !m_socket->pathInDoubt()) {
            m_pingSentAt = now;
            send(frame("pusher:ping", Json::object()));
        }
    } else if (now - m_lastActivity > m_activityTimeout + kGreetingGrace) {
        qCInfo(lcApi) << "ws not connected – reconnecting";
        reopen();
    }
}

void Realtime::reopen()
{
    dropSocket();
    ++m_connection;
    scheduleRetry(true);
}

void Realtime::scheduleRetry(bool immediately)
{
    if (m_closed)
        return;
    cancelRetry();
    const int n = m_attempts++;
    const milliseconds delay = immediately ? milliseconds(0) : backOff(n);
    m_retryTimer = m_clock.singleShot(delay, this, [this] {
        m_retryTimer = nullptr;
        if (!m_closed)
            open();
    });
}

void Realtime::cancelRetry()
{
    if (m_retryTimer) {
        m_retryTimer->stop();
        m_retryTimer->deleteLater();
        m_retryTimer = nullptr;
    }
}

void Realtime::dropSocket()
{
    RealtimeSocket *socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

void Realtime::send(const Json &f)
{
    if (!m_socket)
        return;
    if (!m_socket->sendText(json::toQString(f)))
        qCInfo(lcApi) << "ws send: the connection is not open";
}

} // namespace corvane
