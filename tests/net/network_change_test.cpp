// The transport when the network changes under it, as the system sees it: in a network namespace of
// the test's own, nginx behind the project's relay on a mobile network's round trip, and packet rules
// that make the client's connections to the relay lose every packet both ways (a handover: new
// connections pass) or lose everything for a while (a tunnel: the systems' retransmissions back off).
#include "fake_server.h"
#include "fake_tile_server.h"
#include "map/tile_store.h"
#include "net/transport.h"
#include "net_namespace.h"
#include "nginx_server.h"
#include "transport_call.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace corvane;
using namespace std::chrono_literals;
using Protocol = fakes::NginxServer::Protocol;
using fakes::NetNamespace;

namespace {

constexpr int kRttMs = 50;
constexpr int kScreen = 24;

struct NetworkChange : ::testing::Test {
    void SetUp() override
    {
        if (!NetNamespace::entered())
            GTEST_SKIP() << "no network namespace of the test's own: " << NetNamespace::why().toStdString();
        // "/busy/<anything>/<ms>" answers after that many milliseconds.
        upstream.on("*", QStringLiteral("/busy/*"), [](const fakes::RecordedRequest &r) {
            return fakes::Reply::json(Json{{"bytes", r.body.size()}}).after(Millis(r.path.section(u'/', -1).toInt()));
        });
        ASSERT_TRUE(upstream.isListening());
        server.proxyTo(upstream.port());
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        net::HttpTransport::setInstance(&transport);
        transport.trustAlso(server.certificatePath());
        for (int i = 0; i < 2 * kScreen; ++i)
            ASSERT_TRUE(server.addFile(QStringLiteral("tiles/5/%1/%2.png").arg(i % 8).arg(i / 8), test::FakeTileServer::tilePng(5, i % 8, i / 8)));
        ASSERT_TRUE(server.addFile(QStringLiteral("me.json"), R"({"id":1})"));
    }
    void TearDown() override
    {
        net::HttpTransport::setInstance(nullptr);
        if (NetNamespace::entered()) {
            EXPECT_TRUE(NetNamespace::clear()) << NetNamespace::why().toStdString();
        }
    }

    // A relay in front of the port of `protocol`: the client's connections are those to its port.
    fakes::SlowLink *link(Protocol protocol, int rttMs = kRttMs)
    {
        const QUrl url = server.startSlowLink(rttMs, protocol);
        EXPECT_FALSE(url.isEmpty()) << server.errorString().toStdString();
        return url.isEmpty() ? nullptr : server.slowLink(url);
    }

    static std::vector<map::TileId> screen(int n)
    {
        std::vector<map::TileId> tiles;
        for (int i = kScreen * n; i < kScreen * (n + 1); ++i)
            tiles.push_back({5, i % 8, i / 8});
        return tiles;
    }

    // Sends one request through the transport; the outcome fills in as it comes.
    std::shared_ptr<test::TransportCall> send(QByteArray method, QUrl url, QByteArray body = {}, Millis timeout = 30s)
    {
        return test::sendThrough(transport, std::move(method), std::move(url), std::move(body), timeout);
    }

    static QUrl at(const QUrl &base, const QString &path)
    {
        QUrl url = base;
        url.setPath(path);
        return url;
    }

    int logged(const QByteArray &method, const QByteArray &target, qsizetype from = 0) const
    {
        int n = 0;
        for (const auto &r : server.requests(from))
            n += r.method == method && r.target == target;
        return n;
    }

    fakes::FakeServer upstream{Clock::instance()};
    fakes::NginxServer server;
    net::HttpTransport transport;
};

} // namespace

// After a handover a screen of tiles asked for at once comes on new connections within seconds of the
// change, over HTTP/2 (every tile on the one dead connection) and over HTTP/1.1 (six dead ones, the
// rest of the screen waiting for them).
TEST_F(NetworkChange, AfterAHandoverAScreenOfTilesComesOnNewConnections)
{
    for (const Protocol protocol : {Protocol::Http2, Protocol::Http1}) {
        SCOPED_TRACE(protocol == Protocol::Http2 ? "HTTP/2" : "HTTP/1.1");
        fakes::SlowLink *relay = link(protocol);
        ASSERT_TRUE(relay);
        transport.dropConnections();
        map::TileStore store;
        map::TileSourceConfig config;
        config.urlTemplate = relay->url().toString() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
        store.setConfig(config);
        QSignalSpy ready(&store, &map::TileStore::tileReady);
        QSignalSpy lost(&transport, &net::HttpTransport::connectionsLost);
        store.want(screen(0));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return ready.count() == kScreen; }, 30s));

        ASSERT_TRUE(NetNamespace::handover(relay->port())) << NetNamespace::why().toStdString();
        QElapsedTimer since;
        since.start();
        const qsizetype mark = server.requestCount();
        store.want(screen(1));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return ready.count() == 2 * kScreen; }, 60s));
        EXPECT_LT(since.elapsed(), 12'000);
        EXPECT_GE(lost.count(), 1);
        EXPECT_EQ(lost.value(0).value(0).toString(), QStringLiteral("https://127.0.0.1:%1").arg(relay->port()));
        ASSERT_TRUE(server.waitForRequests(mark + kScreen));
        EXPECT_EQ(server.requestCount() - mark, kScreen) << "a tile asked twice";
        EXPECT_GE(server.connections(mark).opened, 1);
    }
}

// After a handover a read sent into the dead kept connection goes again on a new one; so does a call
// with a body, whose bytes the server's system never acknowledged: each reaches the server once. A
// body that the server's system took whole before the path died may have been done: it fails, and is
// never sent again.
TEST_F(NetworkChange, AfterAHandoverWhatNeverReachedTheServerGoesAgainAndNothingTwice)
{
    fakes::SlowLink *relay = link(Protocol::Http2);
    ASSERT_TRUE(relay);
    QSignalSpy lost(&transport, &net::HttpTransport::connectionsLost);
    auto warm = send("GET", at(relay->url(), QStringLiteral("/me.json")));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return warm->done; }, 30s));
    ASSERT_TRUE(warm->answer);

    // A read and a body, both into the dead connection.
    ASSERT_TRUE(NetNamespace::handover(relay->port())) << NetNamespace::why().toStdString();
    QElapsedTimer since;
    since.start();
    qsizetype mark = server.requestCount();
    auto read = send("GET", at(relay->url(), QStringLiteral("/me.json")));
    auto post = send("POST", at(relay->url(), QStringLiteral("/sink")), QByteArray(10'000, 'm'));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return read->done && post->done; }, 60s));
    EXPECT_LT(since.elapsed(), 12'000);
    ASSERT_TRUE(read->answer) << read->error->message().toStdString();
    EXPECT_EQ(read->answer->body, R"({"id":1})");
    ASSERT_TRUE(post->answer) << post->error->message().toStdString();
    EXPECT_EQ(post->answer->status, 204);
    EXPECT_EQ(lost.count(), 1);
    ASSERT_TRUE(server.waitForRequests(mark + 2));
    EXPECT_EQ(logged("POST", "/sink", mark), 1);
    EXPECT_EQ(logged("GET", "/me.json", mark), 1);

    // A body the server has, its answer to come: the path dies meanwhile.
    const int asked = upstream.count("POST", QStringLiteral("/busy/message/3000"));
    auto taken = send("POST", at(relay->url(), QStringLiteral("/up/busy/message/3000")), R"({"body":"на път"})");
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return upstream.count("POST", QStringLiteral("/busy/message/3000")) > asked; }));
    ASSERT_TRUE(NetNamespace::handover(relay->port())) << NetNamespace::why().toStdString();
    since.restart();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return taken->done; }, 60s));
    EXPECT_LT(since.elapsed(), 12'000);
    ASSERT_TRUE(taken->error) << "the call was taken as answered";
    EXPECT_EQ(taken->error->reason(), net::HttpError::Reason::NoConnection);
    EXPECT_EQ(lost.count(), 2);
    // Nothing went again: a later call is answered, and the server had the body once.
    auto after = send("GET", at(relay->url(), QStringLiteral("/me.json")));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return after->done; }, 30s));
    ASSERT_TRUE(after->answer);
    EXPECT_EQ(upstream.count("POST", QStringLiteral("/busy/message/3000")), asked + 1);
}

// A live connection on a slow link is never taken for lost, however long its answer or its upload.
TEST_F(NetworkChange, ALiveConnectionOnASlowLinkIsNotCut)
{
    constexpr qint64 kMiB = 1024 * 1024;
    QByteArray large(8 * kMiB, Qt::Uninitialized);
    for (qint64 i = 0; i < large.size(); ++i)
        large[i] = char(i * 31 + i / 4096);
    ASSERT_TRUE(server.addFile(QStringLiteral("large.bin"), large));
    for (const Protocol protocol : {Protocol::Http2, Protocol::Http1}) {
        SCOPED_TRACE(protocol == Protocol::Http2 ? "HTTP/2" : "HTTP/1.1");
        fakes::SlowLink *relay = link(protocol, 150);
        ASSERT_TRUE(relay);
        QSignalSpy lost(&transport, &net::HttpTransport::connectionsLost);
        auto warm = send("GET", at(relay->url(), QStringLiteral("/me.json")));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return warm->done; }, 30s));
        auto download = send("GET", at(relay->url(), QStringLiteral("/large.bin")), {}, 120s);
        auto upload = send("POST", at(relay->url(), QStringLiteral("/sink")), QByteArray(5 * kMiB, 'u'), 120s);
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return download->done && upload->done; }, 150s));
        ASSERT_TRUE(download->answer) << download->error->message().toStdString();
        EXPECT_TRUE(download->answer->body == large);
        ASSERT_TRUE(upload->answer) << upload->error->message().toStdString();
        EXPECT_EQ(upload->answer->status, 204);
        EXPECT_EQ(lost.count(), 0);
    }
}

// After a tunnel a screen asked for as it began comes within seconds of its end: no request waits
// for a connection attempt whose retransmission backed off for as long as the tunnel lasted.
class AfterATunnel : public NetworkChange, public ::testing::WithParamInterface<int> {};

TEST_P(AfterATunnel, AScreenComesWithinSecondsOfItsEnd)
{
    fakes::SlowLink *relay = link(Protocol::Http2);
    ASSERT_TRUE(relay);
    map::TileStore store;
    map::TileSourceConfig config;
    config.urlTemplate = relay->url().toString() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    store.setConfig(config);
    QSignalSpy ready(&store, &map::TileStore::tileReady);
    store.want(screen(0));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return ready.count() == kScreen; }, 30s));

    const auto length = std::chrono::seconds(GetParam());
    ASSERT_TRUE(NetNamespace::tunnel(relay->port(), length)) << NetNamespace::why().toStdString();
    store.want(screen(1));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([] { return NetNamespace::tunnelOver(); }, length + 10s));
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return ready.count() == 2 * kScreen; }, 60s));
    EXPECT_LT(since.elapsed(), 3'000);
}

INSTANTIATE_TEST_SUITE_P(Seconds, AfterATunnel, ::testing::Values(30, 38));
