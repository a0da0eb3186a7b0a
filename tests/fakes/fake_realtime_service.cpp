/*
 * Plays a realtime server that speaks the Pusher protocol over the FakeServer's port. accept()
 * turns upgraded sockets into entries of m_connections, greet() tells the client its socket id,
 * and authorise() signs that id together with a channel. onFrame() checks the signature when the
 * client subscribes, and push() then delivers to the subscribed connections. Entries are not
 * removed when a socket closes, so an index keeps naming the same connection, in m_frames as well.
 */
#include "fake_realtime_service.h"

#include <QMessageAuthenticationCode>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace corvane::fakes {

FakeRealtimeService::FakeRealtimeService(FakeServer &server, QString appKey, QByteArray secret, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_appKey(std::move(appKey))
    , m_secret(std::move(secret))
    , m_sockets(new QWebSocketServer(QStringLiteral("fake realtime"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_sockets, &QWebSocketServer::newConnection, this, &FakeRealtimeService::accept);
    // The server holds this handler, so it watches m_sockets through a QPointer and aborts a
    // socket that arrives once m_sockets is gone.
    m_server.setUpgradeHandler([sockets = QPointer(m_sockets)](QTcpSocket *socket) {
        if (sockets)
            sockets->handleConnection(socket);
        else
            socket->abort();
    });
    m_server.on("POST", QStringLiteral("/broadcasting/auth"),
                [this](const RecordedRequest &request) { return authorise(request); });
}

FakeRealtimeService::~FakeRealtimeService()
{
    // Upgrades are unhooked first, so no new socket comes in. The open ones are aborted while
    // m_connections still exists, because the disconnected handler writes to it.
    m_server.setUpgradeHandler(nullptr);
    for (auto &c : m_connections)
        if (c.socket)
            c.socket->abort();
}

QString FakeRealtimeService::url() const
{
    QUrl url(m_server.url());
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/app/") + m_appKey);
    return url.toString();
}

QString FakeRealtimeService::sign(const QString &socketId, const QString &channel) const
{
    // Signs a text such as "1000.1:private-a" and returns the key, a colon and 64 hex digits.
    // onFrame() computes the same value to check a subscribe, so the two must keep the same
    // format.
    const QByteArray mac = QMessageAuthenticationCode::hash((socketId + u':' + channel).toUtf8(), m_secret,
                                                            QCryptographicHash::Sha256);
    return m_appKey + u':' + QString::fromLatin1(mac.toHex());
}

Reply FakeRealtimeService::authorise(const RecordedRequest &request)
{
    const auto body = request.json();
    const auto socketId = body ? json::optString(*body, "socket_id") : std::nullopt;
    const auto channel = body ? json::optString(*body, "channel_name") : std::nullopt;
    // A "?" stands for a missing field, so a request with an unusable body is still recorded.
    const QString asked = socketId.value_or("?") + u' ' + channel.value_or("?");
    // The token is checked before the fields: a wrong token with an incomplete body gets 403, not
    // 422. Until acceptToken() is called, every request is refused.
    if (!m_token || request.header("Authorization") != "Bearer " + m_token->toUtf8()) {
        m_authorisations << QStringLiteral("refused: ") + asked;
        return Reply::json(Json{{"message", "This action is unauthorized."}}, 403);
    }
    if (!socketId || !channel) {
        m_authorisations << QStringLiteral("refused: ") + asked;
        return Reply::json(Json{{"message", "socket_id and channel_name are required"}}, 422);
    }
    // Recorded at once, while the reply waits for m_authDelay; refusals are sent without that
    // delay.
    m_authorisations << asked;
    return Reply::json(Json{{"auth", json::str(sign(*socketId, *channel))}}).after(m_authDelay);
}

void FakeRealtimeService::accept()
{
    while (QWebSocket *socket = m_sockets->nextPendingConnection()) {
        // Takes the socket over from the QWebSocketServer, which would otherwise own it as its
        // parent.
        socket->setParent(this);
        // The handlers below keep the index, not a reference, because m_connections may move its
        // elements as it grows.
        const int index = int(m_connections.size());
        Connection c;
        c.socket = socket;
        // The first connection gets "1000.1", the second "1001.2".
        c.socketId = QStringLiteral("%1.%2").arg(1000 + index).arg(m_nextSocket++);
        c.path = socket->requestUrl().path();
        c.query = socket->requestUrl().query(QUrl::FullyEncoded);
        // The entry must be in place before the signals are connected and before send() is called,
        // since both look it up by index.
        m_connections.push_back(c);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, index](const QString &text) { onFrame(index, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, index] { m_connections[index].open = false; });
        // A connection with a wrong key gets an error and is closed without a greeting, but it
        // keeps its entry, so tests can see it and the indexes stay in step.
        if (c.path != QStringLiteral("/app/") + m_appKey) {
            send(index, Json{{"event", "pusher:error"},
                             {"data", {{"message", "App key not known"}, {"code", 4001}}}});
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            continue;
        }
        if (m_greeting.automatic)
            greet(index);
    }
}

// With no connections at all, -1 stays -1, and the at() calls that use the result throw
// std::out_of_range.
int FakeRealtimeService::resolve(int index) const { return index < 0 ? int(m_connections.size()) - 1 : index; }

void FakeRealtimeService::greet(int index)
{
    index = resolve(index);
    Json data{{"socket_id", json::str(m_connections.at(index).socketId)}};
    if (m_greeting.timeout)
        data["activity_timeout"] = *m_greeting.timeout;
    // With dataAsText the object is sent as a JSON string, "{\"socket_id\":\"1000.1\"}", which the
    // client has to parse a second time; otherwise it is nested directly.
    send(index, Json{{"event", "pusher:connection_established"},
                     {"data", m_greeting.dataAsText ? Json(json::dump(data).toStdString()) : data}});
}

int FakeRealtimeService::push(const QString &channel, const QString &event, const Json &data)
{
    int delivered = 0;
    for (int i = 0; i < int(m_connections.size()); ++i) {
        const auto &c = m_connections[i];
        // Needs a subscribe that onFrame() accepted on this very connection. The event's data goes
        // out as JSON text whatever the greeting's form is.
        if (c.open && c.subscribed.contains(channel)) {
            send(i, Json{{"event", json::str(event)}, {"channel", json::str(channel)},
                         {"data", json::dump(data).toStdString()}});
            ++delivered;
        }
    }
    return delivered;
}

void FakeRealtimeService::ping(int index) { send(resolve(index), Json{{"event", "pusher:ping"}, {"data", Json::object()}}); }

void FakeRealtimeService::drop(int index)
{
    auto &c = m_connections.at(resolve(index));
    // Marked closed here, so openConnections() and push() leave it out without waiting for the
    // disconnected signal.
    c.open = false;
    if (c.socket)
        c.socket->abort();
}

int FakeRealtimeService::openConnections() const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(), [](const auto &c) { return c.open; }));
}

std::vector<FakeRealtimeService::Frame> FakeRealtimeService::framesFromClient(const QString &event) const
{
    std::vector<Frame> out;
    for (const auto &f : m_frames)
        if (f.fromClient && json::optString(f.json, "event") == event)
            out.push_back(f);
    return out;
}

void FakeRealtimeService::onFrame(int index, const QString &text)
{
    const auto frame = json::parse(text.toUtf8());
    // Text that is not JSON is recorded as a JSON string and otherwise ignored.
    m_frames.push_back(Frame{index, true, frame.value_or(Json(text.toStdString()))});
    if (!frame)
        return;
    const QString event = json::stringOr(*frame, "event");
    if (event == u"pusher:ping") {
        // The ping is already in m_frames, so a test can see it even when no pong follows.
        if (!m_ignorePings)
            send(index, Json{{"event", "pusher:pong"}, {"data", Json::object()}});
        return;
    }
    if (event != u"pusher:subscribe")
        return;
    const Json *data = json::optObject(*frame, "data");
    // Missing data or fields become empty strings, so such a subscribe ends up as refused.
    const QString channel = data ? json::stringOr(*data, "channel") : QString();
    const QString auth = data ? json::stringOr(*data, "auth") : QString();
    auto &c = m_connections[index];
    // The signature is computed with this connection's own id, so one made for "1000.1" is refused
    // on "1001.2". A client that reconnects must therefore ask for a new one.
    if (!channel.isEmpty() && auth == sign(c.socketId, channel)) {
        c.subscribed << channel;
        send(index, Json{{"event", "pusher_internal:subscription_succeeded"},
                         {"channel", json::str(channel)},
                         {"data", "{}"}});
    } else {
        c.refused << channel;
        send(index, Json{{"event", "pusher:error"}, {"data", {{"message", "Invalid signature"}, {"code", 4009}}}});
    }
}

void FakeRealtimeService::send(int index, const Json &frame)
{
    // Recorded before sending and even when the socket no longer exists, so a frame listed here
    // need not have reached the client.
    m_frames.push_back(Frame{index, false, frame});
    if (auto &socket = m_connections.at(index).socket)
        socket->sendTextMessage(json::toQString(frame));
}

} // namespace corvane::fakes
