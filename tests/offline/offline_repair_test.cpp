// What a store finds on loading after a run that was cut short: files without records, records
// without files, unreadable stored values. Each state is set up by hand, and the main ones also by
// a store in a child process killed (SIGKILL) at the step that leaves it.
#include "publish_fixture.h"

#include "offline_fakes.h"

#include <QProcess>

#include <csignal>

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The warnings logged while it lives.
class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines() << m; });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }

private:
    QtMessageHandler m_previous;
};

} // namespace

class Repair : public PublishFixture {
protected:
    QString fullPath(const QString &state) const { return path(QStringLiteral("bg-%1.pmtiles").arg(state)); }
    QString mergedName(int days) const { return QStringLiteral("bg-%1-%2.merged.patch").arg(publisher.firstState(), dayAfter(days)); }

    void put(const QString &file, const QByteArray &bytes) const
    {
        QDir().mkpath(mapsDir);
        memfakes::writeFile(file, bytes);
    }
    void storeManifest() { sandbox.prefs->setString(OfflineMaps::kManifestKey, json::toQString(publisher.manifest())); }
    void storeRecords(const std::vector<InstalledMap> &maps)
    {
        Json list = Json::array();
        for (const InstalledMap &m : maps)
            list.push_back(m.toJson());
        sandbox.prefs->setString(OfflineMaps::kInstalledKey, json::toQString(list));
    }
    InstalledMap firstDayRecord() const
    {
        const QString first = publisher.firstState();
        return InstalledMap(kBg, first, fullPath(first), publisher.fullFile(first).size(), {});
    }
    // The first day's file with the patches of days 1..n, as recorded after they were applied.
    InstalledMap patchedRecord(int days) const
    {
        InstalledMap m = firstDayRecord();
        for (int i = 1; i <= days; ++i)
            m.patches.append(patchPath(dayAfter(i)));
        m.state = dayAfter(days);
        return m;
    }
    void writeFirstDayWithPatches(int days)
    {
        put(fullPath(publisher.firstState()), publisher.fullFile(publisher.firstState()));
        for (int i = 1; i <= days; ++i)
            put(patchPath(dayAfter(i)), publisher.patch(dayAfter(i)));
    }
    // The merged file of the first `days` patches, as a merge writes it.
    QByteArray mergedOf(int days)
    {
        std::vector<std::unique_ptr<MapPatch>> open;
        std::vector<const MapPatch *> chain;
        for (int i = 1; i <= days; ++i) {
            auto p = run(MapPatch::open(patchPath(dayAfter(i))));
            EXPECT_TRUE(p);
            open.push_back(std::make_unique<MapPatch>(std::move(*p)));
            chain.push_back(open.back().get());
        }
        const QString target = path(QStringLiteral("merge.tmp"));
        MapPatch::mergeNow(chain, target);
        for (auto &p : open)
            p->close();
        const QByteArray bytes = readAll(target);
        QFile::remove(target);
        return bytes;
    }

    QStringList files() const { return sorted(QDir(mapsDir).entryList(QDir::Files)); }

    // Every installed map has its layer, "bg" serves the tiles of `state`, and the records a later
    // start reads say the same.
    void expectUsable(const QString &state, const QStringList &patches)
    {
        const InstalledMap *bg = store->installedMap(kBg);
        ASSERT_TRUE(bg);
        EXPECT_EQ(bg->state, state);
        EXPECT_EQ(bg->patches, patches);
        EXPECT_EQ(store->layers().size(), std::size_t(store->installed().size()));
        EXPECT_TRUE(readsAsDay(state));
        EXPECT_EQ(saved().state, state);
        EXPECT_EQ(saved().patches, patches);
    }
};

// A store in its own process, run until it reaches `point`, where it ends itself with SIGKILL.
class KilledAt : public Repair {
protected:
    void runChildUntil(const QString &point)
    {
        sandbox.prefs->sync();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(CORVANE_DOWNLOAD_CHILD), {mapsDir, sandbox.prefs->path(), server.url(), kBg, point});
        ASSERT_TRUE(child.waitForStarted(60000));
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        ASSERT_EQ(child.exitCode(), SIGKILL);
        sandbox.prefs->sync(); // takes in what the child stored
        store = makeStore();
        run(store->load());
    }
    // The store goes on with its queue against the server until it is done.
    void finishQueue()
    {
        store->useServer(server.url());
        sandbox.clock.advance(5s); // an attempt made before the server was known waits its retry
        ASSERT_TRUE(waitUntil([&] { return store->queue().isEmpty() && !store->busy(); }));
    }
};

TEST_F(Repair, ACountryFileWithoutRecordIsAdoptedOnlyWhenItIsTheManifestsFile)
{
    publishDays(2);
    const QString last = publisher.state();
    const QByteArray newest = publisher.fullFile(last);
    struct Case {
        const char *name;
        QString file;
        QByteArray content;
        bool oldRecord; // the first day installed and recorded, as before an update
        bool adopted;
    };
    QByteArray garbage(newest.size(), 'x');
    const Case cases[] = {
        {"the manifest's build, size and header", fullPath(last), newest, false, true},
        {"the same, beside the record of the build it replaces", fullPath(last), newest, true, true},
        {"another size", fullPath(last), newest.left(newest.size() - 1), true, false},
        {"the right size but no map", fullPath(last), garbage, false, false},
        {"a build the manifest does not give", fullPath(QStringLiteral("20231231")), newest, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(mapsDir).removeRecursively();
        sandbox.prefs->remove(OfflineMaps::kInstalledKey);
        storeManifest();
        if (c.oldRecord) {
            writeFirstDayWithPatches(0);
            storeRecords({firstDayRecord()});
        }
        put(c.file, c.content);
        store = makeStore();
        run(store->load());

        if (c.adopted) {
            expectUsable(last, {});
            EXPECT_EQ(store->installedMap(kBg)->path, fullPath(last));
            EXPECT_EQ(files(), QStringList({QStringLiteral("bg-%1.pmtiles").arg(last)}));
        } else if (c.oldRecord) {
            expectUsable(publisher.firstState(), {});
            EXPECT_EQ(files(), QStringList({QStringLiteral("bg-%1.pmtiles").arg(publisher.firstState())}));
        } else {
            EXPECT_TRUE(store->installed().isEmpty());
            EXPECT_TRUE(store->layers().empty());
            EXPECT_EQ(files(), QStringList());
        }
    }
}

TEST_F(Repair, PartAndPatchFilesThatNoRecordOrQueueNamesAreSwept)
{
    publishDays(9);
    const QString countryPart = QStringLiteral("bg-%1.part").arg(publisher.state());
    const QString linkPart = publisher.patchName(dayAfter(4)) + QStringLiteral(".part");
    const auto writeParts = [&] {
        put(path(countryPart), "abc");
        put(path(linkPart), "abc");
        put(path(QStringLiteral("at-20240101.part")), "abc");
        // What a merge cut short left: no queued download resumes from it.
        put(path(mergedName(8) + QStringLiteral(".part")), "abc");
    };
    struct Case {
        const char *name;
        std::function<void()> setUp;
        int days;          // of patches "bg" stands on after loading
        bool merged;       // its patches are the merged file of them
        QStringList left;  // besides the base file and the recorded patches
    };
    const Case cases[] = {
        {"part files of a country that is not queued",
         [&] {
             storeRecords({patchedRecord(3)});
             writeParts();
         },
         3, false, {}},
        {"part files of a queued country stay for its resume",
         [&] {
             storeRecords({patchedRecord(3)});
             sandbox.prefs->setString(OfflineMaps::kQueueKey, QStringLiteral(R"({"q":["bg"],"m":[]})"));
             writeParts();
         },
         3, false, {countryPart, linkPart}},
        {"a patch in place whose link was not recorded",
         [&] {
             storeRecords({patchedRecord(3)});
             put(patchPath(dayAfter(4)), publisher.patch(dayAfter(4)));
         },
         3, false, {}},
        {"a merge written but not recorded",
         [&] {
             const QByteArray merged = mergedOf(8);
             storeRecords({patchedRecord(8)});
             put(path(mergedName(8)), merged.left(merged.size() / 2));
         },
         8, false, {}},
        {"a merge recorded before the patches it replaced were deleted",
         [&] {
             InstalledMap m = patchedRecord(8);
             put(path(mergedName(8)), mergedOf(8));
             m.patches = {path(mergedName(8))};
             storeRecords({m});
         },
         8, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(mapsDir).removeRecursively();
        sandbox.prefs->remove(OfflineMaps::kQueueKey);
        storeManifest();
        writeFirstDayWithPatches(8);
        c.setUp();
        store = makeStore();
        run(store->load());

        const QStringList patches = c.merged ? QStringList{path(mergedName(c.days))} : patchedRecord(c.days).patches;
        expectUsable(dayAfter(c.days), patches);
        QStringList expected = c.left;
        expected << QStringLiteral("bg-%1.pmtiles").arg(publisher.firstState());
        for (const QString &p : patches)
            expected << QFileInfo(p).fileName();
        EXPECT_EQ(files(), sorted(expected));
        store.reset(); // a queued country's attempt ends with its store
    }
}

TEST_F(Repair, AnUnreadableStoredValueHidesNoInstalledMapAndIsReportedOnce)
{
    publishDays(2);
    const QString last = publisher.state();
    struct Case {
        const char *name;
        QString key;
        QString value;
        bool orphan; // the map stands on disk without a readable record
    };
    const Case cases[] = {
        {"the manifest", OfflineMaps::kManifestKey, QStringLiteral("{\"countries\": ["), false},
        {"the manifest's shape", OfflineMaps::kManifestKey, QStringLiteral("[1, 2]"), false},
        {"the queue", OfflineMaps::kQueueKey, QStringLiteral("not json"), false},
        {"a setting", OfflineMaps::kOnKey, QStringLiteral("perhaps"), false},
        {"the installed list", OfflineMaps::kInstalledKey, QStringLiteral("[{\"code\": "), true},
        {"one installed entry", OfflineMaps::kInstalledKey, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(mapsDir).removeRecursively();
        for (const QString &key : {OfflineMaps::kManifestKey, OfflineMaps::kQueueKey, OfflineMaps::kOnKey, OfflineMaps::kInstalledKey})
            sandbox.prefs->remove(key);
        storeManifest();
        writeFirstDayWithPatches(2);
        storeRecords({patchedRecord(2)});
        if (c.orphan)
            put(fullPath(last), publisher.fullFile(last));
        if (!c.value.isEmpty()) {
            sandbox.prefs->setString(c.key, c.value);
        } else {
            Json list = Json::array({Json{{"code", "xx"}}, patchedRecord(2).toJson()});
            sandbox.prefs->setString(c.key, json::toQString(list));
        }
        store = makeStore();
        {
            LogCapture log;
            run(store->load());
            EXPECT_EQ(LogCapture::lines().filter(QStringLiteral("offline maps: stored")).size(), 1)
                << LogCapture::lines().join('\n').toStdString();
        }
        {
            // Not again at the next start.
            LogCapture log;
            auto next = makeStore();
            run(next->load());
            EXPECT_EQ(LogCapture::lines().filter(QStringLiteral("offline maps: stored")).size(), 0)
                << LogCapture::lines().join('\n').toStdString();
        }
        if (c.orphan) {
            // Read back from the disk: the manifest's file is adopted, the patches of a record
            // nobody can read are swept.
            expectUsable(last, {});
            EXPECT_EQ(files(), QStringList({QStringLiteral("bg-%1.pmtiles").arg(last)}));
        } else {
            expectUsable(dayAfter(2), patchedRecord(2).patches);
            EXPECT_EQ(files().size(), 3);
        }
    }
}

TEST_F(KilledAt, TheRenameOfADownloadedFileBeforeItsRecord)
{
    publishDays(2);
    storeManifest(); // the child fetches it again all the same
    runChildUntil(QStringLiteral("file installed"));
    const QString last = publisher.state();
    expectUsable(last, {});
    EXPECT_EQ(files(), QStringList({QStringLiteral("bg-%1.pmtiles").arg(last)}));
    const int fetched = server.count("GET", QStringLiteral("/offline-maps/bg.pmtiles"));
    EXPECT_EQ(fetched, 1);
    finishQueue();
    EXPECT_EQ(server.count("GET", QStringLiteral("/offline-maps/bg.pmtiles")), fetched) << "downloaded again whole";
    expectUsable(last, {});
}

TEST_F(KilledAt, ThePlacingOfAPatchBeforeItsRecord)
{
    publishDays(3);
    installFirstDay();
    runChildUntil(QStringLiteral("patch in place"));
    expectUsable(publisher.firstState(), {});
    EXPECT_EQ(files(), QStringList({QStringLiteral("bg-%1.pmtiles").arg(publisher.firstState())}));
    finishQueue();
    expectUsable(dayAfter(3), patchedRecord(3).patches);
}

TEST_F(KilledAt, AMergeBeforeAndAfterItsRecord)
{
    publishDays(8);
    struct Case {
        const char *point;
        bool merged; // the record names the merged file
    };
    for (const Case c : {Case{"merge written", false}, Case{"merge recorded", true}}) {
        SCOPED_TRACE(c.point);
        QDir(mapsDir).removeRecursively();
        sandbox.prefs->remove(OfflineMaps::kQueueKey);
        storeManifest();
        writeFirstDayWithPatches(8);
        storeRecords({patchedRecord(8)});
        runChildUntil(QString::fromLatin1(c.point));
        const QStringList patches = c.merged ? QStringList{path(mergedName(8))} : patchedRecord(8).patches;
        expectUsable(dayAfter(8), patches);
        QStringList expected{QStringLiteral("bg-%1.pmtiles").arg(publisher.firstState())};
        for (const QString &p : patches)
            expected << QFileInfo(p).fileName();
        EXPECT_EQ(files(), sorted(expected));
    }
}

// A profile copied to another folder, as a driver moves or restores one: the records still name
// the files in the original's folder, and the store works with the copies in its own.
class CopiedProfile : public KilledAt {
protected:
    QString originalDir() const { return QDir(sandbox.dir.path()).filePath(QStringLiteral("original")); }
    // The record as the original's store wrote it: its paths in the original's folder.
    InstalledMap inOriginal(InstalledMap m) const
    {
        const auto moved = [this](const QString &p) { return QDir(originalDir()).filePath(QFileInfo(p).fileName()); };
        m.path = moved(m.path);
        for (QString &p : m.patches)
            p = moved(p);
        return m;
    }
    // The original with "bg" at the first day and `days` patches, or at the manifest's own build
    // (`days` negative), and its copy as the store's folder.
    void copyOriginal(int days)
    {
        QDir(mapsDir).removeRecursively();
        QDir(originalDir()).removeRecursively();
        sandbox.prefs->remove(OfflineMaps::kQueueKey);
        storeManifest();
        InstalledMap record = patchedRecord(std::max(days, 0));
        if (days < 0) {
            const QString last = publisher.state();
            put(fullPath(last), publisher.fullFile(last));
            record = InstalledMap(kBg, last, fullPath(last), publisher.fullFile(last).size(), {});
        } else {
            writeFirstDayWithPatches(days);
        }
        QDir().mkpath(originalDir());
        for (const QString &name : files())
            ASSERT_TRUE(QFile::copy(path(name), QDir(originalDir()).filePath(name)));
        storeRecords({inOriginal(record)});
        original = originalFiles();
    }
    std::map<QString, QByteArray> originalFiles() const
    {
        std::map<QString, QByteArray> out;
        const QDir folder(originalDir());
        for (const QString &name : folder.entryList(QDir::Files))
            out[name] = readAll(folder.filePath(name));
        return out;
    }
    // "bg" stands on the files of the store's own folder and serves the state it records.
    void expectOwnMap()
    {
        const InstalledMap *bg = store->installedMap(kBg);
        ASSERT_TRUE(bg);
        EXPECT_EQ(QFileInfo(bg->path).absolutePath(), QFileInfo(mapsDir).absoluteFilePath());
        for (const QString &p : bg->patches)
            EXPECT_EQ(QFileInfo(p).absolutePath(), QFileInfo(mapsDir).absoluteFilePath());
        EXPECT_TRUE(QFile::exists(bg->path));
        EXPECT_TRUE(readsAsDay(bg->state));
        EXPECT_EQ(saved().state, bg->state);
    }
    std::map<QString, QByteArray> original;
};

TEST_F(CopiedProfile, OpeningTheCopyLeavesTheOriginalAndKeepsItsOwnMap)
{
    publishDays(8);
    for (const int days : {-1, 0, 2, 8}) {
        SCOPED_TRACE(days < 0 ? std::string("the manifest's build") : std::to_string(days) + " patches");
        copyOriginal(days);
        store = makeStore();
        run(store->load());
        EXPECT_EQ(originalFiles(), original);
        expectOwnMap();
        const InstalledMap *bg = store->installedMap(kBg);
        ASSERT_TRUE(bg);
        EXPECT_EQ(bg->state, days < 0 ? publisher.state() : days == 0 ? publisher.firstState() : dayAfter(days));
        EXPECT_EQ(bg->patches, patchedRecord(std::max(days, 0)).patches);
        // A copy of the copy leaves the copy whole in turn.
        const QStringList own = files();
        const QString copyDir = QDir(sandbox.dir.path()).filePath(QStringLiteral("copy"));
        QDir(copyDir).removeRecursively();
        QDir().mkpath(copyDir);
        for (const QString &name : own)
            ASSERT_TRUE(QFile::copy(path(name), QDir(copyDir).filePath(name)));
        OfflineMaps copy(sandbox.clock, *sandbox.prefs, copyDir, &lang);
        run(copy.load());
        EXPECT_EQ(files(), own);
        EXPECT_EQ(originalFiles(), original);
        ASSERT_TRUE(copy.installedMap(kBg));
        EXPECT_EQ(QFileInfo(copy.installedMap(kBg)->path).absolutePath(), QFileInfo(copyDir).absoluteFilePath());
    }
}

TEST_F(CopiedProfile, APatchRunKilledInTheCopyLeavesTheOriginalUntouched)
{
    publishDays(8);
    for (const char *point : {"patch in place", "merge written", "merge recorded"}) {
        SCOPED_TRACE(point);
        copyOriginal(0);
        runChildUntil(QString::fromLatin1(point));
        EXPECT_EQ(originalFiles(), original);
        expectOwnMap();
        finishQueue();
        EXPECT_EQ(originalFiles(), original);
        expectOwnMap();
        EXPECT_EQ(store->installedMap(kBg)->state, dayAfter(8));
    }
}
