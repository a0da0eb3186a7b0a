// The transport when the network changes under it, against nginx behind the project's relay: a
// handover (every connection open goes silent for good, new ones pass) and a tunnel (nothing passes
// for a while, then each connection comes back at its backed-off retransmission).
#include "fake_server.h"
#include "fake_tile_server.h"
#include "map/tile_store.h"
#include "net/transport.h"
#include "nginx_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace corvane;
using namespace std::chrono_literals;
using Protocol = fakes::NginxServer::Protocol;

namespace {

constexpr int kRttMs = 50;
constexpr int kScreen = 24;

struct Outcome {
    std::optional<net::HttpAnswer> answer;
    std::optional<net::HttpError> error;
    bool done = false;
};

struct NetworkChange : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        net::HttpTransport::setInstance(&transport);
        transport.trustAlso(server.certificatePath());
        for (int i = 0; i < 2 * kScreen; ++i)
            ASSERT_TRUE(server.addFile(QStringLiteral("tiles/5/%1/%2.png").arg(i % 8).arg(i / 8), test::FakeTileServer::tilePng(5, i % 8, i / 8)));
        ASSERT_TRUE(server.addFile(QStringLiteral("me.json"), R"({"id":1})"));
    }
    void TearDown() override { net::HttpTransport::setInstance(nullptr); }

    // A relay in front of the port of `protocol`, steered by the test.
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
    std::shared_ptr<Outcome> send(QByteArray method, QUrl url, QByteArray body = {}, Millis timeout = 30s)
    {
        auto outcome = std::make_shared<Outcome>();
        auto run = [](net::HttpTransport *transport, std::shared_ptr<Outcome> out, net::HttpRequest request,
                      net::Limits limits) -> QCoro::Task<void> {
            net::Watch watch;
            const QString label = QString::fromLatin1(request.method) + u' ' + request.url.path();
            try {
                out->answer = co_await transport->fetch(Clock::instance(), std::move(request), limits, watch, label);
            } catch (const net::HttpError &e) {
                out->error = e;
            }
            out->done = true;
        };
        net::Limits limits;
        limits.timeout = timeout;
        limits.maxBody = 16 * 1024 * 1024;
        run(&transport, outcome, net::HttpRequest{method, url, {}, std::move(body), {}}, limits);
        return outcome;
    }

    static QUrl at(const QUrl &base, const QString &path)
    {
        QUrl url = base;
        url.setPath(path);
        return url;
    }

    fakes::NginxServer server;
    net::HttpTransport transport;
};

} // namespace

// After a handover a screen of tiles asked for at once comes on new connections within seconds,
// over HTTP/2 (where a time-out ends only its stream and the dead connection took every retry) and
// over HTTP/1.1 (where each kept connection waited out the tile's bound).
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

        ASSERT_TRUE(relay->handover());
        QElapsedTimer since;
        since.start();
        const qsizetype mark = server.requestCount();
        store.want(screen(1));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return ready.count() == 2 * kScreen; }, 60s));
        EXPECT_LT(since.elapsed(), 12'000);
        EXPECT_GE(lost.count(), 1);
        EXPECT_EQ(lost.value(0).value(0).toString(), QStringLiteral("https://127.0.0.1:%1").arg(relay->port()));
        ASSERT_TRUE(server.waitForRequests(mark + kScreen));
        EXPECT_GE(server.connections(mark).opened, 1);
    }
}

// After a handover a read goes again on a new connection, and a call with a body fails rather than go
// twice: the server sees it at most once.
TEST_F(NetworkChange, AfterAHandoverAReadGoesAgainAndABodyFails)
{
    fakes::SlowLink *relay = link(Protocol::Http2);
    ASSERT_TRUE(relay);
    QSignalSpy lost(&transport, &net::HttpTransport::connectionsLost);
    auto warm = send("GET", at(relay->url(), QStringLiteral("/me.json")));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return warm->done; }, 30s));
    ASSERT_TRUE(warm->answer);

    ASSERT_TRUE(relay->handover());
    QElapsedTimer since;
    since.start();
    auto read = send("GET", at(relay->url(), QStringLiteral("/me.json")));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return read->done; }, 60s));
    EXPECT_LT(since.elapsed(), 12'000);
    ASSERT_TRUE(read->answer) << read->error->message().toStdString();
    EXPECT_EQ(read->answer->status, 200);
    EXPECT_EQ(read->answer->body, R"({"id":1})");
    EXPECT_EQ(lost.count(), 1);

    // The read's new connection is the kept one now; it goes silent in turn.
    ASSERT_TRUE(relay->handover());
    since.restart();
    const qsizetype mark = server.requestCount();
    auto post = send("POST", at(relay->url(), QStringLiteral("/sink")), QByteArray(10'000, 'm'));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return post->done; }, 60s));
    EXPECT_LT(since.elapsed(), 12'000);
    ASSERT_TRUE(post->error) << "the call was taken as sent";
    EXPECT_EQ(post->error->reason(), net::HttpError::Reason::NoConnection);
    EXPECT_EQ(lost.count(), 2);
    // Nothing went again: a later call is the only one the server logs after the mark.
    auto after = send("GET", at(relay->url(), QStringLiteral("/me.json")));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return after->done; }, 30s));
    ASSERT_TRUE(after->answer);
    ASSERT_TRUE(server.waitForRequests(mark + 1));
    int posts = 0;
    for (const auto &r : server.requests(mark))
        posts += r.method == "POST";
    EXPECT_LE(posts, 1);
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
// for a kept connection's retransmission, backed off for as long as the tunnel lasted.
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
    ASSERT_TRUE(relay->tunnel(length));
    store.want(screen(1));
    ASSERT_TRUE(relay->waitForTunnelEnd(length + 10s));
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return ready.count() == 2 * kScreen; }, 60s));
    EXPECT_LT(since.elapsed(), 3'000);
}

INSTANTIATE_TEST_SUITE_P(Seconds, AfterATunnel, ::testing::Values(30, 38));
