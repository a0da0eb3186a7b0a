#include "fake_server.h"
#include "fake_tile_server.h"
#include "streaming_server.h"
#include "map/tile_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QThreadPool>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::map;

namespace {

struct TileStoreTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(server.start()); }

    TileSourceConfig config(std::shared_ptr<DiskTileCache> disk = nullptr)
    {
        TileSourceConfig c;
        c.urlTemplate = server.urlTemplate();
        c.userAgent = "corvane-test/1.0";
        c.diskCache = std::move(disk);
        return c;
    }

    // Waits on the event loop until the store has nothing under way.
    static void settle(TileStore &store)
    {
        QSignalSpy idle(&store, &TileStore::idle);
        if (store.loading() > 0) {
            ASSERT_TRUE(idle.wait(60000));
        }
    }

    test::FakeTileServer server;
    QTemporaryDir dir;
};

} // namespace

TEST_F(TileStoreTest, LoadsWantedTilesWithTheUserAgent)
{
    TileStore store;
    store.setConfig(config());
    QSignalSpy ready(&store, &TileStore::tileReady);
    // x = 9 at zoom 3 is the copy of tile 1 east of the world: fetched as 1.
    store.want({{3, 2, 1}, {3, 9, 4}});
    settle(store);
    ASSERT_EQ(ready.count(), 2);
    EXPECT_EQ(server.tileRequests(), 2);
    EXPECT_EQ(server.requests()[0].path, "/tiles/3/2/1.png");
    EXPECT_EQ(server.requests()[1].path, "/tiles/3/1/4.png");
    EXPECT_EQ(server.requests()[0].userAgent, "corvane-test/1.0");
    const QImage *img = store.image({3, 2, 1});
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->size(), QSize(256, 256));
    EXPECT_EQ(img->pixelColor(128, 20), test::FakeTileServer::tileImage(3, 2, 1).pixelColor(128, 20));
    // Wanted again: from memory, no request.
    store.want({{3, 2, 1}});
    EXPECT_EQ(store.loading(), 0);
    EXPECT_EQ(server.tileRequests(), 2);
}

// A screen of tiles loads at once over the connections the tile server is asked to bear: at most
// six, kept from one tile to the next and from one screen to the next.
TEST_F(TileStoreTest, AScreenOfTilesComesOverAtMostSixKeptConnections)
{
    TileStore store;
    store.setConfig(config());
    QSignalSpy ready(&store, &TileStore::tileReady);
    for (int screen = 0; screen < 2; ++screen) {
        SCOPED_TRACE(screen);
        std::vector<TileId> tiles;
        for (int i = 0; i < 24; ++i)
            tiles.push_back({5, 4 * screen + i % 4, i / 4});
        store.want(tiles);
        EXPECT_EQ(store.loading(), 24) << "a screen's tiles do not go at once";
        settle(store);
        ASSERT_EQ(ready.count(), 24 * (screen + 1));
        EXPECT_LE(server.connections(), 6);
    }
    EXPECT_EQ(server.tileRequests(), 48);
}

TEST_F(TileStoreTest, DiskCacheServesASecondStoreWithoutRequests)
{
    auto disk = std::make_shared<DiskTileCache>(dir.path(), 10 << 20);
    {
        TileStore first;
        first.setConfig(config(disk));
        first.want({{5, 10, 11}});
        settle(first);
    }
    // The write runs on a worker thread.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(disk->read(server.urlTemplate() + "|5/10/11"));
    TileStore second;
    second.setConfig(config(disk));
    QSignalSpy ready(&second, &TileStore::tileReady);
    second.want({{5, 10, 11}});
    settle(second);
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(server.tileRequests(), 1);
}

TEST_F(TileStoreTest, MissingTilesAndBadTemplatesGiveNothing)
{
    test::Sandbox sandbox;
    TileStore store;
    store.setConfig(config());
    QSignalSpy ready(&store, &TileStore::tileReady);
    server.failNext(404);
    store.want({{4, 1, 1}});
    settle(store);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(server.tileRequests(), 1);
    // A failed tile is not asked again at once, only after a pause.
    store.want({{4, 1, 1}});
    EXPECT_EQ(store.loading(), 0);
    sandbox.clock.advance(TileStore::kRetryAfter);
    store.want({{4, 1, 1}});
    settle(store);
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(server.tileRequests(), 2);

    TileSourceConfig bad = config();
    bad.urlTemplate = "file:///tmp/{z}/{x}/{y}.png";
    store.setConfig(bad);
    store.want({{4, 1, 1}});
    settle(store);
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(server.tileRequests(), 2);
}

TEST_F(TileStoreTest, TransientFailureIsRetriedAndCountedOnce)
{
    test::Sandbox sandbox; // retries wait on the fake clock
    NetworkTileProvider provider(2);
    QList<int> statuses;
    QObject::connect(&provider, &NetworkTileProvider::responded, [&](int s) { statuses << s; });
    TileStore store;
    TileSourceConfig c = config();
    c.provider = &provider;
    store.setConfig(c);
    QSignalSpy ready(&store, &TileStore::tileReady);
    server.failNext(503);
    store.want({{2, 1, 1}});
    QSignalSpy answered(&provider, &NetworkTileProvider::responded);
    ASSERT_TRUE(answered.wait(60000));
    sandbox.clock.advance(Millis(250));
    settle(store);
    EXPECT_EQ(statuses, (QList<int>{503, 200}));
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(TileStoreTest, ChangingTheSourceDropsAnswersUnderWay)
{
    TileStore store;
    store.setConfig(config());
    QSignalSpy ready(&store, &TileStore::tileReady);
    QSignalSpy requested(&server, &test::FakeTileServer::requested);
    store.want({{6, 1, 2}});
    TileSourceConfig other = config();
    other.urlTemplate = server.urlTemplate().replace("/tiles/", "/tiles/../tiles/");
    store.setConfig(other);
    ASSERT_TRUE(!requested.isEmpty() || requested.wait(60000));
    QCoreApplication::processEvents();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_FALSE(store.hasImage({6, 1, 2}));
}

namespace {
QCoro::Task<void> loadInto(NetworkTileProvider *provider, TileRequest request, std::optional<bool> *gotTile)
{
    const auto data = co_await provider->load(std::move(request));
    *gotTile = data.has_value();
}
} // namespace

// A provider deleted while its server has not answered ends the load without a tile; the load
// must not wait forever on a reply that went with the provider.
TEST_F(TileStoreTest, LoadEndsWhenItsProviderGoesFirst)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QSignalSpy connected(&silent, &QTcpServer::newConnection);
    auto *provider = new NetworkTileProvider(0);
    std::optional<bool> gotTile;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/tiles/1/0/0.png").arg(silent.serverPort()));
    auto load = loadInto(provider, TileRequest{{1, 0, 0}, url, {}}, &gotTile);
    ASSERT_TRUE(connected.wait(60000));
    delete provider;
    EXPECT_EQ(gotTile, false);
}

// A tile that its server sends without end, with the event loop held as the request starts (a busy
// UI thread), does not load: the server gets to send little more than a tile's bound, the connection
// is closed and the memory held stays within that.
TEST_F(TileStoreTest, ATileWithoutEndStaysBoundedAndDoesNotLoadWhileTheLoopIsHeld)
{
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kAllowed = NetworkTileProvider::kMaxTileBytes + fakes::kLoopbackBufferBytes;
    const qint64 endless = 96 * kMiB;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png";
    const auto cases = fakes::StreamingServer::inEveryFraming(head, {}, endless);
    for (const auto &[name, answer] : cases) {
        SCOPED_TRACE(name);
        fakes::StreamingServerThread stream(answer);
        ASSERT_FALSE(stream.url().isEmpty());
        NetworkTileProvider provider(0);
        std::optional<bool> gotTile;
        const test::PeakMemory memory;
        auto load = loadInto(&provider, TileRequest{{3, 1, 2}, QUrl(stream.url() + QStringLiteral("/3/1/2.png")), "corvane-test/1.0"},
                             &gotTile);
        stream.holdCaller(kAllowed + 1);
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return gotTile.has_value(); }));
        const qint64 grown = memory.grownBytes();
        EXPECT_EQ(gotTile, false);
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return stream.streamsClosedByClient() == 1; }))
            << "the connection stays open";
        EXPECT_LE(stream.bodyBytesSent(), kAllowed) << "MiB sent: " << stream.bodyBytesSent() / kMiB;
        EXPECT_LE(grown, kAllowed) << "MiB held: " << grown / kMiB;
    }
}

// Redirects are followed on the same or a safer scheme, with the user agent, and only so far.
TEST_F(TileStoreTest, RedirectsAreFollowedOnlySoFar)
{
    struct Case {
        const char *name;
        int hops;             // redirects before the tile
        bool loads;
    };
    const Case cases[] = {
        {"one redirect", 1, true},
        {"five redirects", 5, true},
        {"six redirects", 6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeServer tiles;
        ASSERT_TRUE(tiles.isListening());
        for (int i = 0; i < c.hops; ++i)
            tiles.on("GET", QStringLiteral("/r%1.png").arg(i),
                     fakes::Reply::empty(302).withHeader("Location", QStringLiteral("r%1.png").arg(i + 1).toUtf8()));
        tiles.on("GET", QStringLiteral("/r%1.png").arg(c.hops), fakes::Reply::raw("tile", "image/png"));
        NetworkTileProvider provider(0);
        std::optional<bool> gotTile;
        auto load = loadInto(&provider, TileRequest{{3, 1, 2}, QUrl(tiles.url() + QStringLiteral("/r0.png")), "corvane-test/1.0"},
                             &gotTile);
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return gotTile.has_value(); }));
        EXPECT_EQ(*gotTile, c.loads);
        const auto &asked = tiles.requests();
        EXPECT_EQ(int(asked.size()), std::min(c.hops, 5) + 1) << "a redirect not followed is not tried again";
        for (const auto &r : asked)
            EXPECT_EQ(r.header("User-Agent"), "corvane-test/1.0");
    }
}

TEST_F(TileStoreTest, FilterRunsOnceBeforeCaching)
{
    TileStore store;
    TileSourceConfig c = config();
    c.filter = [](QImage image) {
        image.fill(Qt::magenta);
        return image;
    };
    c.filterKey = "magenta";
    store.setConfig(c);
    store.want({{1, 0, 0}});
    settle(store);
    const QImage *img = store.image({1, 0, 0});
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->pixelColor(5, 5), QColor(Qt::magenta));
}

namespace {

// A provider whose loads wait an hour on the clock.
class StallingProvider : public TileProvider {
public:
    using TileProvider::TileProvider;
    QCoro::Task<std::optional<TileData>> load(TileRequest) override
    {
        ++started;
        co_await Clock::instance().sleep(Millis(3600000));
        co_return std::nullopt;
    }
    int started = 0;
};

} // namespace

// A provider deleted with loads under way frees their places, and the layer then loads nothing
// through the network in its stead until it is given another provider.
TEST_F(TileStoreTest, DeletedProviderFreesItsLoads)
{
    test::Sandbox sandbox;
    TileStore store;
    store.setMaxConcurrent(2);
    auto *stalling = new StallingProvider;
    TileSourceConfig c = config();
    c.provider = stalling;
    store.setConfig(c);
    store.want({{3, 1, 1}, {3, 2, 1}, {3, 3, 1}});
    EXPECT_EQ(stalling->started, 2);
    EXPECT_EQ(store.loading(), 2);
    QSignalSpy idle(&store, &TileStore::idle);
    delete stalling;
    EXPECT_EQ(store.loading(), 0);
    EXPECT_EQ(idle.count(), 1);
    store.want({{3, 1, 1}, {3, 2, 1}});
    settle(store);
    EXPECT_EQ(server.tileRequests(), 0);
    EXPECT_FALSE(store.hasImage({3, 1, 1}));
    // The stalled loads ending late change nothing.
    sandbox.clock.advance(Millis(3600000));
    QCoreApplication::processEvents();
    EXPECT_EQ(store.loading(), 0);
    // A new configuration with the store's own provider loads again.
    store.setConfig(config());
    store.want({{3, 1, 1}});
    settle(store);
    EXPECT_TRUE(store.hasImage({3, 1, 1}));
}
