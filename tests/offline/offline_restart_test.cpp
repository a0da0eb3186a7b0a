/*
 * The test checks that a map download outlives the process that began it. A child process loads
 * until its part file holds 40000 bytes and is killed; a new store over the same directory and
 * preferences must then find the map in its queue and finish it.
 */
#include "store_fixture.h"

#include <QProcess>

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::test;
using namespace std::chrono_literals;
using fakes::Reply;

using Restart = StoreFixture;

TEST_F(Restart, AStoreKilledMidTransferIsFinishedByTheNextOne)
{
    const QByteArray file = mapFile(20, 60);
    serveManifest(Json::array({country(QStringLiteral("de"), file, QStringLiteral("20250301"))}));
    // The first download stops at 40000 bytes, which gives the kill a fixed point to hit; later
    // requests get the file without a pause.
    server.once("GET", "/offline-maps/de.pmtiles", Reply::file(file).paced(40000, 1h));
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    const QString part = path(QStringLiteral("de-20250301.part"));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CORVANE_DOWNLOAD_CHILD), {mapsDir, sandbox.prefs->path(), server.url(), QStringLiteral("de")});
    ASSERT_TRUE(child.waitForStarted(60000));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 40000; }));
    child.kill(); // SIGKILL: no clean-up of any kind
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(QDir(mapsDir).entryList({QStringLiteral("*.pmtiles")}, QDir::Files).isEmpty());

    Preferences prefs(sandbox.prefs->path());
    store = std::make_unique<OfflineMaps>(sandbox.clock, prefs, mapsDir, &lang);
    run(store->load());
    EXPECT_EQ(store->queue(), QStringList({"de"}));
    store->useServer(server.url());
    sandbox.clock.advance(5s); // the attempt made before the server was known waits its retry
    ASSERT_TRUE(waitUntil([&] { return store->installedMap(QStringLiteral("de")) && !store->busy(); }));
    // The last request must start at byte 40000, right behind the bytes 0 to 39999 already on
    // disk, so the kept part is not loaded again.
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/offline-maps/de.pmtiles")).back().header("Range"), "bytes=40000-");
    EXPECT_EQ(readAll(path(QStringLiteral("de-20250301.pmtiles"))), file);
    EXPECT_FALSE(QFile::exists(part));
}
