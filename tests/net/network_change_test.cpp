// The transport when the network changes under it, as the system sees it: in a network namespace of
// the test's own, nginx behind the project's relay on a mobile network's round trip, and packet rules
// that make the client's connections to the relay lose every packet both ways (a handover: new
// connections pass) or lose everything for a while (a tunnel: the systems' retransmissions back off).
#include "api/realtime.h"
#include "fake_realtime_service.h"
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

    // Where a test's calls go: through a relay to nginx speaking `protocol`, or (none) straight to the
    // server of the test's own over plain HTTP/1.1; paths under `prefix` reach the latter either way.
    struct Server {
        QUrl base;
        QString prefix;
        quint16 port = 0; // whose connections a handover or a tunnel takes
    };
    // The server, with `kept` connections to it kept from calls just answered (none on failure).
    Server keptTo(std::optional<Protocol> protocol, int kept)
    {
        Server server{QUrl(upstream.url()), QString(), upstream.port()};
        if (protocol) {
            fakes::SlowLink *relay = link(*protocol);
            if (!relay)
                return {};
            server = {relay->url(), QStringLiteral("/up"), relay->port()};
        }
        transport.dropConnections();
        std::vector<std::shared_ptr<test::TransportCall>> warm;
        for (int i = 0; i < kept; ++i)
            warm.push_back(send("GET", at(server.base, server.prefix + QStringLiteral("/busy/warm/300"))));
        const bool answered = fakes::FakeServer::waitUntil([&] {
            return std::all_of(warm.begin(), warm.end(), [](const auto &c) { return c->done; });
        }, 30s) && std::all_of(warm.begin(), warm.end(), [](const auto &c) { return c->answer.has_value(); });
        return answered ? server : Server{};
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

// The system probes a connection while a call waits on it, so that a path lost under a server at
// work is still found; a kept connection with no call on it sends nothing at all, and the next call
// goes on it all the same.
TEST_F(NetworkChange, AConnectionIsProbedOnlyWhileACallWaitsOnIt)
{
    // Counted from a moment when the exchange before had settled: its last acknowledgements, which a
    // system may hold back, are not counted.
    auto packetsWithin = [](quint16 port, std::chrono::milliseconds span) -> qint64 {
        if (!NetNamespace::settle(port) || !NetNamespace::count(port))
            return -1;
        fakes::FakeServer::waitUntil([] { return false; }, span);
        const auto counted = NetNamespace::counted(port);
        return counted ? qint64(counted->packets) : -1;
    };
    for (const Protocol protocol : {Protocol::Http2, Protocol::Http1}) {
        SCOPED_TRACE(protocol == Protocol::Http2 ? "HTTP/2" : "HTTP/1.1");
        fakes::SlowLink *relay = link(protocol);
        ASSERT_TRUE(relay);
        transport.dropConnections();
        auto warm = send("GET", at(relay->url(), QStringLiteral("/me.json")));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return warm->done; }, 30s));
        ASSERT_TRUE(warm->answer);
        const int opened = transport.connectionsOpened();

        // Nothing waits: 7 s in which a probe every 2 s would have gone.
        EXPECT_EQ(packetsWithin(relay->port(), 7s), 0) << NetNamespace::why().toStdString();

        // A call the server takes 7 s over: once the server has its request, the connection is probed,
        // counted for 5 s from then, well before the answer.
        const int asked = upstream.count("GET", QStringLiteral("/busy/read/7000"));
        auto busy = send("GET", at(relay->url(), QStringLiteral("/up/busy/read/7000")));
        QElapsedTimer since;
        since.start();
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return upstream.count("GET", QStringLiteral("/busy/read/7000")) > asked; }, 5s));
        EXPECT_GE(packetsWithin(relay->port(), 5s), 4) << "no probes while the call waited";
        EXPECT_LT(since.elapsed(), 7'000) << "the answer may have been counted too";
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return busy->done; }, 30s));
        ASSERT_TRUE(busy->answer) << busy->error->message().toStdString();
        EXPECT_GE(since.elapsed(), 6'500);
        EXPECT_EQ(transport.connectionsOpened(), opened) << "the kept connection was not used";

        // Answered: quiet again.
        EXPECT_EQ(packetsWithin(relay->port(), 5s), 0) << NetNamespace::why().toStdString();
    }
}

// On a poor link (5 % of the packets lost each way, at random, on both the calls' and the realtime
// link's connections) nothing is taken for a lost network: through a quiet spell, ten calls the server
// takes 20 s over (reads and bodies at once) and another quiet spell, no connection is given up, the
// realtime link stays the one it was, and each call is answered once.
TEST_F(NetworkChange, OnALossyLinkNothingIsGivenUpAndEachCallIsAnsweredOnce)
{
    fakes::SlowLink *relay = link(Protocol::Http2);
    ASSERT_TRUE(relay);
    fakes::FakeServer company{Clock::instance()};
    fakes::FakeRealtimeService service{company};
    int pathsLost = 0;
    Realtime realtime(QStringList{"private-user.5"}, [](const QString &, const QString &, const Json &) {}, [] {},
                      service.url(),
                      Realtime::Ports{Clock::instance(), QtRealtimeSocket::factory(),
                                      [&service](QString socketId, QString channel) -> QCoro::Task<Json> {
                                          co_return service.authorisation(socketId, channel);
                                      },
                                      [&pathsLost] { ++pathsLost; }});
    realtime.connect();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
        return !service.connections().empty() && service.connections()[0].subscribed.size() == 1;
    }, 30s));
    auto warm = send("GET", at(relay->url(), QStringLiteral("/me.json")));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return warm->done; }, 30s));
    ASSERT_TRUE(warm->answer);
    QSignalSpy lost(&transport, &net::HttpTransport::connectionsLost);
    ASSERT_TRUE(NetNamespace::loss(relay->port(), 5)) << NetNamespace::why().toStdString();
    ASSERT_TRUE(NetNamespace::loss(company.port(), 5)) << NetNamespace::why().toStdString();

    fakes::FakeServer::waitUntil([] { return false; }, 30s);
    std::vector<std::shared_ptr<test::TransportCall>> calls;
    for (int i = 0; i < 10; ++i) {
        const QString path = QStringLiteral("/up/busy/%1/20000").arg(i);
        calls.push_back(i % 2 ? send("POST", at(relay->url(), path), R"({"lat":42.7})") : send("GET", at(relay->url(), path)));
    }
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
        return std::all_of(calls.begin(), calls.end(), [](const auto &c) { return c->done; });
    }, 60s));
    fakes::FakeServer::waitUntil([] { return false; }, 30s);

    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(calls[i]->answer) << calls[i]->error->message().toStdString();
        EXPECT_EQ(calls[i]->answer->status, 200);
        EXPECT_EQ(upstream.count(i % 2 ? "POST" : "GET", QStringLiteral("/busy/%1/20000").arg(i)), 1);
    }
    EXPECT_EQ(lost.count(), 0) << "a connection was given up";
    EXPECT_EQ(pathsLost, 0);
    EXPECT_EQ(service.connections().size(), 1u) << "the realtime link was made anew";
    EXPECT_TRUE(realtime.isEstablished());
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

// A body sent into a kept connection that a handover killed never reached the server: it goes again
// once on a new connection and is answered, whatever ends its connection first: the verdict on it, or
// the kept connections dropped under it before that (the realtime link found the same path lost), or
// dropped again just after it went again.
TEST_F(NetworkChange, ABodyThatNeverReachedTheServerGoesAgainWhateverDroppedItsConnection)
{
    const struct {
        const char *name;
        std::optional<Protocol> protocol; // none: plain HTTP/1.1 to the server itself
        std::chrono::milliseconds drop;   // from the send
    } cases[] = {
        {"plain HTTP/1.1, dropped 4 s in", std::nullopt, 4s},
        {"HTTP/1.1, dropped 4 s in", Protocol::Http1, 4s},
        {"HTTP/2, dropped 4 s in", Protocol::Http2, 4s},
        {"plain HTTP/1.1, dropped 11 s in", std::nullopt, 11s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [base, prefix, port] = keptTo(c.protocol, 2);
        ASSERT_TRUE(port);

        ASSERT_TRUE(NetNamespace::handover(port)) << NetNamespace::why().toStdString();
        const QString path = QStringLiteral("/busy/shift-%1/0").arg(&c - cases);
        QElapsedTimer since;
        since.start();
        auto post = send("POST", at(base, prefix + path), R"({"body":"на път"})");
        fakes::FakeServer::waitUntil([&] { return false; }, c.drop);
        transport.dropConnections();
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return post->done; }, 40s));
        ASSERT_TRUE(post->answer) << post->error->message().toStdString();
        EXPECT_EQ(post->answer->status, 200);
        // At the verdict on its connection (10 s), not the system's backstop (60 s): with room for a
        // machine whose two cores are busy, where the looks and the new connection come late.
        EXPECT_LT(post->ms, 15'000);
        // Not a second time either once the path that lost it is back.
        ASSERT_TRUE(NetNamespace::clear());
        fakes::FakeServer::waitUntil([] { return false; }, 2s);
        EXPECT_EQ(upstream.count("POST", path), 1);
    }
}

// In a tunnel of 30 s the calls wait for the path within their own bounds: a body sent 5 s in (into
// the kept connection, or beside a read on it) and a read sent with it reach the server once soon after
// the tunnel's end; a read sent as it began ends by its own bound, not before.
TEST_F(NetworkChange, InATunnelCallsWaitForThePathWithinTheirBounds)
{
    const struct {
        const char *name;
        std::optional<Protocol> protocol; // none: plain HTTP/1.1 to the server itself
        bool reads;                       // a read as the tunnel began, and one beside the body
    } cases[] = {
        {"plain HTTP/1.1, the body alone", std::nullopt, false},
        {"plain HTTP/1.1, reads beside", std::nullopt, true},
        {"HTTP/2, reads beside", Protocol::Http2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [base, prefix, port] = keptTo(c.protocol, 1);
        ASSERT_TRUE(port);

        const QString tag = QString::number(&c - cases);
        ASSERT_TRUE(NetNamespace::tunnel(port, 30s)) << NetNamespace::why().toStdString();
        fakes::FakeServer::waitUntil([] { return false; }, 300ms);
        std::shared_ptr<test::TransportCall> early, read;
        if (c.reads)
            early = send("GET", at(base, prefix + QStringLiteral("/busy/early-%1/0").arg(tag)));
        fakes::FakeServer::waitUntil([] { return false; }, 4700ms);
        auto post = send("POST", at(base, prefix + QStringLiteral("/busy/tunnel-%1/0").arg(tag)), R"({"body":"тунел"})");
        if (c.reads)
            read = send("GET", at(base, prefix + QStringLiteral("/busy/read-%1/0").arg(tag)));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
            return post->done && (!read || read->done) && (!early || early->done);
        }, 60s));
        ASSERT_TRUE(post->answer) << post->error->message().toStdString() << " at " << post->ms << " ms";
        EXPECT_EQ(post->answer->status, 200);
        EXPECT_LT(post->ms, 30'000);
        if (read) {
            ASSERT_TRUE(read->answer) << read->error->message().toStdString() << " at " << read->ms << " ms";
            EXPECT_LT(read->ms, 30'000);
        }
        if (early && early->error) {
            EXPECT_EQ(early->error->reason(), net::HttpError::Reason::TimedOut) << early->error->message().toStdString();
            EXPECT_GE(early->ms, 29'500);
        }
        ASSERT_TRUE(fakes::FakeServer::waitUntil([] { return NetNamespace::tunnelOver(); }, 1s));
        ASSERT_TRUE(NetNamespace::clear());
        fakes::FakeServer::waitUntil([] { return false; }, 2s);
        EXPECT_EQ(upstream.count("POST", QStringLiteral("/busy/tunnel-%1/0").arg(tag)), 1);
        if (read) {
            EXPECT_EQ(upstream.count("GET", QStringLiteral("/busy/read-%1/0").arg(tag)), 1);
        }
    }
}
