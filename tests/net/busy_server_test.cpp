// The transport against a server at work: nginx in front of a server that answers after seconds, on
// connections kept from quick calls before. Its system answers at the TCP level all along, so
// nothing is taken for a lost network: every call waits out its own bound and is asked once.
#include "fake_server.h"
#include "fake_tile_server.h"
#include "map/tile_store.h"
#include "net/transport.h"
#include "nginx_server.h"
#include "transport_call.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace corvane;
using namespace std::chrono_literals;
using Protocol = fakes::NginxServer::Protocol;

namespace {

constexpr int kBusyScreen = 24;

struct BusyServer : ::testing::Test {
    void SetUp() override
    {
        // "/busy/<anything>/<ms>" answers after that many milliseconds, with what it was sent.
        upstream.on("*", QStringLiteral("/busy/*"), [](const fakes::RecordedRequest &r) {
            const int ms = r.path.section(u'/', -1).toInt();
            return fakes::Reply::json(Json{{"path", r.path.toStdString()}, {"bytes", r.body.size()}}).after(Millis(ms));
        });
        // "/tiles/<z>/<x>/<y>.png" after 9 s, as a tile server that draws on demand.
        upstream.on("GET", QStringLiteral("/tiles/*"), [](const fakes::RecordedRequest &r) {
            static const QRegularExpression tile(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png$"));
            const auto m = tile.match(r.path);
            return fakes::Reply::raw(test::FakeTileServer::tilePng(m.captured(1).toInt(), m.captured(2).toInt(),
                                                                   m.captured(3).toInt()),
                                     "image/png")
                .after(9s);
        });
        ASSERT_TRUE(upstream.isListening());
        server.proxyTo(upstream.port());
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        net::HttpTransport::setInstance(&transport);
        transport.trustAlso(server.certificatePath());
    }
    void TearDown() override { net::HttpTransport::setInstance(nullptr); }

    QUrl base(Protocol protocol) const { return protocol == Protocol::Http2 ? server.url() : server.http1Url(); }
    static QUrl at(QUrl url, const QString &path)
    {
        url.setPath(path);
        return url;
    }

    std::shared_ptr<test::TransportCall> send(QByteArray method, QUrl url, QByteArray body = {}, Millis timeout = 30s)
    {
        return test::sendThrough(transport, std::move(method), std::move(url), std::move(body), timeout);
    }

    // Keeps `count` connections open to the port of `protocol`: as many quick calls at once, each
    // held long enough for the others to need connections of their own.
    void warm(Protocol protocol, int count)
    {
        const qsizetype logged = server.requestCount();
        std::vector<std::shared_ptr<test::TransportCall>> calls;
        for (int i = 0; i < count; ++i)
            calls.push_back(send("GET", at(base(protocol), QStringLiteral("/up/busy/warm/%1/300").arg(i))));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
            return std::all_of(calls.begin(), calls.end(), [](const auto &c) { return c->done; });
        }));
        for (const auto &c : calls)
            ASSERT_TRUE(c->answer) << c->error->message().toStdString();
        // The server logs a request once its answer went: the next ones are counted apart from these.
        ASSERT_TRUE(server.waitForRequests(logged + count));
    }

    fakes::FakeServer upstream{Clock::instance()};
    fakes::NginxServer server;
    net::HttpTransport transport;
};

} // namespace

// Reads and calls with a body, to a server that answers after 9, 12 and 20 s, each on a kept
// connection over HTTP/2 and over HTTP/1.1: answered at the server's time, and the server asked once.
TEST_F(BusyServer, ACallIsAnsweredAtTheServersTimeAndAskedOnce)
{
    struct Case {
        Protocol protocol;
        bool body;
        int ms;
        std::shared_ptr<test::TransportCall> outcome;
        QString path;
    };
    std::vector<Case> cases;
    for (const Protocol protocol : {Protocol::Http2, Protocol::Http1}) {
        for (const bool body : {false, true}) {
            for (const int ms : {9'000, 12'000, 20'000})
                cases.push_back({protocol, body, ms, nullptr, {}});
        }
    }
    // One kept connection over HTTP/2, which carries all; over HTTP/1.1 one for each call.
    warm(Protocol::Http2, 1);
    warm(Protocol::Http1, 6);
    const qsizetype mark = server.requestCount();
    const int asked = int(upstream.requests().size());
    const QByteArray json = "{\"message\":\"" + QByteArray(1000, 'm') + "\"}";
    for (Case &c : cases) {
        c.path = QStringLiteral("/busy/%1/%2/%3")
                     .arg(QLatin1String(c.protocol == Protocol::Http2 ? "h2" : "h1"), QLatin1String(c.body ? "body" : "read"))
                     .arg(c.ms);
        c.outcome = c.body ? send("POST", at(base(c.protocol), QStringLiteral("/up") + c.path), json)
                           : send("GET", at(base(c.protocol), QStringLiteral("/up") + c.path));
    }
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
        return std::all_of(cases.begin(), cases.end(), [](const Case &c) { return c.outcome->done; });
    }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(c.outcome->answer) << c.outcome->error->message().toStdString();
        EXPECT_EQ(c.outcome->answer->status, 200);
        EXPECT_GE(c.outcome->ms, c.ms - 50);
        EXPECT_LT(c.outcome->ms, c.ms + 1'000);
        EXPECT_EQ(upstream.count(c.body ? "POST" : "GET", c.path), 1);
    }
    EXPECT_EQ(int(upstream.requests().size()) - asked, int(cases.size()));
    // Each on a connection kept from the quick calls.
    ASSERT_TRUE(server.waitForRequests(mark + qsizetype(cases.size())));
    for (const auto &r : server.requests(mark))
        EXPECT_GE(r.onConnection, 2) << r.method.toStdString() << ' ' << r.target.toStdString() << " on a new connection";
    EXPECT_EQ(server.connections(mark).opened, 0);
}

// A screen of tiles from a tile server that takes 9 s, over HTTP/2 on a kept connection: whole at the
// server's time, each tile asked once.
TEST_F(BusyServer, AScreenOfTilesFromASlowTileServerComesAtItsTime)
{
    warm(Protocol::Http2, 1);
    map::TileStore store;
    map::TileSourceConfig config;
    config.urlTemplate = server.url().toString() + QStringLiteral("/up/tiles/{z}/{x}/{y}.png");
    store.setConfig(config);
    QSignalSpy ready(&store, &map::TileStore::tileReady);
    std::vector<map::TileId> tiles;
    for (int i = 0; i < kBusyScreen; ++i)
        tiles.push_back({5, i % 8, i / 8});
    const qsizetype mark = server.requestCount();
    QElapsedTimer since;
    since.start();
    store.want(tiles);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return ready.count() == kBusyScreen; }, 30s));
    EXPECT_LT(since.elapsed(), 10'000);
    for (const map::TileId &t : tiles)
        EXPECT_EQ(upstream.count("GET", QStringLiteral("/tiles/%1/%2/%3.png").arg(t.z).arg(t.x).arg(t.y)), 1);
    ASSERT_TRUE(server.waitForRequests(mark + kBusyScreen));
    const auto seen = server.connections(mark);
    EXPECT_EQ(seen.requests, kBusyScreen);
    EXPECT_EQ(seen.opened, 0) << "not on the kept connection";
}
