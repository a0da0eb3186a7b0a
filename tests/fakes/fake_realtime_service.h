#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "fake_server.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace corvane::fakes {

// The realtime service in tests and demos: a WebSocket endpoint on the FakeServer's upgrade hook
// that speaks the Pusher Channels protocol 7 at "/app/<key>", and the server's "/broadcasting/auth"
// route, which signs "socket_id:channel" with HMAC-SHA256 only for the bearer token it was told to
// accept. Every subscribe is checked against its own socket's id. Records every frame both ways.
class FakeRealtimeService : public QObject {
    Q_OBJECT
public:
    struct Frame {
        int connection;  // index into connections()
        bool fromClient; // false: sent by the service
        Json json;
    };

    struct Connection {
        QPointer<QWebSocket> socket;
        QString socketId;
        QString path;  // "/app/<key>"
        QString query; // as requested, without "?"
        QStringList subscribed;
        QStringList refused; // subscribe frames whose signature did not match
        bool open = true;
    };

    struct Greeting {
        bool automatic = true;             // greet every connection as soon as it opens
        std::optional<Json> timeout = Json(120); // "activity_timeout"; nullopt leaves it out
        bool dataAsText = true;            // "data" as a JSON text (as the protocol sends it) or an object
    };

    explicit FakeRealtimeService(FakeServer &server, QString appKey = QStringLiteral("testkey"),
                                 QByteArray secret = QByteArrayLiteral("test-secret"), QObject *parent = nullptr);
    ~FakeRealtimeService() override;

    QString appKey() const { return m_appKey; }
    // "ws://<the server's address>:<port>/app/<key>", "ws://127.0.0.1:<port>/app/<key>" by default
    QString url() const;

    // The bearer token the authorisation route accepts; every other one gets 403.
    void acceptToken(const QString &bearer) { m_token = bearer; }
    // Authorisations answer after this long on the server's clock.
    void delayAuthorisation(Millis delay) { m_authDelay = delay; }
    void setGreeting(Greeting greeting) { m_greeting = std::move(greeting); }
    // Leaves the client's pings unanswered.
    void ignorePings(bool ignore) { m_ignorePings = ignore; }

    // Greets connection `index` (-1: the newest) with the current greeting's timeout and form.
    void greet(int index = -1);
    // Sends an event to every open connection subscribed to `channel`; how many got it.
    int push(const QString &channel, const QString &event, const Json &data);
    void ping(int index = -1);
    // Ends connection `index` (-1: the newest) abruptly, as a lost network would.
    void drop(int index = -1);
    // The signature the route gives for `socketId` and `channel`: "<key>:<hex HMAC-SHA256>".
    QString sign(const QString &socketId, const QString &channel) const;
    // The company server's answer to an authorisation the service accepts, given without asking the
    // server: for a link whose calls are not what a test looks at.
    Json authorisation(const QString &socketId, const QString &channel) const
    {
        return Json{{"auth", json::str(sign(socketId, channel))}};
    }

    const std::vector<Connection> &connections() const { return m_connections; }
    int openConnections() const;
    const std::vector<Frame> &frames() const { return m_frames; }
    // Every authorisation asked of the route: "<socket id> <channel>", and "refused: " before it when refused.
    const QStringList &authorisations() const { return m_authorisations; }
    // The frames the client sent with that event name.
    std::vector<Frame> framesFromClient(const QString &event) const;

private:
    void accept();
    void onFrame(int index, const QString &text);
    void send(int index, const Json &frame);
    Reply authorise(const RecordedRequest &request);
    int resolve(int index) const;

    FakeServer &m_server;
    QString m_appKey;
    QByteArray m_secret;
    QWebSocketServer *m_sockets;
    std::optional<QString> m_token;
    Millis m_authDelay{0};
    Greeting m_greeting;
    bool m_ignorePings = false;
    int m_nextSocket = 1;
    std::vector<Connection> m_connections;
    std::vector<Frame> m_frames;
    QStringList m_authorisations;
};

} // namespace corvane::fakes
