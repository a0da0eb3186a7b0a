#include "nginx_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>

#include <memory>
#include <vector>

using namespace corvane::fakes;

namespace {

struct NginxServerTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(server.start()) << server.errorString().toStdString(); }

    // A request that trusts the server's throwaway certificate, as a test's client is told to.
    QNetworkRequest request(const QUrl &base, const QString &path, bool http2 = true) const
    {
        QUrl url = base;
        url.setPath(path);
        QNetworkRequest r(url);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(server.certificatePath());
        r.setSslConfiguration(tls);
        r.setAttribute(QNetworkRequest::Http2AllowedAttribute, http2);
        return r;
    }

    // Sends every request at once and waits for all the answers.
    static std::vector<std::unique_ptr<QNetworkReply>> fetchAll(QNetworkAccessManager &client,
                                                                const std::vector<QNetworkRequest> &requests)
    {
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        for (const QNetworkRequest &r : requests)
            replies.emplace_back(client.get(r));
        for (auto &reply : replies) {
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            if (!reply->isFinished()) {
                EXPECT_TRUE(finished.wait(30'000)) << reply->url().toString().toStdString();
            }
        }
        return replies;
    }

    NginxServer server;
};

} // namespace

// The log tells how a client's requests reached the server: on how many connections, which of them
// new, in which protocol, each request after its answer.
TEST_F(NginxServerTest, CountsTheConnectionsAndProtocolsOfAClient)
{
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(server.addFile(QStringLiteral("tiles/%1.png").arg(i), QByteArray(20'000 + i, char('a' + i))));
    struct Case {
        const char *name;
        bool http2;
        QByteArray protocol;
        int minConnections, maxConnections;
    };
    // Qt's client asks one host on at most 6 connections of HTTP/1.1, or on one of HTTP/2.
    const Case cases[] = {{"HTTP/2", true, "HTTP/2.0", 1, 1}, {"HTTP/1.1", false, "HTTP/1.1", 2, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QNetworkAccessManager client;
        std::vector<QNetworkRequest> requests;
        for (int i = 0; i < 24; ++i)
            requests.push_back(request(server.url(), QStringLiteral("/tiles/%1.png").arg(i), c.http2));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const qsizetype mark = server.requestCount();
            const auto replies = fetchAll(client, requests);
            for (int i = 0; i < 24; ++i) {
                ASSERT_EQ(replies[i]->error(), QNetworkReply::NoError) << replies[i]->errorString().toStdString();
                EXPECT_EQ(replies[i]->readAll(), QByteArray(20'000 + i, char('a' + i)));
            }
            ASSERT_TRUE(server.waitForRequests(mark + 24));
            const std::vector<NginxRequest> logged = server.requests(mark);
            ASSERT_EQ(logged.size(), 24u);
            EXPECT_EQ(logged[0].method, "GET");
            EXPECT_TRUE(logged[0].target.startsWith("/tiles/"));
            EXPECT_EQ(logged[0].status, 200);
            const NginxConnections seen = server.connections(mark);
            EXPECT_EQ(seen.requests, 24);
            EXPECT_GE(seen.connections, c.minConnections);
            EXPECT_LE(seen.connections, c.maxConnections);
            EXPECT_EQ(seen.protocols, QByteArrayList{c.protocol});
            // The second round finds the connections of the first kept.
            EXPECT_EQ(seen.opened, round == 0 ? seen.connections : 0);
        }
    }
}

// Ranges of static files, an answer longer than any client takes (a sparse file), and the relay with
// its round trip in front; a client that does not trust the certificate is refused.
TEST_F(NginxServerTest, ServesRangesLongFilesAndTheSlowLink)
{
    QByteArray file(300'000, Qt::Uninitialized);
    for (int i = 0; i < file.size(); ++i)
        file[i] = char(i * 7 + i / 256);
    ASSERT_TRUE(server.addFile(QStringLiteral("maps/de.pmtiles"), file));
    constexpr qint64 kLong = 4LL << 30;
    ASSERT_TRUE(server.addSparseFile(QStringLiteral("endless.bin"), kLong));
    constexpr int kRttMs = 100;
    const QUrl slow = server.startSlowLink(kRttMs);
    ASSERT_FALSE(slow.isEmpty()) << server.errorString().toStdString();

    QNetworkAccessManager client;
    for (const QUrl &base : {server.url(), slow}) {
        SCOPED_TRACE(base.toString().toStdString());
        const qsizetype mark = server.requestCount();
        QNetworkRequest range = request(base, QStringLiteral("/maps/de.pmtiles"));
        range.setRawHeader("Range", "bytes=100000-165535");
        QNetworkRequest endless = request(base, QStringLiteral("/endless.bin"));
        QElapsedTimer timer;
        timer.start();
        const auto replies = fetchAll(client, {range});
        ASSERT_EQ(replies[0]->error(), QNetworkReply::NoError) << replies[0]->errorString().toStdString();
        EXPECT_EQ(replies[0]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        EXPECT_EQ(replies[0]->readAll(), file.mid(100'000, 65'536));
        // A new connection through the relay: its handshake, the TLS one and the request's round trip.
        if (base == slow) {
            EXPECT_GE(timer.elapsed(), 5 * kRttMs / 2);
        }

        std::unique_ptr<QNetworkReply> reply(client.get(endless));
        QSignalSpy some(reply.get(), &QNetworkReply::readyRead);
        ASSERT_TRUE(some.wait(30'000));
        EXPECT_EQ(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), kLong);
        EXPECT_EQ(reply->read(1000), QByteArray(1000, '\0'));
        reply->abort();
        ASSERT_TRUE(server.waitForRequests(mark + 2));
        const NginxConnections seen = server.connections(mark);
        EXPECT_EQ(seen.connections, 1);
        EXPECT_EQ(seen.protocols, QByteArrayList{"HTTP/2.0"});
        EXPECT_LT(server.requests(mark)[1].bodyBytes, kLong);
    }

    // Without the certificate the TLS handshake fails.
    QNetworkAccessManager stranger;
    const auto refused = fetchAll(stranger, {QNetworkRequest(server.url().resolved(QUrl(QStringLiteral("/maps/de.pmtiles"))))});
    EXPECT_EQ(refused[0]->error(), QNetworkReply::SslHandshakeFailedError);
}

// The relay's steering, in front of each of the server's ports. After a handover the kept connection
// stays silent while a new client is answered at once. In a tunnel nothing passes; after it a connection
// that was asking comes back with TCP's backed-off retransmission, an idle kept one at once. Each port
// answers in its own protocol, and the sink answers a 1 MiB upload once it has read it whole.
TEST_F(NginxServerTest, SteersTheSlowLink)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(server.addFile(QStringLiteral("hello.txt"), "hello"));
    constexpr int kRttMs = 50;
    struct Case {
        const char *name;
        NginxServer::Protocol port;
        QByteArray protocol;
    };
    // The client offers HTTP/2 on both ports.
    const Case cases[] = {{"HTTP/2 port", NginxServer::Protocol::Http2, "HTTP/2.0"},
                          {"HTTP/1.1 port", NginxServer::Protocol::Http1, "HTTP/1.1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = server.startSlowLink(kRttMs, c.port);
        ASSERT_FALSE(url.isEmpty()) << server.errorString().toStdString();
        SlowLink *link = server.slowLink(url);
        ASSERT_NE(link, nullptr);
        const auto finishes = [](QNetworkReply *reply, int ms) {
            QSignalSpy finished(reply, &QNetworkReply::finished);
            return reply->isFinished() || finished.wait(ms);
        };

        // A GET and an upload to the sink on one connection, kept.
        const qsizetype mark = server.requestCount();
        QNetworkAccessManager kept;
        EXPECT_EQ(fetchAll(kept, {request(url, QStringLiteral("/hello.txt"))})[0]->readAll(), "hello");
        constexpr qint64 kUpload = 1 << 20;
        QNetworkRequest upload = request(url, QStringLiteral("/sink"));
        upload.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        std::unique_ptr<QNetworkReply> sunk(kept.post(upload, QByteArray(kUpload, 'u')));
        ASSERT_TRUE(finishes(sunk.get(), 30'000));
        ASSERT_EQ(sunk->error(), QNetworkReply::NoError) << sunk->errorString().toStdString();
        EXPECT_EQ(sunk->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        ASSERT_TRUE(server.waitForRequests(mark + 2));
        const std::vector<NginxRequest> logged = server.requests(mark);
        EXPECT_EQ(logged[1].method, "POST");
        EXPECT_EQ(logged[1].target, "/sink");
        EXPECT_EQ(logged[1].status, 204);
        EXPECT_GE(logged[1].requestBytes, kUpload);
        const NginxConnections seen = server.connections(mark);
        EXPECT_EQ(seen.connections, 1);
        EXPECT_EQ(seen.protocols, QByteArrayList{c.protocol});

        // A handover: the kept connection hears nothing more, a new client is answered at once.
        ASSERT_TRUE(link->handover()) << link->errorString().toStdString();
        std::unique_ptr<QNetworkReply> lost(kept.get(request(url, QStringLiteral("/hello.txt"))));
        QNetworkAccessManager fresh;
        QElapsedTimer timer;
        timer.start();
        const auto answered = fetchAll(fresh, {request(url, QStringLiteral("/hello.txt"))});
        EXPECT_EQ(answered[0]->readAll(), "hello");
        EXPECT_LT(timer.elapsed(), 20 * kRttMs);
        EXPECT_FALSE(finishes(lost.get(), 2000));

        // A tunnel of 3 s: a new client's request is held through it. Its connection was first tried
        // right at the start, so its retransmissions fall at 0.25, 0.75, 1.75 and 3.75 s (0.2 s above
        // the round trip, doubled each time): it comes back about 0.75 s after the end.
        ASSERT_TRUE(link->tunnel(3s)) << link->errorString().toStdString();
        QNetworkAccessManager during;
        std::unique_ptr<QNetworkReply> held(during.get(request(url, QStringLiteral("/hello.txt"))));
        ASSERT_TRUE(link->waitForTunnelEnd(10s)) << link->errorString().toStdString();
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        EXPECT_FALSE(held->isFinished());
        // The fresh client's connection had nothing to send in the tunnel: it is back at once.
        EXPECT_EQ(fetchAll(fresh, {request(url, QStringLiteral("/hello.txt"))})[0]->readAll(), "hello");
        EXPECT_LT(sinceEnd.elapsed(), 400);
        ASSERT_TRUE(finishes(held.get(), 5000));
        EXPECT_EQ(held->readAll(), "hello");
        EXPECT_GE(sinceEnd.elapsed(), 500);
        EXPECT_FALSE(lost->isFinished());
    }
}
