// Every file of the profile written on a full disk: the save says it failed, and what was on disk
// before is still there, byte for byte; once there is room again the same save goes through.

#include "card_image_builder.h"
#include "map/tile_cache.h"
#include "nav/ban_borders.h"
#include "offline/pmtiles_writer.h"
#include "platform/app_paths.h"
#include "tacho/report_cache.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_history.h"
#include "tacho_test_support.h"
#include "test_support.h"
#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "file_call_kill.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace corvane;
using namespace corvane::tacho;
using corvane::fakes::CardImageBuilder;
using corvane::test::finishOn;

namespace {

const QString kNoSpace = QStringLiteral("No space left on device");

// Bytes that do not compress, so that a payload takes the room its size says.
QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

// A text of `size` letters, for JSON members that make a record larger than two pages.
std::string padding(int size, char letter) { return std::string(size_t(size), letter); }

// Every file on the disk but the filler, with its bytes.
QMap<QString, QByteArray> profileFiles(const test::SmallDisk &disk)
{
    QMap<QString, QByteArray> files = test::filesUnder(disk.path());
    files.remove(QDir(disk.path()).filePath(QStringLiteral(".filler")));
    return files;
}

// One profile on the small disk, with the stores that write into it.
struct Profile {
    test::Sandbox sandbox; // clock and preferences; the support folder is moved onto the disk
    FakeClock &clock = sandbox.clock;
    QStringList logLines;
    std::unique_ptr<TachoFiles> files;
    std::unique_ptr<fakes::FakeBleCentral> central;
    std::unique_ptr<fakes::FakeAppLifecycle> lifecycle;
    std::unique_ptr<TachoService> service;
    std::unique_ptr<TachoHistory> history;

    explicit Profile(const QString &root)
    {
        AppPaths::setRootForTests(root);
        files = std::make_unique<TachoFiles>(clock, [this](const QString &line) { logLines << line; });
    }
    ~Profile()
    {
        history.reset();
        service.reset();
    }

    // What the stores logged since the last call, one text.
    QString takeLog()
    {
        const QString text = logLines.join(QLatin1Char('\n'));
        logLines.clear();
        return text;
    }
};

// One writer of the profile: how it saves while there is room (the file a driver already has),
// the save that meets the full disk, and what it still holds in memory after that failed.
struct Writer {
    const char *name;
    std::function<void(Profile &)> saveOld;
    // The new save; the failure it reported to its caller, none when it reported success.
    std::function<std::optional<QString>(Profile &)> saveNew;
    std::function<void(Profile &)> checkKept;
    // Whether the failure carries the system's reason (the ban outlines only say yes or no).
    bool saysWhy = true;
    // The next start of the store that keeps the file, where it has one.
    std::function<void(Profile &)> restart = {};
    // The most free pages on which the save must still fail: a payload smaller than a page (one
    // line appended) fits on any free page, and fails only on a disk that has none.
    qint64 mostFreePages = 2;
};

std::optional<QString> failureOf(const std::function<void()> &save)
{
    try {
        save();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

std::optional<QString> failureLogged(Profile &p)
{
    const QString log = p.takeLog();
    return log.isEmpty() ? std::nullopt : std::optional<QString>(log);
}

// A card image of exactly two pages: on two free pages the card fits and the index does not.
const QByteArray kOldCard = CardImageBuilder().holder("IVANOV", "PETAR").size(1000).build();
const QByteArray kNewCard = CardImageBuilder().holder("PETROV", "IVAN").cardNumber("BG00000999999999").size(8192).build();

Json analysisOf(const char *asOf, char pad)
{
    return Json{{"analysis", {{"as_of", asOf}, {"two_week_driving_min", 600}, {"note", padding(10000, pad)}}}};
}

Json reportOf(char pad) { return Json{{"days", Json::array()}, {"note", padding(10000, pad)}}; }

// The card files' store afresh, as the next start of the app makes it.
void restartFiles(Profile &p)
{
    p.history.reset();
    p.service.reset();
    p.files = std::make_unique<TachoFiles>(p.clock, [&p](const QString &line) { p.logLines << line; });
    finishOn(p.clock, p.files->load());
}

QString historyPath() { return AppPaths::supportPath(TachoHistory::kFileName); }

// The history on a service that never links; its queue starts from the file on disk.
void startHistory(Profile &p)
{
    p.history.reset();
    p.service.reset();
    p.central = std::make_unique<fakes::FakeBleCentral>(p.clock);
    p.lifecycle = std::make_unique<fakes::FakeAppLifecycle>();
    p.service = std::make_unique<TachoService>(*p.central, p.clock, *p.sandbox.prefs, *p.lifecycle, *p.files);
    p.history = std::make_unique<TachoHistory>(*p.service, p.clock, [&p](const QString &line) { p.logLines << line; });
}

// A pass over the queue in which the server takes the first row only, so that the rest is
// written again.
void sendFirstRow(Profile &p)
{
    p.history->uploader.set([](Json) -> QCoro::Task<void> {
        throw HistoryPartlyTaken({0}, QStringLiteral("the others later"));
        co_return;
    });
    finishOn(p.clock, p.history->flush());
    p.history->uploader.set({});
    p.logLines.removeIf([](const QString &line) { return line.contains(QStringLiteral("the others later")); });
}

const QString kTileKey = QStringLiteral("https://tiles.example/7/70/44.png");

std::shared_ptr<map::DiskTileCache> tileCache()
{
    return std::make_shared<map::DiskTileCache>(AppPaths::supportPath(QStringLiteral("tile-cache")), 1 << 20);
}

std::vector<offline::PmTileInput> pmTiles(quint32 seed) { return {{1, noise(10000, seed)}}; }

QString mapPath() { return AppPaths::supportPath(QStringLiteral("maps/BG.pmtiles")); }

const Writer kWriters[] = {
    {"card file and index",
     [](Profile &p) { finishOn(p.clock, p.files->add(CardImage(kOldCard), 1)); },
     [](Profile &p) { return failureOf([&p] { finishOn(p.clock, p.files->add(CardImage(kNewCard), 2)); }); },
     [](Profile &p) {
         ASSERT_EQ(p.files->files().size(), 1);
         EXPECT_EQ(p.files->files().front().holder, QStringLiteral("IVANOV PETAR"));
     },
     true,
     restartFiles},
    {"sent mark of an upload pass",
     [](Profile &p) { finishOn(p.clock, p.files->add(CardImage(kOldCard), 1)); },
     [](Profile &p) {
         const auto token = p.files->setUploader([](TachoFile, FormFields) -> QCoro::Task<std::optional<Json>> {
             co_return Json::object();
         });
         p.files->clearUploader(token);
         return failureLogged(p);
     },
     [](Profile &p) {
         ASSERT_EQ(p.files->files().size(), 1);
         EXPECT_TRUE(p.files->retryPlanned());
     },
     true,
     restartFiles,
     0},
    {"analysis record",
     [](Profile &p) { p.files->takeAnalysis(analysisOf("2026-03-01T08:00:00.000Z", 'a')); },
     [](Profile &p) {
         p.files->takeAnalysis(analysisOf("2026-03-02T08:00:00.000Z", 'b'));
         return failureLogged(p);
     },
     {},
     true,
     restartFiles},
    {"download trace",
     [](Profile &p) { p.files->keepTrace({QString::fromStdString(padding(10000, 'a'))}); },
     [](Profile &p) {
         p.files->keepTrace({QString::fromStdString(padding(10000, 'b'))});
         return failureLogged(p);
     },
     {},
     true,
     restartFiles},
    {"history queue",
     [](Profile &p) {
         QByteArray rows;
         for (int i = 0; i < 30; ++i)
             rows += json::dump(Json{{"row", i}, {"note", padding(400, 'r')}}) + '\n';
         QFile file(historyPath());
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(rows);
     },
     [](Profile &p) {
         startHistory(p);
         sendFirstRow(p);
         return failureLogged(p);
     },
     [](Profile &p) { EXPECT_EQ(p.history->size(), 29); },
     true,
     startHistory},
    {"report record",
     [](Profile &p) {
         ReportFolder(QStringLiteral("card_activity")).write(QStringLiteral("month"), reportOf('a'), p.clock.nowLocal());
     },
     [](Profile &p) {
         return failureOf([&p] {
             ReportFolder(QStringLiteral("card_activity")).write(QStringLiteral("month"), reportOf('b'), p.clock.nowLocal());
         });
     },
     {},
     true,
     [](Profile &) { ReportFolder(QStringLiteral("card_activity")).path(); }},
    {"cached tile",
     [](Profile &) { tileCache()->write(kTileKey, noise(10000, 1)); },
     [](Profile &) {
         const auto cache = tileCache();
         const bool saved = cache->write(kTileKey, noise(10000, 2));
         const auto served = cache->read(kTileKey);
         EXPECT_TRUE(!served || *served == noise(10000, 1) || *served == noise(10000, 2)) << "a cut tile is served";
         return saved ? std::nullopt : std::optional<QString>(QStringLiteral("false"));
     },
     {},
     false,
     [](Profile &) { tileCache()->trim(); }},
    {"ban outlines",
     [](Profile &p) { nav::BanBordersFile(nav::BanBordersFile::defaultPath(), p.clock).write(reportOf('a')); },
     [](Profile &p) {
         const bool saved = nav::BanBordersFile(nav::BanBordersFile::defaultPath(), p.clock).write(reportOf('b'));
         return saved ? std::nullopt : std::optional<QString>(QStringLiteral("false"));
     },
     {},
     false},
    {"country map file",
     [](Profile &) {
         QDir().mkpath(QFileInfo(mapPath()).path());
         offline::writePmTilesFile(mapPath(), pmTiles(1));
     },
     [](Profile &) { return failureOf([] { offline::writePmTilesFile(mapPath(), pmTiles(2)); }); },
     {}},
};

// Each writer on a disk left with 0, 1 and 2 free pages (each payload needs more than two; a
// single appended line is tried on a disk with none): the save reports the failure with the
// system's reason, every file is as it was, and once room is given back the same save succeeds.
TEST(FullDisk, SaveFailsAndKeepsTheOldFile)
{
    for (const Writer &writer : kWriters) {
        for (const qint64 pages : {0, 1, 2}) {
            if (pages > writer.mostFreePages)
                continue;
            SCOPED_TRACE(testing::Message() << writer.name << ", " << pages << " free pages");
            test::SmallDisk disk;
            if (!disk.mounted())
                GTEST_SKIP() << disk.whyNot().toStdString();
            Profile profile(disk.path());
            writer.saveOld(profile);
            ASSERT_TRUE(profile.takeLog().isEmpty());
            const auto before = profileFiles(disk);
            ASSERT_FALSE(before.isEmpty());
            ASSERT_TRUE(disk.fill(pages));

            const std::optional<QString> failure = writer.saveNew(profile);
            EXPECT_TRUE(failure.has_value()) << "reported as saved";
            if (failure && writer.saysWhy) {
                EXPECT_TRUE(failure->contains(kNoSpace)) << failure->toStdString();
            }
            const auto after = profileFiles(disk);
            EXPECT_EQ(after.keys(), before.keys());
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString() << " changed";
            if (writer.checkKept)
                writer.checkKept(profile);

            disk.release();
            if (const auto again = writer.saveNew(profile))
                ADD_FAILURE() << "not saved once there is room: " << again->toStdString();
            EXPECT_NE(profileFiles(disk), before) << "nothing written once there is room";
        }
    }
}

// The copies that cut saves left beside the files under `root`, by the file each belongs to: the
// writer's file of the moment, or a copy with a random six-character ending.
QMap<QString, QStringList> copiesBeside(const QString &root)
{
    static const QRegularExpression copy(QStringLiteral("^(.+)\\.(tmp|[A-Za-z0-9]{6})$"));
    QMap<QString, QStringList> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const auto match = copy.match(it.fileName());
        if (match.hasMatch())
            out[QDir(it.fileInfo().path()).filePath(match.captured(1))] << it.fileName();
    }
    return out;
}

// Each writer's save killed before each of its file calls in turn, twice over on one profile:
// beside each file lies at most one copy. The next save of a file takes its copy away; the next
// start of the store that keeps it takes every copy away.
TEST(CutSave, LeavesAtMostOneCopyPerFileThatTheNextSaveOrStartTakesAway)
{
    for (const Writer &writer : kWriters) {
        for (const bool byStart : {false, true}) {
            if (byStart && !writer.restart)
                continue;
            SCOPED_TRACE(testing::Message() << writer.name << (byStart ? ", then a start" : ", then a save"));
            QTemporaryDir root;
            Profile p(root.path());
            writer.saveOld(p);
            ASSERT_TRUE(p.takeLog().isEmpty());
            const auto atMostOneEach = [&root] {
                for (const QStringList &copies : copiesBeside(root.path()))
                    EXPECT_LE(copies.size(), 1) << copies.join(", ").toStdString();
            };
            for (int round = 0; round < 2; ++round)
                EXPECT_GT(test::killAtEachFileCall([&] { writer.saveNew(p); }, atMostOneEach), 0);
            atMostOneEach();

            if (byStart) {
                writer.restart(p);
                EXPECT_EQ(copiesBeside(root.path()).keys(), QStringList());
                continue;
            }
            const auto copies = copiesBeside(root.path());
            const auto before = test::filesUnder(root.path());
            if (const auto failure = writer.saveNew(p))
                ADD_FAILURE() << "not saved: " << failure->toStdString();
            const auto after = test::filesUnder(root.path());
            const auto left = copiesBeside(root.path());
            for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
                const bool saved = after.contains(it.key()) && after.value(it.key()) != before.value(it.key());
                EXPECT_FALSE(saved && left.contains(it.key())) << "saved, its copy still beside it: "
                                                               << it->join(", ").toStdString();
            }
        }
    }
}

} // namespace

namespace {

// Written under the umask of a desktop session (022), every file of the driver's data is the
// user's alone (0600), and so is every folder of the profile (0700).
TEST(ProfileFiles, ANewProfileIsTheUsersAlone)
{
    const test::UmaskGuard umask(022);
    QTemporaryDir root;
    Profile p(root.path());
    p.sandbox.prefs->setString(QStringLiteral("tacho.deviceId"), QStringLiteral("00:11:22:33:44:55"));
    finishOn(p.clock, p.files->add(CardImage(kOldCard), 1));
    p.files->keepTrace({QStringLiteral("connected")});
    p.files->takeAnalysis(analysisOf("2026-03-01T08:00:00.000Z", 'a'));
    ReportFolder(QStringLiteral("card_activity")).write(QStringLiteral("month"), reportOf('a'), p.clock.nowLocal());
    startHistory(p);
    finishOn(p.clock, p.service->start()); // the start with a tachograph chosen is queued
    ASSERT_GT(p.history->size(), 0);

    const QMap<QString, int> modes = test::modesUnder(root.path());
    QStringList names;
    for (auto it = modes.cbegin(); it != modes.cend(); ++it) {
        const bool folder = QFileInfo(it.key()).isDir();
        EXPECT_EQ(it.value(), folder ? 0700 : 0600) << it.key().toStdString() << " is " << std::oct << it.value();
        names << QFileInfo(it.key()).fileName();
    }
    for (const QString &name : {p.files->files().front().name(), QStringLiteral("index.json"),
                                QStringLiteral("analysis.json"), QStringLiteral("last-download.txt"),
                                QStringLiteral("month.json"), TachoHistory::kFileName})
        EXPECT_TRUE(names.contains(name)) << name.toStdString() << " not written";
}

} // namespace
