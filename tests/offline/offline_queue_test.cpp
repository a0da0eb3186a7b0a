/*
 * Drives the download queue of an offline map store against a fake server, fake clock and, where
 * needed, a fake network check, and observes it through request counts, queue state, stored
 * preferences and files on disk. A test first sets the server's replies, then calls download() and
 * waits until the store is no longer busy before it reads results. Retries and network checks hang
 * on the clock, so a test reaches them by advancing it to one millisecond before the due time and
 * then onto it. Request counts taken earlier serve as baselines for what a later step added.
 */
#include "store_fixture.h"

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::test;
using namespace std::chrono_literals;
using fakes::Reply;

namespace {
// Compared word for word with the status that a file with wrong contents leaves, so rewording that
// message fails the test.
const QString kBroken = QStringLiteral("Файлът на картата е развален – тегли се пак.");
const QString kDe = QStringLiteral("de");
} // namespace

class DownloadQueue : public StoreFixture {
protected:
    // Advances to just before `delay` and checks that nothing was asked, then to it and waits for the next request.
    void expectRetryAfter(Millis delay, int mapRequestsBefore)
    {
        // For a delay of 5 s the clock moves 4999 ms here and 1 ms below, which pins the retry to
        // the exact millisecond.
        sandbox.clock.advance(delay - 1ms);
        // Lets work that is already due run before the count is read, so that a retry set too
        // early can show up.
        QCoreApplication::processEvents();
        EXPECT_EQ(mapRequests(), mapRequestsBefore) << "retried before " << delay.count() << " ms";
        sandbox.clock.advance(1ms);
        EXPECT_TRUE(waitUntil([&] { return mapRequests() == mapRequestsBefore + 1; })) << "no retry at " << delay.count() << " ms";
        // The attempt has to end before the caller reads failures() or measures the next delay,
        // which starts from that failure.
        EXPECT_TRUE(waitUntil([&] { return !store->busy(); }));
    }

    int manifestRequests() const { return server.count("GET", QStringLiteral("/offline-maps/manifest.json")); }
    NetKind net = NetKind::free;
    int netChecks = 0;
    // Call this before download(), so that the first check already goes to the fake. The lambda
    // reads net each time it runs, so assigning net later changes what the next check finds, even
    // during a transfer. It holds this and is valid only while the fixture lives.
    void useFakeNetwork()
    {
        Network::setCheck([this]() -> QCoro::Task<NetKind> {
            ++netChecks;
            co_return net;
        });
    }
};

TEST_F(DownloadQueue, FailuresWaitFiveFifteenThirtySixtyOneTwentyThenThreeHundredSeconds)
{
    publish(mapFile(1));
    server.on("GET", "/offline-maps/de.pmtiles", Reply::json(Json{{"message", "busy"}}, 503));
    store->download(kDe);
    ASSERT_TRUE(waitUntil([&] { return mapRequests() == 1 && !store->busy(); }));
    // Entry i is the delay after failure i + 1. The second 300 shows that the delay stops growing.
    const int expected[] = {5, 15, 30, 60, 120, 300, 300};
    // Each failure costs one map request, so i + 1 is both the failure count and the number of
    // requests so far. With i = 2, three requests have failed and the fourth must come after 30 s.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(store->failures(kDe), i + 1);
        EXPECT_EQ(OfflineMaps::after(i + 1), Millis(expected[i] * 1000));
        expectRetryAfter(Millis(expected[i] * 1000), i + 1);
    }
    // Outside the table the ends apply: no failure gives the first delay, and a large count gives
    // the last.
    EXPECT_EQ(OfflineMaps::after(0), 5s);
    EXPECT_EQ(OfflineMaps::after(40), 300s);
}

TEST_F(DownloadQueue, ABrokenFileFailsTwiceThenRefreshesTheManifest)
{
    const QByteArray good = mapFile(2);
    publish(good);
    // The body has the published length but other bytes, so the size alone cannot expose it.
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(QByteArray(good.size(), 'x')));
    store->download(kDe);
    ASSERT_TRUE(waitUntil([&] { return mapRequests() == 1 && !store->busy(); }));
    EXPECT_EQ(store->failures(kDe), 1);
    EXPECT_EQ(store->downloads().value(kDe).status, kBroken);
    // The rejected part file must be gone, or the next attempt could resume from bad bytes.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("de-20250301.part"))));
    expectRetryAfter(5s, 1);
    EXPECT_EQ(store->failures(kDe), 2);
    // Taken after the second failure, so that only a manifest request caused by the third one is
    // counted.
    const int manifests = manifestRequests();
    expectRetryAfter(15s, 2);
    // The third broken file in a row: a fresh manifest, then the delay of a third failure.
    ASSERT_TRUE(waitUntil([&] { return manifestRequests() == manifests + 1 && !store->busy(); }));
    // Fetching the manifest does not reset the count, which is why the next delay is 30 s and not
    // 5 s.
    EXPECT_EQ(store->failures(kDe), 3);
    EXPECT_EQ(store->downloads().value(kDe).status, kBroken);
    expectRetryAfter(30s, 3);
    EXPECT_FALSE(store->installedMap(kDe));
}

TEST_F(DownloadQueue, WaitsForWifiUnlessTheCountryMayUseMobileData)
{
    useFakeNetwork();
    const QByteArray file = mapFile(3);
    publish(file);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    net = NetKind::metered;
    store->download(kDe);
    ASSERT_TRUE(waitUntil([&] { return !store->busy(); }));
    EXPECT_EQ(store->waitReason(), DownloadWait::wifi);
    EXPECT_EQ(mapRequests(), 0);
    EXPECT_EQ(store->downloads().value(kDe).total, file.size()); // shown as waiting
    // Baseline for the 20 s interval: 1 ms before it no check may have run, and on it exactly one
    // more.
    const int checks = netChecks;
    sandbox.clock.advance(20s - 1ms);
    EXPECT_EQ(netChecks, checks);
    sandbox.clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !store->busy(); }));
    EXPECT_EQ(netChecks, checks + 1);
    EXPECT_EQ(store->waitReason(), DownloadWait::wifi);

    store->download(kDe); // mobile false keeps what was allowed and allows nothing new
    ASSERT_TRUE(waitUntil([&] { return !store->busy(); }));
    EXPECT_FALSE(store->mobileAllowed(kDe));
    // The network is still metered here, so this permission alone lets the waiting download start,
    // without advancing the clock.
    store->allowMobile();
    EXPECT_TRUE(store->mobileAllowed(kDe));
    // The permission is stored along with the queue. The text is compared exactly, so key order
    // and spacing count.
    EXPECT_EQ(sandbox.prefs->getString(OfflineMaps::kQueueKey), QStringLiteral(R"({"q":["de"],"m":["de"]})"));
    ASSERT_TRUE(waitUntil([&] { return store->installedMap(kDe) && !store->busy(); }));
    EXPECT_FALSE(store->waitReason());
    EXPECT_FALSE(store->mobileAllowed(kDe)); // left with the queue
}

TEST_F(DownloadQueue, WifiOnlyOffOrNoNetwork)
{
    useFakeNetwork();
    const QByteArray file = mapFile(4);
    publish(file);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    net = NetKind::none;
    // Permission for mobile data does not help without a network: the reason is network, not wifi,
    // and no map request goes out.
    store->download(kDe, true);
    ASSERT_TRUE(waitUntil([&] { return !store->busy(); }));
    EXPECT_EQ(store->waitReason(), DownloadWait::network);
    sandbox.clock.advance(20s);
    ASSERT_TRUE(waitUntil([&] { return !store->busy(); }));
    EXPECT_EQ(store->waitReason(), DownloadWait::network);
    EXPECT_EQ(mapRequests(), 0);

    net = NetKind::metered;
    store->cancel(kDe);
    EXPECT_FALSE(store->waitReason());
    // Queued again without the mobile flag, the country waits for wifi, so cancel() has also
    // dropped the permission given earlier.
    store->download(kDe);
    ASSERT_TRUE(waitUntil([&] { return !store->busy(); }));
    EXPECT_EQ(store->waitReason(), DownloadWait::wifi);
    run(store->setWifiOnly(false)); // applies at once
    ASSERT_TRUE(waitUntil([&] { return store->installedMap(kDe) && !store->busy(); }));
    EXPECT_EQ(sandbox.prefs->getBool(OfflineMaps::kWifiOnlyKey), false);
}

TEST_F(DownloadQueue, ATransferThatFindsTheNetworkMeteredStopsAndWaits)
{
    useFakeNetwork();
    const QByteArray file = mapFile(5, 30);
    publish(file);
    // The first request is sent 4096 bytes per second, leaving time to change the network midway;
    // later requests get the plain reply.
    server.once("GET", "/offline-maps/de.pmtiles", Reply::file(file).paced(4096, 1s));
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    store->download(kDe);
    ASSERT_TRUE(waitUntil([&] { return store->downloads().value(kDe).received == 4096; }));
    net = NetKind::metered;
    // Each second releases another block: 8192 bytes are expected at i = 2, 12288 at i = 3. The
    // loop ends early once the store stops, and the bound keeps it finite if it does not.
    for (int i = 2; i <= 7 && store->busy(); ++i) {
        sandbox.clock.advance(1s);
        waitUntil([&] { return !store->busy() || store->downloads().value(kDe).received == 4096 * i; });
    }
    ASSERT_TRUE(waitUntil([&] { return !store->busy(); }));
    EXPECT_EQ(store->waitReason(), DownloadWait::wifi);
    const qint64 kept = QFileInfo(path(QStringLiteral("de-20250301.part"))).size();
    // More than the first block but less than the whole file: the transfer was stopped midway and
    // its bytes were kept for the resume.
    EXPECT_GT(kept, 4096);
    EXPECT_LT(kept, file.size());

    net = NetKind::free;
    sandbox.clock.advance(20s);
    ASSERT_TRUE(waitUntil([&] { return store->installedMap(kDe) && !store->busy(); }));
    // Offsets in a Range header start at zero, so the kept size is the first missing byte. With
    // 12288 bytes kept, the request asks for "bytes=12288-".
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/offline-maps/de.pmtiles")).back().header("Range"),
              "bytes=" + QByteArray::number(kept) + '-');
    // Comparing the whole content shows that the kept and resumed parts join without a gap or
    // overlap.
    EXPECT_EQ(readAll(path(QStringLiteral("de-20250301.pmtiles"))), file);
}

TEST_F(DownloadQueue, CountriesTheServerNoLongerHasLeaveTheQueue)
{
    const QByteArray file = mapFile(6);
    publish(file);
    // The manifest still lists this country, so its absence shows only when the file is requested.
    // The other country below is dropped on the manifest alone.
    server.on("GET", "/offline-maps/de.pmtiles", Reply::json(Json{{"message", "gone"}}, 404));
    store->download(QStringLiteral("pl")); // not in the manifest
    store->download(kDe);
    ASSERT_TRUE(waitUntil([&] { return store->queue().isEmpty() && !store->busy(); }));
    EXPECT_EQ(mapRequests(), 1);
    // A 404 is final, unlike the 503 above: the country leaves the queue and no retry is
    // scheduled.
    EXPECT_FALSE(store->retryPending());
    EXPECT_EQ(sandbox.prefs->getString(OfflineMaps::kQueueKey), QStringLiteral(R"({"q":[],"m":[]})"));
}

TEST_F(DownloadQueue, WithoutAManifestTheQueueWaitsThirtySeconds)
{
    server.on("GET", "/offline-maps/manifest.json", Reply::json(Json{{"message", "x"}}, 500));
    store->useServer(server.url());
    // The request made by useServer() must finish first, so that the second one can be put down to
    // the queue.
    ASSERT_TRUE(waitUntil([&] { return manifestRequests() == 1 && !store->listLoading(); }));
    store->download(kDe);
    ASSERT_TRUE(waitUntil([&] { return manifestRequests() == 2 && !store->busy(); }));
    sandbox.clock.advance(30s - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(manifestRequests(), 2);
    sandbox.clock.advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return manifestRequests() == 3; }));
    EXPECT_TRUE(waitUntil([&] { return !store->busy(); }));
}

TEST_F(DownloadQueue, TheQueueAndInstalledMapsSurviveARestart)
{
    const QByteArray file = mapFile(7);
    publish(file);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    store->download(kDe);
    ASSERT_TRUE(waitUntil([&] { return store->installedMap(kDe) && !store->busy(); }));
    // The stalled reply keeps this country unfinished, so it is still queued when the store is
    // replaced.
    server.on("GET", "/offline-maps/at.pmtiles", Reply::stall());
    serveManifest(Json::array({country(kDe, file, QStringLiteral("20250301")), country(QStringLiteral("at"), file, QStringLiteral("20250301"))}));
    run(store->refresh());
    store->download(QStringLiteral("at"), true);
    store = makeStore();
    run(store->load());
    EXPECT_EQ(store->queue(), QStringList({"at"}));
    EXPECT_TRUE(store->mobileAllowed(QStringLiteral("at")));
    ASSERT_TRUE(store->installedMap(kDe));
    // Only the installed map has a layer; the queued country adds none, though both are in the
    // country list.
    EXPECT_EQ(store->layers().size(), 1u);
    EXPECT_TRUE(store->hasMaps());
    EXPECT_EQ(store->countries().size(), 2u);
}

TEST_F(DownloadQueue, RemovingACountryDeletesItsFilesAndRecord)
{
    const QByteArray file = mapFile(8);
    publish(file);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    store->download(kDe);
    ASSERT_TRUE(waitUntil([&] { return store->installedMap(kDe) && !store->busy(); }));
    run(store->remove(kDe));
    EXPECT_FALSE(store->installedMap(kDe));
    EXPECT_FALSE(store->hasMaps());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("de-20250301.pmtiles"))));
    // The record list is stored as an empty array, so a later start finds no entry for the deleted
    // file.
    EXPECT_EQ(sandbox.prefs->getString(OfflineMaps::kInstalledKey), QStringLiteral("[]"));
}

TEST_F(DownloadQueue, AMapWhoseFileCannotBeOpenedGetsNoLayerAndTheOthersStillOpen)
{
    auto broken = installedRecord(QStringLiteral("at"), QStringLiteral("20250101"));
    auto good = installedRecord(kDe, QStringLiteral("20250101"));
    QDir().mkpath(broken.path); // a folder where the file should be: it exists but cannot be read
    QDir().mkpath(mapsDir);
    QFile f(good.path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(mapFile(9));
    f.close();
    // The unreadable map comes first, so the good one gets its layer only if loading goes on after
    // a failure.
    Json list = Json::array({broken.toJson(), good.toJson()});
    sandbox.prefs->setString(OfflineMaps::kInstalledKey, json::toQString(list));
    run(store->load());
    // The map that cannot be opened keeps its record and lacks only a layer.
    EXPECT_EQ(store->installed().size(), 2);
    ASSERT_EQ(store->layers().size(), 1u);
    EXPECT_EQ(store->layers().front()->base().path(), good.path);
}

TEST_F(DownloadQueue, AFullDownloadOfAnOlderBuildIsFollowedByOnePatchRun)
{
    const QByteArray file = mapFile(10);
    Json de = country(kDe, file, QStringLiteral("20250301"));
    // The full file is build 20250301 while the state is 20250303, so two chained updates remain
    // after the download: 0301 to 0302 and 0302 to 0303.
    de["state"] = "20250303";
    de["updates"] = Json::array({Json{{"from", "20250301"}, {"to", "20250302"}, {"file", "de-0302.patch"}, {"size", 10}},
                                 Json{{"from", "20250302"}, {"to", "20250303"}, {"file", "de-0303.patch"}, {"size", 10}}});
    serveManifest(Json::array({de}));
    store->useServer(server.url());
    ASSERT_TRUE(waitUntil([&] { return !store->countries().empty(); }));
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    std::vector<std::size_t> runs;
    // Stands in for the patch run and notes the length of each chain it is given.
    store->patchRun = [&runs](QString, std::vector<MapUpdate> chain) -> QCoro::Task<FetchResult> {
        runs.push_back(chain.size());
        co_return FetchResult::done; // leaves the country still outdated
    };
    store->download(kDe);
    ASSERT_TRUE(waitUntil([&] { return store->queue().isEmpty() && !store->busy(); }));
    // One entry of 2 means a single run received both updates. A store that kept going while the
    // country is outdated would add more entries.
    EXPECT_EQ(runs, std::vector<std::size_t>({2}));
    EXPECT_EQ(mapRequests(), 1);
    // The fake run changed nothing, so the update is still on offer although the queue is empty.
    EXPECT_TRUE(store->hasUpdate(kDe));
}
