/*
 * Drives the map store's downloads against a scripted server and a clock that is advanced by hand,
 * then checks the files on disk, the preferences and the store's own state. A typical test
 * publishes a map, scripts the answers, starts a download and waits for a state before it moves
 * the clock, since time moved too early would pass before the timer it is meant for exists. Bytes
 * gather in a part file, which a later attempt resumes and which gives way to the installed file
 * after the check. Failures are injected by replacing the store's part writer or its file check.
 */
#include "store_fixture.h"

#include "net/transport.h"
#include "offline/map_error.h"

#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#endif

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::test;
using namespace std::chrono_literals;
using fakes::Reply;

namespace {

// Compared as whole text, so a change of wording in the store has to be made here too.
const QString kDropped = QStringLiteral("Връзката прекъсна – тегленето продължава само след малко.");
// The part and installed names in the fixture spell this build out, so they have to change
// together with it.
const QString kBuild = QStringLiteral("20250301");

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails instead
// of stopping the test.
QByteArray readBack(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the start before it suspends, so a test can wait until the check is under way, act, and
// only then give the verdict. The parameters are taken by value because the coroutine's frame has
// to keep them alive across the wait.
QCoro::Task<bool> awaitVerdict(Completer<bool> verdict, std::shared_ptr<int> started)
{
    ++*started;
    co_return co_await verdict;
}

// A disk that takes `room` bytes and then fails, part of a write included.
class FullDisk final : public PartWriter {
public:
    FullDisk(std::unique_ptr<PartWriter> inner, qint64 room)
        : m_inner(std::move(inner))
        , m_room(room)
    {
    }
    void write(const QByteArray &bytes) override
    {
        // A write that fits exactly still succeeds; the failure comes with the next byte.
        if (bytes.size() <= m_room) {
            m_inner->write(bytes);
            m_room -= bytes.size();
            return;
        }
        // With 20000 bytes of room and a write of 30000, the first 20000 reach the file before the
        // throw, as on a disk that fills up in the middle of a write.
        m_inner->write(bytes.left(m_room));
        m_room = 0;
        throw MapError(MapError::Reason::noSpace, QStringLiteral("write failed: No space left on device"));
    }
    void finish() override { m_inner->finish(); }

private:
    std::unique_ptr<PartWriter> m_inner;
    // Room left for this writer alone. A writer opened for another attempt starts with the full
    // amount again.
    qint64 m_room;
};

// Counts every byte written to part files.
class CountingWriter final : public PartWriter {
public:
    CountingWriter(std::unique_ptr<PartWriter> inner, std::shared_ptr<qint64> count)
        : m_inner(std::move(inner))
        , m_count(std::move(count))
    {
    }
    void write(const QByteArray &bytes) override
    {
        // The inner write goes first, so a write that throws is not counted.
        m_inner->write(bytes);
        *m_count += bytes.size();
    }
    void finish() override { m_inner->finish(); }

private:
    std::unique_ptr<PartWriter> m_inner;
    // Shared with the test, because the store opens a new writer for a new attempt and the count
    // has to run on across them.
    std::shared_ptr<qint64> m_count;
};

} // namespace

// Gives the tests the paths and state of one country, "de", in the build named above. The store,
// the server, the clock and the preferences come from the base fixture.
class Downloads : public StoreFixture {
protected:
    QString part() const { return path(QStringLiteral("de-20250301.part")); }
    QString installedPath() const { return path(QStringLiteral("de-20250301.pmtiles")); }
    qint64 received() const { return store->downloads().value(QStringLiteral("de")).received; }
    bool isInstalled() const { return store->installedMap(QStringLiteral("de")) != nullptr; }
    // Tells two cases apart: "none" means the map was not requested at all, an empty result means
    // the last request asked for the whole file without a Range header.
    QByteArray lastRange() const
    {
        const auto list = server.requestsTo("GET", QStringLiteral("/offline-maps/de.pmtiles"));
        return list.empty() ? QByteArray("none") : list.back().header("Range");
    }
    // Plants what an earlier, interrupted download would have left. The folder is made first
    // because the store may not have created it yet, and the file is closed on return, so the
    // bytes are on disk before the download starts.
    void writePart(const QByteArray &bytes)
    {
        QDir().mkpath(mapsDir);
        QFile f(part());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Checks the traces of a finished install together: the bytes, the part file gone, no progress
    // or queue left, the open layer and the saved record. It expects exactly one layer, so it does
    // not suit a test with a second map open.
    void expectInstalledExactly(const QByteArray &file)
    {
        ASSERT_TRUE(isInstalled());
        EXPECT_EQ(readAll(installedPath()), file);
        EXPECT_FALSE(QFile::exists(part()));
        EXPECT_TRUE(store->downloads().isEmpty());
        EXPECT_TRUE(store->queue().isEmpty());
        EXPECT_EQ(store->layers().size(), 1u);
        EXPECT_EQ(store->installedMap(QStringLiteral("de"))->path, installedPath());
        EXPECT_TRUE(sandbox.prefs->getString(OfflineMaps::kInstalledKey)->contains(QStringLiteral("de-20250301.pmtiles")));
    }
};

TEST_F(Downloads, ACutBodyResumesWithARangeAndEndsByteIdentical)
{
    const QByteArray file = mapFile(7, 100);
    publish(file);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    // The one-time answer is used before the standing one, so the first request is cut after 70000
    // bytes and the retry gets a whole answer.
    server.once("GET", "/offline-maps/de.pmtiles", Reply::file(file).cutAfterBytes(70000));
    store->download(QStringLiteral("de"));
    // Waits for both: the attempt has ended and the retry is scheduled. Only then does moving the
    // clock reach the retry.
    ASSERT_TRUE(waitUntil([&] { return !store->busy() && store->retryPending(); }));
    EXPECT_EQ(lastRange(), QByteArray());
    EXPECT_EQ(readAll(part()), file.left(70000));
    EXPECT_EQ(store->downloads().value(QStringLiteral("de")).status, kDropped);
    EXPECT_EQ(store->failures(QStringLiteral("de")), 1); // reset by the bytes that came, then counted once

    sandbox.clock.advance(5s);
    ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
    // Range offsets count from zero, so with 70000 bytes kept the first missing one is number
    // 70000.
    EXPECT_EQ(lastRange(), QByteArray("bytes=70000-"));
    expectInstalledExactly(file);
    EXPECT_EQ(store->failures(QStringLiteral("de")), 0);
}

// A file of another length than the manifest gives is a broken file, not a dropped connection:
// nothing past the size is taken, the manifest is asked again, and the retries wait the back-off
// however many bytes came.
TEST_F(Downloads, AFileOfAnotherLengthThanItsSizeIsBrokenAndRetriedOnTheBackOff)
{
    const QByteArray file = mapFile(23, 60);
    const QString kWrongSize = QStringLiteral("Файлът на картата на сървъра е с друг размер – опитва се пак след малко.");
    struct Case {
        const char *name;
        QByteArray served;
    };
    const Case cases[] = {
        {"longer: a newer file behind an older manifest", file + mapFile(24, 400)},
        {"shorter, whole on 200", file.left(file.size() - 3000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store starts without the seven failures of the case before, which the count of
        // attempts below relies on.
        store = makeStore();
        QDir(mapsDir).removeRecursively();
        server.clearRequests();
        publish(file);
        server.on("GET", "/offline-maps/de.pmtiles", Reply::file(c.served));
        auto written = std::make_shared<qint64>(0);
        // Wraps the real writer and passes the append flag on, so the store's choice between
        // resuming and starting over still takes effect while the bytes are counted.
        store->partWriter = [written](const QString &p, bool append) -> std::unique_ptr<PartWriter> {
            return std::make_unique<CountingWriter>(openPartWriter(p, append), written);
        };
        // The manifest may have been asked for already, so the checks below count from here.
        const int manifests = server.count("GET", QStringLiteral("/offline-maps/manifest.json"));
        store->download(QStringLiteral("de"));
        // The wait grows with the number of failures and stops growing at 300 seconds; the second
        // 300 proves that it stays there.
        const int delays[] = {5, 15, 30, 60, 120, 300, 300};
        for (int attempt = 1; attempt <= 7; ++attempt) {
            SCOPED_TRACE(attempt);
            ASSERT_TRUE(waitUntil([&] { return mapRequests() == attempt && !store->busy() && store->retryPending(); }));
            // An attempt may take the expected size plus the one chunk that crosses it. After
            // three attempts that is at most three times that sum, however much longer the served
            // file is.
            EXPECT_LE(*written, qint64(attempt) * (file.size() + BodyStream::kChunkBytes));
            EXPECT_EQ(store->failures(QStringLiteral("de")), attempt); // never reset by the bytes that came
            EXPECT_EQ(server.count("GET", QStringLiteral("/offline-maps/manifest.json")), manifests + attempt);
            EXPECT_EQ(lastRange(), QByteArray()); // nothing of a wrong file is resumed
            EXPECT_FALSE(QFile::exists(part()));
            EXPECT_EQ(store->downloads().value(QStringLiteral("de")).status, kWrongSize);
            EXPECT_EQ(store->downloads().value(QStringLiteral("de")).received, 0);
            EXPECT_FALSE(isInstalled());
            EXPECT_EQ(store->queue(), QStringList({"de"}));
            // Stops one millisecond short of the retry, at 4.999 s after the first failure, to
            // show that nothing is requested early. The last millisecond below then sets it off.
            sandbox.clock.advance(std::chrono::seconds(delays[attempt - 1]) - 1ms);
            QCoreApplication::processEvents();
            EXPECT_EQ(mapRequests(), attempt);
            // After the seventh failure the last millisecond is left out, so no eighth request
            // runs into the cleanup.
            if (attempt < 7)
                sandbox.clock.advance(1ms);
        }
        // The last failure leaves the country queued with a retry pending. Cancelling takes it out
        // before the next case starts.
        store->cancel(QStringLiteral("de"));
    }
}

TEST_F(Downloads, AServerThatIgnoresTheRangeRestartsTheFileFromZero)
{
    const QByteArray file = mapFile(8, 30);
    publish(file);
    writePart(file.left(20000));
    // A plain answer with the whole file, although the request asks for the bytes from 20000 on.
    server.on("GET", "/offline-maps/de.pmtiles", Reply::raw(file, "application/octet-stream").paced(10000, 100ms));
    store->download(QStringLiteral("de"));
    // The count falls back to the first piece. Had the answer been added to the kept 20000 bytes,
    // it would show 30000 here.
    ASSERT_TRUE(waitUntil([&] { return received() == 10000; }));
    EXPECT_EQ(lastRange(), QByteArray("bytes=20000-"));
    // The first 10000 bytes came without moving the clock, so pass 0 waits for 20000, pass 1 for
    // 30000 and so on. The install ends the wait when the file is shorter than the next target.
    for (int i = 0; i < 10 && !isInstalled(); ++i) {
        sandbox.clock.advance(100ms);
        waitUntil([&] { return isInstalled() || received() >= qint64(i + 2) * 10000; });
    }
    ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
    expectInstalledExactly(file);
}

TEST_F(Downloads, APartFileAtOrAboveTheSize)
{
    const QByteArray file = mapFile(9);
    struct Case {
        const char *name;
        QByteArray part;
        int requests;
        QByteArray range;
    };
    const Case cases[] = {
        {"too long: deleted, fetched from zero", file + "xx", 1, QByteArray()},
        {"exact: checked and installed without a request", file, 0, "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        store = makeStore();
        QDir(mapsDir).removeRecursively();
        sandbox.prefs->remove(OfflineMaps::kInstalledKey);
        publish(file);
        // Cleared a second time so that requests made while publishing do not count.
        server.clearRequests();
        server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
        writePart(c.part);
        store->download(QStringLiteral("de"));
        ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
        EXPECT_EQ(mapRequests(), c.requests);
        EXPECT_EQ(lastRange(), c.range);
        expectInstalledExactly(file);
    }
}

TEST_F(Downloads, StallsEndTheAttemptOnTheClock)
{
    const QByteArray file = mapFile(10, 20);
    struct Case {
        const char *name;
        Reply reply;
        Millis limit;
    };
    const Case cases[] = {
        {"no answer head in 30 s", Reply::stall(), 30s},
        {"60 s of silence in the body", Reply::file(file).paced(5000, 1h), 60s},
    };
    publish(file);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A server that says nothing on a connection made for the request is at work; on a kept one
        // the transport takes the silence for a network that changed, and asks again on a new one.
        net::HttpTransport::instance().dropConnections();
        server.once("GET", "/offline-maps/de.pmtiles", c.reply);
        const int before = mapRequests();
        store->download(QStringLiteral("de"));
        ASSERT_TRUE(waitUntil([&] { return mapRequests() == before + 1; }));
        // For the paced answer the clock may move only after the first piece has arrived;
        // otherwise the time would count against the wait for the answer's head.
        if (c.reply.paceBytes > 0) {
            ASSERT_TRUE(waitUntil([&] { return received() == 5000; }));
        }
        // One millisecond before the limit the transfer must still be running, and the next one
        // must end it. This pins the limit from both sides.
        sandbox.clock.advance(c.limit - 1ms);
        QCoreApplication::processEvents();
        EXPECT_TRUE(store->busy());
        EXPECT_EQ(store->currentCode(), QStringLiteral("de"));
        sandbox.clock.advance(1ms);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(store->downloads().value(QStringLiteral("de")).status, kDropped);
        EXPECT_EQ(store->failures(QStringLiteral("de")), 1);
        EXPECT_TRUE(store->retryPending());
        store->cancel(QStringLiteral("de"));
    }
}

TEST_F(Downloads, ACancelKeepsThePartFileForALaterResume)
{
    const QByteArray file = mapFile(11, 30);
    publish(file);
    server.once("GET", "/offline-maps/de.pmtiles", Reply::file(file).paced(10000, 100ms));
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitUntil([&] { return received() == 10000; }));
    store->cancel(QStringLiteral("de"));
    EXPECT_TRUE(store->downloads().contains(QStringLiteral("de"))); // until the transfer notices
    // Lets the next piece come, which gives the running transfer a chance to see the cancel.
    sandbox.clock.advance(100ms);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(store->downloads().contains(QStringLiteral("de")));
    EXPECT_TRUE(store->queue().isEmpty());
    const QByteArray kept = readAll(part());
    // Whether the piece that arrived along with the cancel was still written is left open, so the
    // size is a lower bound and the later range is worked out from what was kept.
    ASSERT_GE(kept.size(), 10000);
    EXPECT_EQ(kept, file.left(kept.size()));

    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
    EXPECT_EQ(lastRange(), "bytes=" + QByteArray::number(kept.size()) + '-');
    expectInstalledExactly(file);
}

TEST_F(Downloads, CancellingAWaitingCountryDropsItsProgressAtOnce)
{
    const QByteArray file = mapFile(12);
    publish(file);
    // The error leaves the country waiting for a retry with no transfer running, so the cancel has
    // nothing to wait for and the progress must be gone right after the call.
    server.on("GET", "/offline-maps/de.pmtiles", Reply::json(Json{{"message", "x"}}, 500));
    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitUntil([&] { return !store->busy() && store->retryPending(); }));
    ASSERT_TRUE(store->downloads().contains(QStringLiteral("de")));
    store->cancel(QStringLiteral("de"));
    EXPECT_FALSE(store->downloads().contains(QStringLiteral("de")));
    // The saved queue has to be empty as well, or the cancelled country could come back from the
    // preferences.
    EXPECT_EQ(sandbox.prefs->getString(OfflineMaps::kQueueKey), QStringLiteral(R"({"q":[],"m":[]})"));
}

TEST_F(Downloads, OnlyThePartFilesOfOlderBuildsOfTheSameCountryAreDeleted)
{
    const QByteArray file = mapFile(13);
    publish(file);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    const QStringList doomed = {"de-20250101.part", "de-20241201.part"};
    // Near misses: another code that also begins with "de-", a patch between two builds, another
    // country, and an installed map. Matching on the prefix "de-" or on the ending alone would
    // delete some of them.
    const QStringList spared = {"de-n-20250101.part", "de-20250101-20250102.patch.part", "at-20250101.part", "de-20250101.pmtiles"};
    QDir().mkpath(mapsDir);
    // Empty files are enough here, since the names decide.
    for (const QString &name : doomed + spared) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
    for (const QString &name : doomed)
        EXPECT_FALSE(QFile::exists(path(name))) << name.toStdString();
    for (const QString &name : spared)
        EXPECT_TRUE(QFile::exists(path(name))) << name.toStdString();
}

TEST_F(Downloads, ACancelOrRemovalDuringTheCheckStopsTheInstall)
{
    const QByteArray file = mapFile(14);
    publish(file);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    const auto defaultCheck = store->checkFile;
    // Both ways of stopping must leave the same state. The second round finds the complete part
    // file of the first and goes on to the check with it.
    const std::function<void()> stops[] = {[&] { store->cancel(QStringLiteral("de")); },
                                           [&] { store->remove(QStringLiteral("de")); }};
    for (const auto &stop : stops) {
        Completer<bool> verdict;
        auto started = std::make_shared<int>(0);
        store->checkFile = [verdict, started](QString) { return awaitVerdict(verdict, started); };
        store->download(QStringLiteral("de"));
        // Once the check has started the file is complete, so the stop falls between the download
        // and the install.
        ASSERT_TRUE(waitUntil([&] { return *started == 1; }));
        stop();
        // The verdict is good on purpose: only the stop can be what prevents the install.
        verdict.complete(true);
        ASSERT_TRUE(waitIdle());
        EXPECT_FALSE(isInstalled());
        EXPECT_FALSE(QFile::exists(installedPath()));
        EXPECT_EQ(readAll(part()), file); // checked, kept for the next download
        EXPECT_TRUE(store->downloads().isEmpty());
    }
    store->checkFile = defaultCheck;
    const int before = mapRequests();
    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
    // The kept part file already has the full size, so the last download needs the check but no
    // further request.
    EXPECT_EQ(mapRequests(), before);
    expectInstalledExactly(file);
}

TEST_F(Downloads, AFullDiskFailsTheAttemptAndLosesNothing)
{
    const QByteArray old = mapFile(15);
    const QByteArray file = mapFile(16, 40);
    const auto previous = installedRecord(QStringLiteral("de"), QStringLiteral("20250101"));
    // An older build is installed and open first, so the test can show that a failed update leaves
    // it in use.
    installAndLoad({previous}, old);
    ASSERT_EQ(store->layers().size(), 1u);
    publish(file);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    store->partWriter = [](const QString &p, bool append) -> std::unique_ptr<PartWriter> {
        return std::make_unique<FullDisk>(openPartWriter(p, append), 50000);
    };
    // Static because the message handler is a plain function pointer, so the lambda cannot capture
    // anything. It is cleared below because it outlives one run of the test.
    static QStringList logged;
    logged.clear();
    const auto previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { logged << m; });
    store->download(QStringLiteral("de"));
    const bool ended = waitUntil([&] { return !store->busy() && store->retryPending(); });
    // Put back before the assertion, which would leave the test at once and keep the handler
    // installed for the tests that follow.
    qInstallMessageHandler(previousHandler);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(logged.filter(QStringLiteral("offline map de: write failed: No space left on device")).size() == 1) << logged.join('\n').toStdString();
    // The text names the room still missing: the whole size less the 50000 bytes already kept.
    EXPECT_EQ(store->downloads().value(QStringLiteral("de")).status, OfflineMaps::noSpaceText(file.size() - 50000));
    const QByteArray kept = readAll(part());
    EXPECT_EQ(kept.size(), 50000);
    EXPECT_EQ(kept, file.left(kept.size()));
    EXPECT_FALSE(QFile::exists(installedPath()));
    ASSERT_TRUE(isInstalled());
    EXPECT_EQ(store->installedMap(QStringLiteral("de"))->path, previous.path);
    EXPECT_EQ(readAll(previous.path), old);
    ASSERT_EQ(store->layers().size(), 1u);
    EXPECT_EQ(store->layers().front()->base().path(), previous.path);

    // With room again it resumes and replaces the old build, on the long wait for room.
    store->partWriter = openPartWriter;
    // Five seconds is the first wait after a dropped connection, so a retry here would mean that
    // the full disk was taken for one.
    sandbox.clock.advance(5s);
    EXPECT_FALSE(store->busy()) << "a full disk is not retried as a dropped connection";
    sandbox.clock.advance(OfflineMaps::kSpaceWait);
    // Waits for the new build, because the country already counts as installed with the old one.
    ASSERT_TRUE(waitUntil([&] { return !store->busy() && store->installedMap(QStringLiteral("de"))->build == kBuild; }));
    EXPECT_EQ(lastRange(), QByteArray("bytes=50000-"));
    expectInstalledExactly(file);
    EXPECT_FALSE(QFile::exists(previous.path));
}

// On a real disk with no room left the driver is told that space is missing, not that the
// connection dropped, and the queue does not retry as after a network loss; once there is room
// the download resumes from the part file and installs the file byte for byte.
TEST_F(Downloads, OnAFullDiskTheDriverIsToldOfTheSpaceAndTheQueueWaitsForRoom)
{
    const QByteArray file = mapFile(17, 40);
    for (const qint64 pages : {0, 1, 2}) {
        SCOPED_TRACE(pages);
        SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot().toStdString();
        // Set before the store is made, so that the store and the path helpers both work on the
        // small disk.
        mapsDir = QDir(disk.path()).filePath(QStringLiteral("maps"));
        ASSERT_TRUE(QDir().mkpath(mapsDir));
        store = makeStore();
        publish(file);
        server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
        ASSERT_TRUE(disk.fill(pages));
        const int before = mapRequests();

        store->download(QStringLiteral("de"));
        ASSERT_TRUE(waitUntil([&] { return !store->busy() && store->retryPending(); }));
        const QString status = store->downloads().value(QStringLiteral("de")).status.value_or(QString());
        EXPECT_NE(status, kDropped);
        EXPECT_TRUE(status.contains(QStringLiteral("място")) && status.contains(QStringLiteral("1 MB"))) << status.toStdString();
        const QByteArray kept = readAll(part());
        EXPECT_EQ(kept, file.left(kept.size())) << "the part file is a clean prefix";
        EXPECT_EQ(mapRequests(), before + 1);

        // Five minutes is the longest wait of the back-off, so a retry meant for a dropped
        // connection would have shown by now.
        sandbox.clock.advance(5min);
        EXPECT_FALSE(store->busy()) << "no retry on the back-off of a dropped connection";
        EXPECT_EQ(mapRequests(), before + 1);

        disk.release();
        store->download(QStringLiteral("de")); // "try now"
        ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
        EXPECT_EQ(readAll(installedPath()), file);
        EXPECT_FALSE(QFile::exists(part()));
        // The store belongs to the fixture and would outlive the disk of this pass, so it goes
        // first, while its folder still exists.
        store.reset();
    }
}

TEST_F(Downloads, ListenersHearProgressAtMostEveryFourHundredMilliseconds)
{
    const QByteArray file = mapFile(17, 40);
    publish(file);
    int checks = 0;
    Network::setCheck([&checks]() -> QCoro::Task<NetKind> {
        ++checks;
        co_return NetKind::free;
    });
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file).paced(2048, 100ms));
    std::vector<TimePoint> heard;
    QObject::connect(store.get(), &Observable::changed, [&] {
        // Leaves out the changes before the first byte and after the last, which are not progress
        // and may come closer together.
        const qint64 got = received();
        if (got > 0 && got < file.size())
            heard.push_back(sandbox.clock.now());
    });
    store->download(QStringLiteral("de"));
    const TimePoint start = sandbox.clock.now();
    // The clock moves only once the piece before has arrived. The extra 2048 bytes in the bound
    // leave a pass for a last, shorter piece.
    for (qint64 sent = 2048; !isInstalled() && sent < file.size() + 2048; sent += 2048) {
        ASSERT_TRUE(waitUntil([&] { return isInstalled() || received() >= std::min<qint64>(sent, file.size()); }));
        sandbox.clock.advance(100ms);
    }
    ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
    const auto elapsed = sandbox.clock.now() - start;
    ASSERT_GE(heard.size(), 5u);
    // Pieces come every 100 ms, so a gap of more than 400 ms is at least 500 ms. That is where the
    // divisor below comes from: in 2 s at most 5 notices fit.
    for (std::size_t i = 1; i < heard.size(); ++i)
        EXPECT_GT(heard[i] - heard[i - 1], 400ms);
    EXPECT_LE(heard.size(), std::size_t(elapsed / 500ms) + 1);
    // The network is asked once by the loop and then at most every 5 s of the transfer.
    EXPECT_LE(checks, 2 + int(elapsed / 5s));
    expectInstalledExactly(file);
}

TEST_F(Downloads, TheServersFileNameIsPercentEncodedInTheAddress)
{
    const QByteArray file = mapFile(18);
    Json de = country(QStringLiteral("de"), file, kBuild);
    // Left unencoded, "#" would begin a fragment and "?" a query, and the server would be asked
    // for a shorter path.
    de["file"] = "de karte#1?.pmtiles";
    serveManifest(Json::array({de}));
    store->useServer(server.url());
    ASSERT_TRUE(waitUntil([&] { return !store->countries().empty(); }));
    server.on("GET", "/offline-maps/de karte#1?.pmtiles", Reply::file(file));
    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
    EXPECT_EQ(server.count("GET", QStringLiteral("/offline-maps/de karte#1?.pmtiles")), 1);
    expectInstalledExactly(file);
}

TEST_F(Downloads, AManifestBuildWithAPathRefusesTheCountryAndWritesNothingOutsideTheFolder)
{
    const QByteArray file = mapFile(23);
    Json de = country(QStringLiteral("de"), file, kBuild);
    de.erase("build"); // takes the manifest's
    // The second country brings its own valid build, which shows that only the entry with the bad
    // build is refused and not the whole manifest.
    serveManifest(Json::array({de, country(QStringLiteral("at"), file, kBuild)}), QStringLiteral("x/../../escaped"));
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    // Without this folder, opening a path through "de-x/.." could fail for want of it, and the
    // test would pass although the name had been used.
    QDir().mkpath(path(QStringLiteral("de-x"))); // the folder the name walks through
    // What lies beside the maps folder, the preferences' own files aside.
    const auto outside = [&] {
        QStringList names = QDir(sandbox.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // The preferences may write their files during the test, so they are kept out of the
        // comparison.
        names.removeIf([](const QString &name) { return name.startsWith(QStringLiteral("prefs.")); });
        return names;
    };
    const QStringList before = outside();
    store->useServer(server.url());
    ASSERT_TRUE(waitUntil([&] { return !store->listLoading() && !store->countries().empty(); }));
    EXPECT_FALSE(store->country(QStringLiteral("de"))) << "refused as a country's own such build is";
    EXPECT_TRUE(store->country(QStringLiteral("at")));

    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(mapRequests(), 0);
    EXPECT_FALSE(isInstalled());
    EXPECT_EQ(outside(), before);
    EXPECT_EQ(QDir(mapsDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"de-x"}));
    EXPECT_FALSE(sandbox.prefs->getString(OfflineMaps::kInstalledKey).value_or(QString()).contains(QStringLiteral("escaped")));
}

TEST_F(Downloads, AnInstalledFileIsKeptWhenAnotherMapNoLongerOpens)
{
    // "at" is installed over a folder that cannot be read: every reopen reports it.
    auto at = installedRecord(QStringLiteral("at"), QStringLiteral("20250101"));
    // Makes a folder where the map file should be, so opening it as a map fails.
    QDir().mkpath(at.path);
    sandbox.prefs->setString(OfflineMaps::kInstalledKey, json::toQString(Json::array({at.toJson()})));
    run(store->load());
    const QByteArray file = mapFile(19);
    publish(file);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
    EXPECT_TRUE(store->queue().isEmpty());
    EXPECT_FALSE(store->retryPending());
    ASSERT_EQ(store->layers().size(), 1u);
    EXPECT_EQ(store->layers().front()->base().path(), installedPath());
    // A second request would mean that the other map's error had been counted against this
    // download.
    EXPECT_EQ(mapRequests(), 1);
}

TEST_F(Downloads, ARangeAnsweredFromAnotherOffsetIsNotAppended)
{
    const QByteArray file = mapFile(21);
    publish(file);
    writePart(file.left(1000));
    // The request asks for the bytes from 1000 on, but the answer starts at 0. Added to the part
    // file, it would put the first 1000 bytes there twice.
    server.once("GET", "/offline-maps/de.pmtiles",
                Reply::raw(file, "application/octet-stream", 206)
                    .withHeader("Content-Range", "bytes 0-" + QByteArray::number(file.size() - 1) + '/' + QByteArray::number(file.size())));
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitUntil([&] { return !store->busy() && store->retryPending(); }));
    // The planted bytes stay as they were, so the retry still has a sound beginning to go on from.
    EXPECT_EQ(readAll(part()), file.left(1000));
    EXPECT_EQ(store->downloads().value(QStringLiteral("de")).status, kDropped);
    sandbox.clock.advance(5s);
    ASSERT_TRUE(waitUntil([&] { return isInstalled() && !store->busy(); }));
    expectInstalledExactly(file);
}

TEST_F(Downloads, ACancelBeforeTheAnswerCameEndsWithoutAFailure)
{
    const QByteArray file = mapFile(22);
    publish(file);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::stall());
    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitUntil([&] { return mapRequests() == 1; }));
    store->cancel(QStringLiteral("de"));
    // Reaches the limit for an answer's head, so the attempt ends even if the cancel alone did not
    // wake it. That must not count as a failure either.
    sandbox.clock.advance(30s);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(store->downloads().isEmpty());
    EXPECT_EQ(store->failures(QStringLiteral("de")), 0);
    EXPECT_FALSE(store->retryPending());
}

#ifdef Q_OS_LINUX
TEST(PartFile, AWriteThatDoesNotFitIsCutBackToTheLastWholeOne)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("de-1.part"));
    auto writer = openPartWriter(file, false);
    writer->write(QByteArray(1000, 'a'));

    // A file size limit stands in for a full disk: the kernel takes part of the write, then refuses.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default this signal ends the process. Ignored, it lets the write return with EFBIG, which
    // the writer can report.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // With 1000 bytes already written, 2000 of the next 5000 fit before the kernel refuses. Only
    // the soft limit is lowered, so it can be raised again without special rights.
    small.rlim_cur = 3000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Keeps the error past the catch, so that the limit and the signal, which hold for the whole
    // process, are restored before an assertion can leave the test.
    std::optional<MapError> error;
    try {
        writer->write(QByteArray(5000, 'b'));
    } catch (const MapError &e) {
        error = e;
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason(), MapError::Reason::io);
    // The system's own reason, in whatever language the system speaks.
    EXPECT_TRUE(error->message().endsWith(qt_error_string(EFBIG))) << error->message().toStdString();
    writer->finish();
    // The 2000 bytes of "b" that did reach the file must be gone again, or a resume would go on
    // after half a write.
    EXPECT_EQ(readBack(file), QByteArray(1000, 'a'));
    auto appended = openPartWriter(file, true);
    appended->write("c");
    appended->finish();
    // Appending continues right after the last whole write: 1000 bytes and one more.
    EXPECT_EQ(QFileInfo(file).size(), 1001);
}
#endif
