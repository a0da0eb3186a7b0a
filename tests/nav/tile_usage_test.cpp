/*
 * Checks how loaded map tiles are counted and reported in batches. The providers' responded
 * signals raise two counters, and flush takes a batch from them and hands it to the report
 * function given to startWith; a failed report puts the batch back. The first tests emit the
 * signals by hand and record the batches, the network tests load tiles from a fake server, and the
 * last ones send the report through a real session. Time comes from the sandbox clock, so timers
 * and delays advance when a test says so.
 */
#include "nav/tile_usage.h"

#include "api/session_test_kit.h"
#include "fake_tile_server.h"
#include "map/tile_store.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace corvane;
using namespace corvane::nav;
using namespace std::chrono_literals;

namespace {

// Emits the signal a provider sends on an answer, so large counts need no network.
void countBase(TileUsage &usage, int n)
{
    for (int i = 0; i < n; ++i)
        emit usage.baseProvider()->responded(200);
}

void countTraffic(TileUsage &usage, int n)
{
    for (int i = 0; i < n; ++i)
        emit usage.trafficProvider()->responded(200);
}

// A report that records its batches; each call waits `delay` on the clock and then fails when told to.
struct ReportLog {
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    Millis delay{0};
    bool fail = false;

    TileUsage::Report report()
    {
        // The closure keeps a pointer to this log, so the log must still exist whenever a report
        // is made.
        return [this](std::int64_t tiles, std::int64_t traffic) -> QCoro::Task<void> {
            calls.emplace_back(tiles, traffic);
            // Copied before the wait, so each call fails or succeeds by the setting at its start,
            // even if a test changes it meanwhile.
            const bool failing = fail;
            // With no delay the call ends without suspending, which lets a test cover a report
            // that fails while flush is still on the stack.
            if (delay.count() > 0)
                co_await Clock::instance().sleep(delay);
            if (failing)
                throw std::runtime_error("server down");
        };
    }
};

// Members are built in this order and destroyed in reverse, so the sandbox with its clock is in
// place before the counter and outlives it.
struct TileUsageTest : ::testing::Test {
    test::Sandbox sandbox;
    TileUsage usage;
    ReportLog log;
};

using Batch = std::pair<std::int64_t, std::int64_t>;

} // namespace

TEST_F(TileUsageTest, LargeCountsGoInBatchesOfAtMost200000)
{
    usage.startWith(log.report());
    countBase(usage, 250000);
    countTraffic(usage, 10);
    test::run(usage.flush());
    // The limit holds for a single batch: 200000 of 250000 go out and 50000 wait for the next
    // flush. The 10 traffic tiles fit into the first batch entirely.
    EXPECT_EQ(usage.tiles(), 50000);
    EXPECT_EQ(usage.trafficTiles(), 0);
    test::run(usage.flush());
    test::run(usage.flush()); // nothing left: no call
    EXPECT_EQ(log.calls, (std::vector<Batch>{{200000, 10}, {50000, 0}}));
    EXPECT_EQ(usage.tiles(), 0);
    EXPECT_FALSE(usage.sending());
}

TEST_F(TileUsageTest, FlushWithoutReportKeepsTheCounts)
{
    countBase(usage, 3);
    // No startWith came before, so there is nobody to take a batch, and the counts must stay for
    // later.
    test::run(usage.flush());
    EXPECT_EQ(usage.tiles(), 3);
}

TEST_F(TileUsageTest, AFlushDuringAReportDoesNothingAndLaterTilesGoNext)
{
    log.delay = 1s;
    usage.startWith(log.report());
    countBase(usage, 5);
    // Runs as far as the report's one-second wait. The batch of 5 has already left the counter, so
    // tiles arriving now belong to the next one.
    auto first = usage.flush();
    EXPECT_TRUE(usage.sending());
    countBase(usage, 2);
    countTraffic(usage, 1);
    // Returns at once while a report is under way; otherwise the same period could be sent in two
    // overlapping calls.
    test::run(usage.flush());
    EXPECT_EQ(log.calls.size(), 1u);
    sandbox.clock.advance(1s);
    EXPECT_FALSE(usage.sending());
    // Success removes the 5 that were sent and leaves the 2 that came during the report.
    EXPECT_EQ(usage.tiles(), 2);
    log.delay = 0ms;
    test::run(usage.flush());
    EXPECT_EQ(log.calls, (std::vector<Batch>{{5, 0}, {2, 1}}));
}

// A report that fails at once or after a while gives its batch back, next to what came meanwhile.
TEST_F(TileUsageTest, AFailedReportGivesTheBatchBack)
{
    // The two delays cover both ways to fail: within the flush call itself, and after it has
    // suspended.
    for (const Millis delay : {0ms, 2000ms}) {
        SCOPED_TRACE(delay.count());
        TileUsage counter;
        ReportLog failing;
        failing.fail = true;
        failing.delay = delay;
        counter.startWith(failing.report());
        countBase(counter, 250001);
        countTraffic(counter, 4);
        auto flushing = counter.flush();
        countBase(counter, 3);
        sandbox.clock.advance(delay);
        EXPECT_FALSE(counter.sending());
        // Of 250001 tiles, 200000 were taken and 50001 stayed. Three more arrived, and the failed
        // batch was added back instead of overwriting them: 50001 + 3 + 200000 = 250004.
        EXPECT_EQ(counter.tiles(), 250004);
        EXPECT_EQ(counter.trafficTiles(), 4);
        ASSERT_EQ(failing.calls.size(), 1u);
        EXPECT_EQ(failing.calls[0], (Batch{200000, 4}));
    }
}

TEST_F(TileUsageTest, ReportsEvery300Seconds)
{
    usage.startWith(log.report());
    usage.startWith(log.report()); // a second start keeps the one timer
    countBase(usage, 1);
    // One second short of the period, so an early first report would show here.
    sandbox.clock.advance(299s);
    EXPECT_TRUE(log.calls.empty());
    sandbox.clock.advance(1s);
    countTraffic(usage, 2);
    // The second tick comes at 600 s. A second timer from the repeated start would not show as a
    // call with an empty batch, as those are not sent.
    sandbox.clock.advance(300s);
    EXPECT_EQ(log.calls, (std::vector<Batch>{{1, 0}, {0, 2}}));
}

namespace {

struct TileUsageNetworkTest : ::testing::Test {
    // A fatal failure in SetUp keeps the test body from running without a server.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Loads one tile through the provider, letting the clock run so that retries happen.
    bool load(map::TileProvider &provider)
    {
        map::TileRequest request;
        request.tile = {4, 8, 5};
        request.url = QUrl(server.urlTemplate().replace("{z}", "4").replace("{x}", "8").replace("{y}", "5"));
        auto out = test::start(provider.load(request));
        // The answer comes over a real socket while retry pauses run on the fake clock, so each
        // round of waiting also moves that clock by 250 ms. Without this a retry would never fall
        // due.
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] {
            sandbox.clock.advance(250ms);
            return out->done;
        }));
        // The outer optional tells whether the task gave a result, the inner one whether that
        // result holds a tile.
        return out->value && out->value->has_value();
    }

    test::Sandbox sandbox;
    test::FakeTileServer server;
    TileUsage usage;
};

} // namespace

TEST_F(TileUsageNetworkTest, OnlyAnAnswerWith200Counts)
{
    struct Case {
        const char *name;
        int failStatus;
        int failCount;
        bool loaded;
        int requests;
        std::int64_t counted;
    };
    // Retries after a 503 cost requests but not counts: one 503 means two requests and one counted
    // tile. Four attempts are the maximum, and exactly four failures are queued, so none is left
    // over for the next case. A 404 is not retried.
    const Case cases[] = {
        {"plain", 0, 0, true, 1, 1},
        {"retried after a 503", 503, 1, true, 2, 1},
        {"every attempt fails", 503, 4, false, 4, 0},
        {"not found", 404, 1, false, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TileUsage counter;
        // The server keeps counting across the cases, so each case compares with the number before
        // it.
        const int before = server.tileRequests();
        if (c.failCount > 0)
            server.failNext(c.failStatus, c.failCount);
        EXPECT_EQ(load(*counter.baseProvider()), c.loaded);
        EXPECT_EQ(server.tileRequests() - before, c.requests);
        EXPECT_EQ(counter.tiles(), c.counted);
        EXPECT_EQ(counter.trafficTiles(), 0);
    }
    TileUsage counter;
    EXPECT_TRUE(load(*counter.trafficProvider()));
    EXPECT_EQ(counter.trafficTiles(), 1);
    EXPECT_EQ(counter.tiles(), 0);
}

TEST_F(TileUsageNetworkTest, ATileFromTheCacheDoesNotCount)
{
    map::TileStore store;
    map::TileSourceConfig config;
    config.urlTemplate = server.urlTemplate();
    // The store loads through this provider, so its network answers reach the counter under test.
    config.provider = usage.baseProvider();
    store.setConfig(config);
    // Set up before the request, so that the signal cannot be missed.
    QSignalSpy idle(&store, &map::TileStore::idle);
    store.want({{3, 2, 1}});
    ASSERT_TRUE(idle.wait(60000));
    EXPECT_EQ(usage.tiles(), 1);
    store.want({{3, 2, 1}});
    // The tile is already held, so nothing is loading right after the call, and neither the server
    // nor the counter sees a second request.
    EXPECT_EQ(store.loading(), 0);
    EXPECT_EQ(server.tileRequests(), 1);
    EXPECT_EQ(usage.tiles(), 1);
}

namespace {
struct TileUsageSessionTest : test::SessionFixture {
    TileUsage usage;
    void SetUp() override
    {
        // The closure looks up the session when a report is made, not here, so this may run before
        // startReady().
        usage.startWith([this](std::int64_t tiles, std::int64_t traffic) {
            return session->reportMapUsage(tiles, traffic);
        });
    }
};
} // namespace

TEST_F(TileUsageSessionTest, ReportsThroughTheSession)
{
    startReady();
    server.on("POST", "/v1/me/map-usage", fakes::Reply::empty());
    countBase(usage, 200003);
    countTraffic(usage, 10);
    test::run(usage.flush());
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/me/map-usage")), R"({"tiles":200000,"traffic_tiles":10})");
    // The 3 tiles above the batch limit of 200000 stay for the next report.
    EXPECT_EQ(usage.tiles(), 3);
    EXPECT_EQ(usage.trafficTiles(), 0);
}

TEST_F(TileUsageSessionTest, ALockedSessionOrAServerErrorKeepsTheCounts)
{
    startReady();
    server.on("POST", "/v1/me/map-usage", fakes::Reply::json(Json{{"message", "down"}}, 500));
    countBase(usage, 7);
    test::run(usage.flush());
    EXPECT_EQ(usage.tiles(), 7);
    session->lock();
    // Forgets the failed request, so the count below covers just what was sent after locking: no
    // request at all, with the 7 tiles kept.
    server.clearRequests();
    test::run(usage.flush());
    EXPECT_EQ(usage.tiles(), 7);
    EXPECT_EQ(server.count("POST", "/v1/me/map-usage"), 0);
}
