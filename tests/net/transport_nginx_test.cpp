#include "fake_server.h"
#include "fake_tile_server.h"
#include "map/tile_store.h"
#include "net/transport.h"
#include "nginx_server.h"
#include "streaming_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <thread>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

struct TransportNginx : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        server.trustInThisProcess();
    }

    fakes::NginxServer server;
    test::Sandbox sandbox;
};

} // namespace

// Over HTTP/2 a screen of tiles goes at once on one connection, and the next screen on the same.
TEST_F(TransportNginx, AScreenOfTilesComesOverOneHttp2Connection)
{
    for (int i = 0; i < 48; ++i)
        ASSERT_TRUE(server.addFile(QStringLiteral("tiles/5/%1/%2.png").arg(i % 8).arg(i / 8), test::FakeTileServer::tilePng(5, i % 8, i / 8)));
    map::TileStore store;
    map::TileSourceConfig config;
    config.urlTemplate = server.url().toString() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    store.setConfig(config);
    QSignalSpy ready(&store, &map::TileStore::tileReady);
    const qsizetype mark = server.requestCount();
    for (int screen = 0; screen < 2; ++screen) {
        SCOPED_TRACE(screen);
        std::vector<map::TileId> tiles;
        for (int i = 24 * screen; i < 24 * (screen + 1); ++i)
            tiles.push_back({5, i % 8, i / 8});
        store.want(tiles);
        QSignalSpy idle(&store, &map::TileStore::idle);
        ASSERT_TRUE(idle.wait(30'000));
        ASSERT_EQ(ready.count(), 24 * (screen + 1));
    }
    ASSERT_TRUE(server.waitForRequests(mark + 48));
    const auto seen = server.connections(mark);
    EXPECT_EQ(seen.requests, 48);
    EXPECT_EQ(seen.connections, 1);
    EXPECT_EQ(seen.protocols, QByteArrayList{"HTTP/2.0"});
}

// An answer without end over HTTP/2 ends at its bound, with the transfer thread held right after the
// request went out as a loaded machine holds it: the server gets to send little more than the bound
// (the rest waits in the system's socket buffers) and the process holds no more.
TEST_F(TransportNginx, AnEndlessHttp2AnswerEndsAtItsBound)
{
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kBound = 8 * kMiB;
    ASSERT_TRUE(server.addSparseFile(QStringLiteral("endless.bin"), 4096 * kMiB));
    auto &transport = net::HttpTransport::instance();
    transport.setRequestSentHook([] { std::this_thread::sleep_for(1s); });
    const test::PeakMemory memory;
    net::Limits limits;
    limits.maxBody = kBound;
    net::Watch watch;
    QUrl url = server.url();
    url.setPath(QStringLiteral("/endless.bin"));
    std::optional<net::HttpError> error;
    bool done = false;
    auto fetch = [&]() -> QCoro::Task<void> {
        // Named: GCC 12 destroys the temporaries of a co_await's call twice.
        net::HttpRequest request{"GET", url, {}, {}, {}};
        const QString label = QStringLiteral("GET endless");
        try {
            co_await transport.fetch(sandbox.clock, std::move(request), limits, watch, label);
        } catch (const net::HttpError &e) {
            error = e;
        }
        done = true;
    };
    const qsizetype mark = server.requestCount();
    fetch();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return done; }, 60s));
    const qint64 grown = memory.grownBytes();
    transport.setRequestSentHook({});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason(), net::HttpError::Reason::TooLarge) << error->message().toStdString();
    // The server logs the request once its connection is gone.
    transport.dropConnections();
    ASSERT_TRUE(server.waitForRequests(mark + 1));
    const auto logged = server.requests(mark);
    EXPECT_EQ(logged.at(0).protocol, "HTTP/2.0");
    EXPECT_LE(logged.at(0).bodyBytes, kBound + fakes::kLoopbackBufferBytes) << "MiB sent: " << logged.at(0).bodyBytes / kMiB;
    EXPECT_LE(grown, kBound + fakes::kLoopbackBufferBytes) << "MiB held: " << grown / kMiB;
}
