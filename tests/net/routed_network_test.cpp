// The cab behind a router with a radio's queue (fakes/routed_network.h): servers started in the server's
// namespace are reached by their address, a queue on the router holds a small answer for about its
// depth behind a bulk transfer or another device's upload while every byte still arrives, cleared it
// holds nothing, and the fixture leaves nothing behind for the next one.
#include "fake_realtime_service.h"
#include "fake_server.h"
#include "net/transport.h"
#include "nginx_server.h"
#include "routed_network.h"
#include "transport_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QWebSocket>

#include <optional>
#include <tuple>

#include <unistd.h>

using namespace corvane;
using namespace std::chrono_literals;
using fakes::FakeServer;
using fakes::RoutedNetwork;
using Way = RoutedNetwork::Way;

namespace {

// A kept connection from the cab to the server that asks for "/ping" (a 204, a small packet each way)
// and times the answer.
struct Pinger {
    explicit Pinger(const FakeServer &server)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { read += socket.readAll(); });
        const QUrl url(server.url());
        socket.connectToHost(url.host(), quint16(url.port()));
    }

    // How long the answer took; nullopt when none came within `limit`.
    std::optional<std::chrono::milliseconds> ping(std::chrono::milliseconds limit)
    {
        read.clear();
        QElapsedTimer since;
        since.start();
        socket.write("GET /ping HTTP/1.1\r\nHost: server\r\n\r\n");
        if (!FakeServer::waitUntil([&] { return read.endsWith("\r\n\r\n"); }, limit)
            || !read.startsWith("HTTP/1.1 204"))
            return std::nullopt;
        return std::chrono::milliseconds(since.elapsed());
    }

    QTcpSocket socket;
    QByteArray read;
};

// Bytes no two stretches of which are alike at the same place, so that a byte lost or moved shows.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// The namespaces under the process's descriptors: "net:[4026532281]" each.
int namespaceDescriptors()
{
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char link[64] = {};
        if (readlink(qPrintable(QStringLiteral("/proc/self/fd/") + fd), link, sizeof link - 1) > 0)
            count += QByteArray(link).startsWith("net:[");
    }
    return count;
}

struct RoutedNetworkTest : ::testing::Test {
    void SetUp() override
    {
        if (const QString why = RoutedNetwork::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        net.emplace();
        ASSERT_TRUE(net->isUp()) << net->why().toStdString();
        server.on("GET", QStringLiteral("/ping"), fakes::Reply::empty());
        server.on("POST", QStringLiteral("/upload"), fakes::Reply::empty());
        ASSERT_TRUE(net->inServer([&] { return server.listenOn(RoutedNetwork::serverAddress()); }));
    }

    // Made first, ended last: the servers' sockets go before their namespace.
    std::optional<RoutedNetwork> net;
    FakeServer server;
};

} // namespace

// A FakeServer, its realtime service and nginx (TLS, HTTP/2, with the FakeServer behind it) started in
// the server's namespace listen on its address, and the cab reaches each through the router.
TEST_F(RoutedNetworkTest, TheCabReachesServersInTheServersNamespaceByTheirAddress)
{
    const QString address = RoutedNetwork::serverAddress().toString();
    server.on("GET", QStringLiteral("/hello"), fakes::Reply::raw("from the server", "text/plain"));
    EXPECT_EQ(server.url(), QStringLiteral("http://%1:%2").arg(address).arg(server.port()));
    fakes::FakeRealtimeService realtime(server);
    EXPECT_EQ(realtime.url(), QStringLiteral("ws://%1:%2/app/testkey").arg(address).arg(server.port()));

    fakes::NginxServer nginx;
    nginx.listenOn(RoutedNetwork::serverAddress());
    nginx.proxyTo(RoutedNetwork::serverAddress(), server.port());
    ASSERT_TRUE(net->inServer([&] { return nginx.start(); })) << nginx.errorString().toStdString();
    ASSERT_TRUE(nginx.addFile(QStringLiteral("hello.txt"), "from nginx"));
    EXPECT_EQ(nginx.url().host(), address);
    EXPECT_EQ(nginx.http1Url().host(), address);

    net::HttpTransport transport;
    transport.trustAlso(nginx.certificatePath());
    const auto get = [&](const QUrl &base, const QString &path) {
        QUrl url = base;
        url.setPath(path);
        auto call = test::sendThrough(transport, "GET", url, {}, 20s);
        EXPECT_TRUE(FakeServer::waitUntil([&] { return call->done; }, 30s)) << url.toString().toStdString();
        return call;
    };
    for (const auto &[base, path, body] : {std::tuple{QUrl(server.url()), "/hello", "from the server"},
                                          std::tuple{nginx.url(), "/hello.txt", "from nginx"},
                                          std::tuple{nginx.url(), "/up/hello", "from the server"},
                                          std::tuple{nginx.http1Url(), "/hello.txt", "from nginx"}}) {
        SCOPED_TRACE(base.toString().toStdString() + path);
        const auto call = get(base, QString::fromLatin1(path));
        ASSERT_TRUE(call->answer) << (call->error ? call->error->message().toStdString() : "no answer");
        EXPECT_EQ(call->answer->status, 200);
        EXPECT_EQ(call->answer->body, body);
    }
    ASSERT_TRUE(nginx.waitForRequests(3));
    const auto logged = nginx.requests();
    EXPECT_EQ(logged.at(0).protocol, "HTTP/2.0");
    EXPECT_EQ(logged.at(1).protocol, "HTTP/2.0");
    EXPECT_EQ(logged.at(2).protocol, "HTTP/1.1");

    QWebSocket socket;
    QByteArray greeting;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&](const QString &text) { greeting = text.toUtf8(); });
    socket.open(QUrl(realtime.url()));
    EXPECT_TRUE(FakeServer::waitUntil([&] { return !greeting.isEmpty(); }, 10s))
        << socket.errorString().toStdString();
    EXPECT_TRUE(greeting.contains("pusher:connection_established")) << greeting.toStdString();
}

namespace {

// A way of the router's shaped, and the bulk transfer that fills its queue: an upload from the cab, or
// a download to it.
struct Shaping {
    const char *name;
    Way way;
    int rateKbit;
    std::chrono::milliseconds queue;
};

struct AQueueOnTheRouter : RoutedNetworkTest, ::testing::WithParamInterface<Shaping> {};

std::string shapingName(const ::testing::TestParamInfo<Shaping> &info) { return info.param.name; }

} // namespace

// A bulk transfer fills the router's queue of its way, and an answer sent meanwhile on a connection of
// its own waits behind the queue for about its depth; yet every byte of the transfer arrives, in order.
// With the shaping cleared the answer is back at once.
TEST_P(AQueueOnTheRouter, HoldsASmallAnswerForAboutItsDepthBehindABulkTransfer)
{
    const Shaping shaping = GetParam();
    const QByteArray bulk = pattern(4 * 1024 * 1024);
    server.on("GET", QStringLiteral("/download"), fakes::Reply::raw(bulk, "application/octet-stream"));
    Pinger pinger(server);
    const auto unshaped = pinger.ping(5s);
    ASSERT_TRUE(unshaped);
    ASSERT_TRUE(shaping.way == Way::Uplink ? net->shapeUplink(shaping.rateKbit, shaping.queue)
                                           : net->shapeDownlink(shaping.rateKbit, shaping.queue))
        << net->why().toStdString();

    QTcpSocket transfer;
    QByteArray downloaded;
    QObject::connect(&transfer, &QTcpSocket::readyRead, [&] { downloaded += transfer.readAll(); });
    QObject::connect(&transfer, &QTcpSocket::connected, [&] {
        if (shaping.way == Way::Uplink)
            transfer.write("POST /upload HTTP/1.1\r\nHost: server\r\nContent-Length: "
                           + QByteArray::number(bulk.size()) + "\r\n\r\n" + bulk);
        else
            transfer.write("GET /download HTTP/1.1\r\nHost: server\r\n\r\n");
    });
    transfer.connectToHost(RoutedNetwork::serverAddress(), server.port());

    // Three quarters full, the rest of the queue goes on filling behind the answer.
    ASSERT_TRUE(net->waitUntilQueued(shaping.way, shaping.queue * 3 / 4, shaping.queue * 3))
        << net->why().toStdString();
    const auto held = pinger.ping(shaping.queue * 2);
    ASSERT_TRUE(held) << "no answer";
    EXPECT_GE(*held, shaping.queue * 2 / 3);
    RecordProperty("held_ms", int(held->count()));

    ASSERT_TRUE(net->clearShaping()) << net->why().toStdString();
    // Within a fraction of a second mostly; but bytes lost at the tail of a full queue come back only at
    // their sender's retransmission timer, which the queue's seconds of round trip have stretched.
    const auto arrived = [&]() -> QByteArray {
        if (shaping.way == Way::Downlink)
            return downloaded.mid(downloaded.indexOf("\r\n\r\n") + 4);
        const auto uploads = server.requestsTo("POST", QStringLiteral("/upload"));
        return uploads.empty() ? QByteArray() : uploads.front().body;
    };
    ASSERT_TRUE(FakeServer::waitUntil([&] { return arrived().size() >= bulk.size(); }, 60s))
        << "bytes: " << arrived().size();
    EXPECT_TRUE(arrived() == bulk);
    const auto cleared = pinger.ping(5s);
    ASSERT_TRUE(cleared);
    EXPECT_LT(*cleared, 1s);
}

INSTANTIATE_TEST_SUITE_P(RoutedNetwork, AQueueOnTheRouter,
                         ::testing::Values(Shaping{"Uplink", Way::Uplink, 128, 12s},
                                           Shaping{"Downlink", Way::Downlink, 1000, 2s}),
                         shapingName);

// Another device's upload fills the uplink's queue as the cab's own would: the cab's answer waits
// behind it, while the test's event loop runs on. Stopped and cleared, the answer is back at once.
TEST_F(RoutedNetworkTest, AnotherDevicesUploadFillsTheSameQueue)
{
    constexpr std::chrono::milliseconds kQueue = 6s;
    Pinger pinger(server);
    ASSERT_TRUE(pinger.ping(5s));
    ASSERT_TRUE(net->shapeUplink(128, kQueue)) << net->why().toStdString();
    ASSERT_TRUE(net->startCrossTraffic()) << net->why().toStdString();
    ASSERT_TRUE(net->waitUntilQueued(Way::Uplink, kQueue * 3 / 4, kQueue * 2)) << net->why().toStdString();
    const qint64 before = net->crossTrafficBytes();
    const auto held = pinger.ping(kQueue * 3);
    ASSERT_TRUE(held) << "no answer";
    EXPECT_GE(*held, kQueue * 2 / 3);
    RecordProperty("held_ms", int(held->count()));
    // The device's bytes went on through the queue meanwhile, at its rate.
    EXPECT_GE(net->crossTrafficBytes() - before, 128 * 1000 / 8 * held->count() / 1000 / 2);

    net->stopCrossTraffic();
    ASSERT_TRUE(net->clearShaping()) << net->why().toStdString();
    const auto cleared = pinger.ping(5s);
    ASSERT_TRUE(cleared);
    EXPECT_LT(*cleared, 1s);
}

// A fixture's end takes its namespaces, links and threads with it: the cab has its loopback only, as
// before, and a second network made afterwards works as the first did.
TEST_F(RoutedNetworkTest, ASecondNetworkAfterTheFirstEndedWorks)
{
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            net.emplace();
            ASSERT_TRUE(net->isUp()) << net->why().toStdString();
            ASSERT_TRUE(net->inServer([&] { return server.listenOn(RoutedNetwork::serverAddress()); }));
        }
        EXPECT_EQ(namespaceDescriptors(), 4);
        Pinger pinger(server);
        EXPECT_TRUE(pinger.ping(5s));
        const qsizetype running = threads();
        ASSERT_TRUE(net->startCrossTraffic()) << net->why().toStdString();
        EXPECT_TRUE(FakeServer::waitUntil([&] { return net->crossTrafficBytes() > 0; }, 5s));
        EXPECT_EQ(threads(), running + 1);

        // The server's socket holds its namespace: closed first, as a test's servers end before the fixture.
        server.stopListening();
        net.reset();
        EXPECT_EQ(namespaceDescriptors(), 0);
        EXPECT_EQ(threads(), running);
        const auto interfaces = QNetworkInterface::allInterfaces();
        ASSERT_EQ(interfaces.size(), 1);
        EXPECT_TRUE(interfaces[0].flags() & QNetworkInterface::IsLoopBack);
    }
}
