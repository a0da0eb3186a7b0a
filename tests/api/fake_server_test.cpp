/*
 * Tests the fake HTTP server itself, mostly by writing raw requests to a TCP socket on the
 * loopback address and comparing the bytes that come back. Two kinds of time are at work: delays
 * and pacing of replies follow the FakeClock, which moves only when a test advances it, while
 * waitUntil waits in real time for sockets to catch up. A test therefore waits for a request to
 * arrive before it moves the clock. The multipart parser is tested here too, on fixed bodies
 * without a server.
 */
#include "fake_multipart.h"
#include "fake_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::fakes;
using namespace std::chrono_literals;

namespace {

// Whether `got` holds a whole answer (its head and Content-Length bytes of body).
bool complete(const QByteArray &got)
{
    const qsizetype end = got.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Stays 0 when the head names no length, so a 204 is whole as soon as its head has ended.
    qsizetype length = 0;
    for (const QByteArray &line : got.left(end).split('\n')) {
        // The prefix is 15 characters long, and trimming also removes the "\r" that splitting at
        // "\n" leaves behind.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    return got.size() >= end + 4 + length;
}

// Sends raw bytes and collects one whole answer (or what came before the server closed).
QByteArray exchange(FakeServer &server, const QByteArray &request, QTcpSocket *keep = nullptr)
{
    QTcpSocket own;
    // A socket passed in is connected on first use and stays open for the next exchange; the local
    // one closes when the function returns.
    QTcpSocket &socket = keep ? *keep : own;
    if (socket.state() != QAbstractSocket::ConnectedState) {
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        EXPECT_TRUE(FakeServer::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }
    socket.write(request);
    QByteArray got;
    // Bytes come in pieces, so each check first adds what has arrived. The second condition ends
    // the wait for an answer that is cut short and can never be complete; at the time limit the
    // caller gets whatever came.
    FakeServer::waitUntil([&] {
        got += socket.readAll();
        return complete(got) || socket.state() == QAbstractSocket::UnconnectedState;
    });
    return got;
}

QByteArray get(const char *path, const char *extra = "")
{
    // The last "\r\n" ends the head, so each header in `extra` must bring its own line end.
    return QByteArray("GET ") + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

} // namespace

TEST(FakeServer, RangeRequests)
{
    FakeClock clock;
    FakeServer server(clock);
    server.on("GET", "/maps/bg.pmtiles", Reply::file("0123456789"));
    struct Case {
        const char *range;
        QByteArray answer;
    };
    // Both ends of a range count, so 2-4 is three bytes. "-2" means the last two, 8-9, and an end
    // past the file is clipped, 5-99 to 5-9. A start at 10 lies just behind the last byte, 9, and
    // gives a 416 that names only the size.
    const Case cases[] = {
        {"", "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n"
             "Content-Length: 10\r\n\r\n0123456789"},
        {"Range: bytes=2-4\r\n", "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                                 "Accept-Ranges: bytes\r\nContent-Range: bytes 2-4/10\r\nContent-Length: 3\r\n\r\n234"},
        {"Range: bytes=7-\r\n", "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                                "Accept-Ranges: bytes\r\nContent-Range: bytes 7-9/10\r\nContent-Length: 3\r\n\r\n789"},
        {"Range: bytes=-2\r\n", "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                                "Accept-Ranges: bytes\r\nContent-Range: bytes 8-9/10\r\nContent-Length: 2\r\n\r\n89"},
        {"Range: bytes=5-99\r\n", "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                                  "Accept-Ranges: bytes\r\nContent-Range: bytes 5-9/10\r\nContent-Length: 5\r\n\r\n56789"},
        {"Range: bytes=10-\r\n", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Type: application/octet-stream\r\n"
                                 "Accept-Ranges: bytes\r\nContent-Range: bytes */10\r\nContent-Length: 0\r\n\r\n"},
        // Not understood (several ranges, garbage): the whole file.
        {"Range: bytes=0-1,4-5\r\n", "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                     "Accept-Ranges: bytes\r\nContent-Length: 10\r\n\r\n0123456789"},
        {"Range: lines=1-2\r\n", "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 "Accept-Ranges: bytes\r\nContent-Length: 10\r\n\r\n0123456789"},
    };
    QTcpSocket socket; // one keep-alive connection for every case
    for (const auto &c : cases) {
        EXPECT_EQ(exchange(server, get("/maps/bg.pmtiles", c.range), &socket), c.answer)
            << c.range;
    }
    EXPECT_EQ(server.requests().size(), std::size(cases));
    // Sent as "Range" and found as "range": the lookup ignores case.
    EXPECT_EQ(server.requests().back().header("range"), "lines=1-2");
}

TEST(FakeServer, RecordsRequestsAndAnswersUnknownPathsWith404)
{
    FakeClock clock;
    FakeServer server(clock);
    // The recorded path is decoded, "%20" to a space, while the query stays as sent and is decoded
    // only through queryItems(). Content-Length 7 is the exact size of the JSON text.
    const QByteArray request = "POST /v1/a%20b?x=1&y=%C3%A9 HTTP/1.1\r\nHost: x\r\nX-Thing: 1\r\n"
                               "Content-Length: 7\r\n\r\n{\"a\":1}";
    const QByteArray answer = exchange(server, request);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 404 Not Found\r\n"));
    const auto &r = server.requests().at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/a b");
    EXPECT_EQ(r.query, "x=1&y=%C3%A9");
    EXPECT_EQ(r.queryItems().queryItemValue("y", QUrl::FullyDecoded), QString::fromUtf8("é"));
    EXPECT_EQ(r.header("x-thing"), "1");
    EXPECT_EQ(r.json(), Json({{"a", 1}}));
}

TEST(FakeServer, ChunkedBodiesAreJoined)
{
    FakeClock clock;
    FakeServer server(clock);
    server.on("PUT", "/up", Reply::empty(204));
    // Each chunk is preceded by its size in hex: 4 for "Wiki", 6 for "pedia " with its space, and
    // 0 ends the body. The sizes must not end up in the recorded body.
    const QByteArray answer = exchange(server,
                                       "PUT /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                       "4\r\nWiki\r\n6\r\npedia \r\n0\r\n\r\n");
    EXPECT_EQ(answer, "HTTP/1.1 204 No Content\r\n\r\n");
    EXPECT_EQ(server.requests().at(0).body, "Wikipedia ");
}

TEST(FakeServer, DelaysRunOnTheClockAndOnceAnswersComeFirst)
{
    FakeClock clock;
    FakeServer server(clock);
    server.on("GET", "/v1/*", Reply::json(Json{{"n", 1}}).after(5s));
    // Goes before the wildcard reply above and is used up by one request. It has no delay, so the
    // first exchange ends without the clock moving.
    server.failNext("GET", "/v1/me", 503, "maintenance");
    const QByteArray failed = exchange(server, get("/v1/me"));
    EXPECT_TRUE(failed.startsWith("HTTP/1.1 503 Service Unavailable\r\n")) << failed.toStdString();
    EXPECT_TRUE(failed.endsWith("{\"error\":\"maintenance\"}"));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(FakeServer::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(get("/v1/me"));
    // The failed request counts as the first. The clock must not move before the second has
    // arrived, or its five seconds would start later than the steps below assume.
    ASSERT_TRUE(server.waitForRequests(2));
    clock.advance(4s);
    // Gives an answer sent too early the chance to show up before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(socket.bytesAvailable(), 0);
    clock.advance(1s);
    QByteArray got;
    ASSERT_TRUE(FakeServer::waitUntil([&] {
        got += socket.readAll();
        return got.endsWith("{\"n\":1}");
    }));
}

TEST(FakeServer, UpgradeRequestsAreHandedOverUnread)
{
    FakeClock clock;
    FakeServer server(clock);
    QByteArray seen;
    // The handler reads the whole request from the socket, request line included. The server may
    // look at the head to record the path but must leave the bytes there, since a WebSocket server
    // has to read the handshake itself.
    server.setUpgradeHandler([&](QTcpSocket *socket) { seen = socket->readAll(); });
    const QByteArray request = get("/app/key", "Upgrade: websocket\r\nConnection: Upgrade\r\n");
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(FakeServer::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(request);
    ASSERT_TRUE(FakeServer::waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, request);
    EXPECT_EQ(server.requests().at(0).path, "/app/key");
}

TEST(Multipart, ParsesPartsAndRejectsMalformedBodies)
{
    const QByteArray type = "multipart/form-data; boundary=\"XyZ\"";
    // The file part is built to mislead a simple parser: its name has a semicolon inside the
    // quotes, and its data holds "\r\n--Xy", the start of a delimiter but not a whole one. The
    // data starts with a zero byte, so its length of 10 is given explicitly.
    const QByteArray body = QByteArray("--XyZ\r\n"
                                       "Content-Disposition: form-data; name=\"kind\"\r\n\r\n"
                                       "card\r\n"
                                       "--XyZ\r\n"
                                       "Content-Disposition: form-data; name=\"file\"; filename=\"C_1;2.DDD\"\r\n"
                                       "Content-Type: application/octet-stream\r\n\r\n")
                            + QByteArray("\x00\x01\r\n--Xy\r\n", 10) + "\r\n--XyZ--\r\n";
    const auto parts = parseMultipart(type, body);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ(parts->at(0).name, "kind");
    EXPECT_EQ(parts->at(0).data, "card");
    EXPECT_FALSE(parts->at(0).fileName);
    EXPECT_EQ(parts->at(1).name, "file");
    EXPECT_EQ(parts->at(1).fileName, QString("C_1;2.DDD"));
    EXPECT_EQ(parts->at(1).contentType, "application/octet-stream");
    EXPECT_EQ(parts->at(1).data, QByteArray("\x00\x01\r\n--Xy\r\n", 10));

    struct Bad {
        const char *why;
        QByteArray type;
        QByteArray body;
    };
    // The closing "--XyZ--\r\n" is 9 bytes long, so cutting 9 removes just that delimiter and
    // leaves both parts whole.
    const Bad bad[] = {
        {"not multipart", "application/json", body},
        {"no boundary", "multipart/form-data", body},
        {"no closing delimiter", type, body.left(body.size() - 9)},
        {"no delimiter", type, "card\r\n--Xy\r\n"},
        {"part without a name", type, "--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n--XyZ--\r\n"},
        {"part without headers", type, "--XyZ\r\nx\r\n--XyZ--\r\n"},
    };
    for (const auto &b : bad)
        EXPECT_FALSE(parseMultipart(b.type, b.body)) << b.why;
}

TEST(FakeServer, HandsAWebSocketUpgradeToAWebSocketServer)
{
    FakeClock clock;
    FakeServer server(clock);
    QWebSocketServer sockets(QStringLiteral("fake"), QWebSocketServer::NonSecureMode);
    // `sockets` never listens on a port of its own; it gets connections only from here and does
    // the handshake on them.
    server.setUpgradeHandler([&](QTcpSocket *socket) { sockets.handleConnection(socket); });
    QWebSocket *accepted = nullptr;
    QObject::connect(&sockets, &QWebSocketServer::newConnection, [&] { accepted = sockets.nextPendingConnection(); });

    QWebSocket client;
    QString received;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &m) { received = m; });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/app/key?protocol=7").arg(server.port())));
    ASSERT_TRUE(FakeServer::waitUntil([&] { return accepted && client.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_EQ(accepted->requestUrl().path(), "/app/key");
    accepted->sendTextMessage(QStringLiteral("{\"event\":\"pusher:connection_established\"}"));
    ASSERT_TRUE(FakeServer::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(server.requests().at(0).path, "/app/key");
    delete accepted;
}

TEST(FakeServer, PacedBodiesFollowTheClockAndCutsCloseAfterTheirBytes)
{
    FakeClock clock;
    FakeServer server(clock);
    // Four bytes come at once, eight are there after 100 ms and all ten after 200 ms.
    server.on("GET", "/paced", Reply::file("0123456789").paced(4, 100ms));
    server.on("GET", "/cut", Reply::file("0123456789").cutAfterBytes(3));
    server.on("GET", "/both", Reply::file("0123456789").paced(2, 1s).cutAfterBytes(5));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(FakeServer::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(get("/paced"));
    QByteArray got;
    // Matches the whole body, since the text must follow directly on the end of the head. `got`
    // keeps growing from call to call, so each call names everything received so far. `limit` is
    // real time, not the clock's.
    auto bodyIs = [&](const QByteArray &want, std::chrono::milliseconds limit = 2s) {
        return FakeServer::waitUntil([&] {
            got += socket.readAll();
            return got.endsWith("\r\n\r\n" + want);
        }, limit);
    };
    ASSERT_TRUE(bodyIs("0123"));
    EXPECT_TRUE(got.contains("Content-Length: 10"));
    clock.advance(99ms);
    EXPECT_FALSE(bodyIs("01234567", 50ms));
    clock.advance(1ms);
    EXPECT_TRUE(bodyIs("01234567"));
    clock.advance(100ms);
    EXPECT_TRUE(bodyIs("0123456789"));

    const QByteArray cut = exchange(server, get("/cut"));
    // The head still promises 10 bytes while 3 come, so exchange() returns because the connection
    // closed.
    EXPECT_TRUE(cut.endsWith("\r\n\r\n012")) << cut.toStdString();
    EXPECT_TRUE(cut.contains("Content-Length: 10"));

    QTcpSocket paced;
    paced.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(FakeServer::waitUntil([&] { return paced.state() == QAbstractSocket::ConnectedState; }));
    paced.write(get("/both"));
    QByteArray both;
    // The rounds wait for "01", "0123" and "01234": the third step would bring six bytes, but the
    // cut stops it at five.
    for (int i = 0; i < 3; ++i) {
        FakeServer::waitUntil([&] {
            both += paced.readAll();
            return both.endsWith("\r\n\r\n" + QByteArray("01234").left(std::min(5, 2 * (i + 1))));
        }, 2s);
        clock.advance(1s);
    }
    EXPECT_TRUE(FakeServer::waitUntil([&] { return paced.state() == QAbstractSocket::UnconnectedState; }));
    // Bytes can still lie in the socket's buffer after it has disconnected.
    both += paced.readAll();
    EXPECT_TRUE(both.endsWith("\r\n\r\n01234")) << both.toStdString();
}
