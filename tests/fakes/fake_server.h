#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "fake_multipart.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHostAddress;
class QTcpServer;
class QTcpSocket;

namespace corvane::fakes {

using Header = QPair<QByteArray, QByteArray>;
using Headers = QList<Header>;

// A request as the fake server received it.
struct RecordedRequest {
    QByteArray method;
    QString path;      // percent-decoded, without the query
    QByteArray query;  // as sent, without "?"
    Headers headers;   // as sent
    QByteArray body;
    // The connection it came on: 1 for the first the server accepted, 2 for the next, and so on.
    int connection = 0;

    // The first header of that name, case-insensitive; empty when absent.
    QByteArray header(QByteArrayView name) const;
    QUrlQuery queryItems() const { return QUrlQuery(QString::fromUtf8(query)); }
    std::optional<Json> json() const;
    // The parts of a multipart body; nullopt when the body is not well-formed multipart.
    std::optional<std::vector<FormPart>> parts() const;
};

// A scripted answer.
struct Reply {
    enum class Fault {
        None,
        Stall,           // never answer; the connection stays open
        CutBeforeAnswer, // close the connection without answering
        CloseBeforeAnswer, // close the connection gracefully (FIN, not reset) without answering
        CutMidBody,      // send the head and half the body, then close
        StallMidBody,    // send the head and half the body, then go silent with the connection open
    };

    int status = 200;
    Headers headers;
    QByteArray body;
    Millis delay{0}; // answer after this long on the server's clock
    Fault fault = Fault::None;
    bool ranges = false; // honour "Range: bytes=..." (206, or 416 when it cannot be met)
    qint64 cutAfter = -1; // close the connection once this many bytes of the body are sent
    qint64 paceBytes = 0; // send the body in pieces of this size...
    Millis paceEvery{0};  // ...the first at once, each further one this much later on the server's clock

    static Reply json(const Json &body, int status = 200);
    static Reply empty(int status = 204);
    static Reply raw(QByteArray body, QByteArray contentType, int status = 200);
    // Static content served with Range support (map files).
    static Reply file(QByteArray content, QByteArray contentType = "application/octet-stream");
    static Reply stall();
    static Reply cut(Fault how = Fault::CutBeforeAnswer);

    Reply &&after(Millis d) &&;
    Reply &&withHeader(QByteArray name, QByteArray value) &&;
    Reply &&cutAfterBytes(qint64 bytes) &&;
    Reply &&paced(qint64 bytes, Millis every) &&;
};

using Handler = std::function<Reply(const RecordedRequest &)>;

// The company server in tests: HTTP/1.1 on a free loopback port (or another address's) with scripted
// routes, faults and a record of every request. Delays run on the given clock, so a FakeClock decides when they end.
// An "Upgrade" request is handed, unread, to the upgrade handler (the realtime WebSocket).
class FakeServer : public QObject {
    Q_OBJECT
public:
    explicit FakeServer(Clock &clock = Clock::instance(), QObject *parent = nullptr);
    ~FakeServer() override;

    bool isListening() const;
    // Listens on `port` of the loopback address instead (0: a free one); false when it is taken.
    bool listenOn(quint16 port);
    // Listens on `port` of `address` instead (0: a free one); false when it is taken or not this
    // machine's. The socket is made in the network namespace the calling thread is in
    // (RoutedNetwork::inServer) and stays there.
    bool listenOn(const QHostAddress &address, quint16 port = 0);
    quint16 port() const;
    // "http://<address>:<port>": "http://127.0.0.1:<port>" unless it listens on another address.
    QString url() const;
    // Scenario verb: the port closes (new connections are refused) and open connections are cut.
    void stopListening();
    // Scenario verb: a change of network. Every connection open now goes silent for good: it reads
    // and answers nothing more, and is not closed. Connections made afterwards are served.
    void silenceOpenConnections();
    // The bytes that came on silenced connections, never to be read.
    qint64 unheardBytes() const;

    // Answers every `method` request to `path` ("*" as the method matches any; a path ending in "*"
    // matches that prefix). A later route for the same request wins.
    void on(QByteArray method, QString path, Handler handler);
    void on(QByteArray method, QString path, Reply reply);
    // Answers the next such request with `reply`, ahead of the routes; queued answers go in order.
    void once(QByteArray method, QString path, Reply reply);
    // Scenario verb: the next such request fails with `status` (and {"error": code} when given).
    void failNext(QByteArray method, QString path, int status, QString code = {});

    void setUpgradeHandler(std::function<void(QTcpSocket *)> handler) { m_upgrade = std::move(handler); }

    const std::vector<RecordedRequest> &requests() const { return m_requests; }
    std::vector<RecordedRequest> requestsTo(QByteArrayView method, const QString &path) const;
    int count(QByteArrayView method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    int openConnections() const { return int(m_connections.size()); }
    // Connections accepted since the server began listening.
    int acceptedConnections() const { return m_accepted; }
    // Requests taken whose answer the server still holds back (delayed, stalled or paced on its clock).
    int heldAnswers() const;

    // Runs the event loop until `condition` holds; false after `limit` of real time, a safety bound
    // that no passing run reaches however loaded the machine (a broken test).
    static bool waitUntil(const std::function<bool()> &condition,
                          std::chrono::milliseconds limit = std::chrono::seconds(60));
    bool waitForRequests(int total, std::chrono::milliseconds limit = std::chrono::seconds(60));

signals:
    void requestReceived(const corvane::fakes::RecordedRequest &request);
    // The status chosen for a request, as its answer is decided (before any delay).
    void replied(const corvane::fakes::RecordedRequest &request, int status);
    // The body of an answer, as it goes out (whole, before any cut the reply asks for).
    void answered(const corvane::fakes::RecordedRequest &request, const QByteArray &body);

private:
    struct Connection;
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    struct Scripted {
        QByteArray method;
        QString path;
        Reply reply;
    };

    void accept();
    void readFrom(Connection *c);
    bool takeRequest(Connection *c);
    void handle(Connection *c, RecordedRequest request);
    Reply replyFor(const RecordedRequest &request);
    void send(Connection *c, const RecordedRequest &request, const Reply &reply);
    void drop(Connection *c, bool abort);
    // Sends `body` piece by piece on the clock, then closes the connection when `cut` is set.
    void sendPaced(Connection *c, QByteArray body, qint64 piece, Millis every, bool cut);
    // Closes gracefully, after what was written has gone out.
    void closeAfterWrite(Connection *c);
    void forget(Connection *c);

    Clock &m_clock;
    QTcpServer *m_server;
    std::vector<Route> m_routes;
    std::deque<Scripted> m_scripted;
    std::vector<RecordedRequest> m_requests;
    std::vector<std::unique_ptr<Connection>> m_connections;
    int m_accepted = 0;
    std::function<void(QTcpSocket *)> m_upgrade;
};

} // namespace corvane::fakes
