#include "fake_secure_store.h"
#include "file_call_kill.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace std::chrono_literals;

TEST(Preferences, ValuesSurviveReopeningTheFile)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("p.ini");
    {
        Preferences p(path);
        p.setString("api.server", "https://fleet.example/x,y");
        p.setBool("cameras_on", false);
        p.setInt("tacho.dayKm", 612);
        p.setDouble("ratio", 0.25);
        p.setStringList("offline_maps", {"bg", "ro"});
        p.setString("tacho.usage.Иван Петров", "1");
        p.sync();
    }
    Preferences p(path);
    EXPECT_EQ(p.getString("api.server"), QString("https://fleet.example/x,y"));
    EXPECT_EQ(p.getBool("cameras_on"), false);
    EXPECT_EQ(p.getInt("tacho.dayKm"), 612);
    EXPECT_EQ(p.getDouble("ratio"), 0.25);
    EXPECT_EQ(p.getStringList("offline_maps"), QStringList({"bg", "ro"}));
    EXPECT_EQ(p.getString("tacho.usage.Иван Петров"), QString("1"));
    EXPECT_EQ(p.getString("missing"), std::nullopt);
    EXPECT_EQ(p.getInt("api.server"), std::nullopt);
    p.remove("cameras_on");
    EXPECT_FALSE(p.contains("cameras_on"));
}

// How many of `want` the next start reads from the file at `path` as they are there. It opens a copy
// elsewhere, so that nothing this process keeps in memory stands in for the bytes on disk.
qsizetype readAtNextStart(const QString &path, const QMap<QString, QString> &want)
{
    QTemporaryDir elsewhere;
    const QString copy = QDir(elsewhere.path()).filePath("corvane.ini");
    QFile::copy(path, copy);
    Preferences next(copy);
    qsizetype same = 0;
    for (auto it = want.begin(); it != want.end(); ++it)
        same += next.getString(it.key()) == it.value();
    return same;
}

// Forty values of the size the installed-maps records and the tracker have: together several pages.
QMap<QString, QString> someValues(const QString &mark)
{
    QMap<QString, QString> out;
    for (int i = 0; i < 40; ++i)
        out[QStringLiteral("key.%1").arg(i)] = QStringLiteral("%1-%2 ").arg(mark).arg(i).repeated(24);
    return out;
}

TEST(Preferences, ASaveOnAFullDiskKeepsEveryKeyAndIsMadeWholeOnceThereIsRoom)
{
    const auto before = someValues("old"), after = someValues("new");
    static QStringList warnings;
    const struct Restore {
        QtMessageHandler previous;
        ~Restore() { qInstallMessageHandler(previous); }
    } restore{qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
        if (type == QtWarningMsg)
            warnings << m;
    })};
    for (const qint64 pages : {0, 1, 2}) {
        SCOPED_TRACE(pages);
        warnings.clear();
        test::SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot().toStdString();
        const QString path = QDir(disk.path()).filePath("corvane.ini");
        Preferences prefs(path);
        for (auto it = before.begin(); it != before.end(); ++it)
            prefs.setString(it.key(), it.value());
        prefs.sync();
        ASSERT_EQ(readAtNextStart(path, before), before.size());

        ASSERT_TRUE(disk.fill(pages));
        for (auto it = after.begin(); it != after.end(); ++it)
            prefs.setString(it.key(), it.value());
        EXPECT_FALSE(prefs.sync()) << "a failed save is told";
        EXPECT_EQ(warnings.size(), 1) << warnings.join('|').toStdString();
        EXPECT_TRUE(pages > 0 || warnings.join('|').contains("no space left")) << "a disk without room is told";
        EXPECT_TRUE(prefs.pending());
        EXPECT_EQ(readAtNextStart(path, before), before.size()) << "the file on disk stays as it was";
        EXPECT_EQ(prefs.getString("key.7"), after["key.7"]) << "this run goes on with what was set";

        disk.release();
        EXPECT_TRUE(prefs.sync());
        EXPECT_EQ(readAtNextStart(path, after), after.size()) << "saved whole once there is room";
    }
}

// A save killed in its middle leaves a lock empty (the store's own, or the one the INI writer takes
// on its copy) and maybe the copy itself; one killed while QLockFile removed such a lock also leaves
// the ".rmlock" files QLockFile takes for that, one for each level it got to. A few seconds on, the
// next save neither waits for those locks nor gives up on them, and clears what was left.
TEST(Preferences, WhatAKilledSaveLeftCostsTheNextSaveNothing)
{
    const QStringList cases[] = {
        {".lock"},
        {".new.lock"},
        {".lock", ".lock.rmlock", ".lock.rmlock.rmlock", ".new.lock"},
    };
    for (const QStringList &locks : cases) {
        SCOPED_TRACE(locks.join(", ").toStdString());
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("corvane.ini");
        Preferences prefs(path);
        prefs.setString("tacho.usage.mark", "1");
        ASSERT_TRUE(prefs.sync());

        for (const QString &left : locks)
            ASSERT_TRUE(test::leaveEmptyLock(path + left, 10s));
        for (const char *copy : {".new", ".check917"}) {
            QFile cut(path + copy);
            ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
            cut.write("[prefs]\ntacho.usage.mark=");
        }
        prefs.setString("offline_maps.bg", "installed");
        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(prefs.sync());
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_FALSE(prefs.pending());
        EXPECT_EQ(readAtNextStart(path, {{"tacho.usage.mark", "1"}, {"offline_maps.bg", "installed"}}), 2);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"corvane.ini"}));
    }
}

// The files beside the preferences at `path`, the preferences themselves left out.
QStringList strayBeside(const QString &path)
{
    const QFileInfo file(path);
    QStringList names = file.absoluteDir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    names.removeAll(file.fileName());
    return names;
}

// A copy of the folder of the preferences at `path`, as a start `ago` later finds it (every file
// last changed then); the path of the preferences in it.
QString copyOfTheFolder(const QString &path, const QTemporaryDir &to, std::chrono::seconds ago)
{
    const QFileInfo file(path);
    for (const QString &name : file.absoluteDir().entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString copy = QDir(to.path()).filePath(name);
        EXPECT_TRUE(QFile::copy(file.absoluteDir().filePath(name), copy)) << name.toStdString();
        struct timespec times[2] {};
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= ago.count();
        times[1] = times[0];
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);
    }
    return QDir(to.path()).filePath(file.fileName());
}

// Why the next save of the preferences at `path` (which hold tacho.usage.mark=1) is not clean: it
// must save at once and whole, and leave nothing beside them. Empty when it is.
std::string whyTheNextSaveIsNotClean(const QString &path)
{
    const QString before = strayBeside(path).join(", ");
    Preferences prefs(path);
    prefs.setString("offline_maps.bg", "installed");
    QElapsedTimer took;
    took.start();
    const bool saved = prefs.sync();
    const qint64 ms = took.elapsed();
    const QStringList after = strayBeside(path);
    if (!saved || ms >= 2000 || !after.isEmpty())
        return QStringLiteral("beside the preferences: %1; the save took %2 ms and returned %3, leaving: %4")
            .arg(before)
            .arg(ms)
            .arg(saved ? "true" : "false", after.join(", "))
            .toStdString();
    if (readAtNextStart(path, {{"tacho.usage.mark", "1"}, {"offline_maps.bg", "installed"}}) != 2)
        return "saved, but not whole";
    return {};
}

// Saves killed before each of their file calls in turn, twice over on one folder (so also killed
// while taking or removing a lock that a killed save left): after every kill, the next save a few
// seconds on takes the lock at once, saves whole and clears what was left. Once a save has got
// through, at most one stray file is left, and the next save takes it away.
TEST(Preferences, NoRunOfKilledSavesStallsOrLosesTheNextSave)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("corvane.ini");
    {
        Preferences prefs(path);
        prefs.setString("tacho.usage.mark", "1");
        ASSERT_TRUE(prefs.sync());
    }
    int kills = 0;
    std::string firstUnclean; // a stalled save costs seconds: the first one tells enough
    const auto nextSave = [&] {
        ++kills;
        if (!firstUnclean.empty())
            return;
        QTemporaryDir next; // the kills go on piling up in this folder
        if (const std::string why = whyTheNextSaveIsNotClean(copyOfTheFolder(path, next, 10s)); !why.empty())
            firstUnclean = "after kill " + std::to_string(kills) + ": " + why;
    };
    Preferences killed(path);
    killed.setString("killed", "in its save");
    for (int round = 0; round < 2; ++round)
        EXPECT_GT(test::killAtEachFileCall([&] { killed.sync(); }, nextSave), 0);
    EXPECT_EQ(firstUnclean, "");

    EXPECT_LE(strayBeside(path).size(), 1) << strayBeside(path).join(", ").toStdString();
    EXPECT_EQ(whyTheNextSaveIsNotClean(path), "");
}

// Another process saving the same file holds the lock: the save waits a few seconds at most, then
// gives up, the file kept as it was and the changes in memory. Once that process has let go, the
// next save goes through at once.
TEST(Preferences, TheLockOfAnotherProcessSavingIsKeptAndWaitedForAFewSecondsAtMost)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("corvane.ini");
    Preferences prefs(path);
    prefs.setString("tacho.usage.mark", "1");
    ASSERT_TRUE(prefs.sync());

    // The system's lock on the lock file, as the other process holds it through its save.
    const int holder = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    prefs.setString("offline_maps.bg", "installed");
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(prefs.sync());
    EXPECT_LT(took.elapsed(), 7000);
    EXPECT_TRUE(prefs.pending());
    EXPECT_EQ(readAtNextStart(path, {{"tacho.usage.mark", "1"}, {"offline_maps.bg", "installed"}}), 1);
    EXPECT_TRUE(QFile::exists(path + ".lock")) << "left to its holder";

    ::close(holder);
    took.restart();
    EXPECT_TRUE(prefs.sync());
    EXPECT_LT(took.elapsed(), 2000);
    EXPECT_EQ(readAtNextStart(path, {{"tacho.usage.mark", "1"}, {"offline_maps.bg", "installed"}}), 2);
    EXPECT_EQ(strayBeside(path), QStringList());
}

// The store makes its folder when it is not there, as the INI store did; where it cannot, the log
// says why.
TEST(Preferences, ASaveMakesAMissingFolderOrSaysWhyItCannot)
{
    struct Case {
        const char *what;
        const char *fileInTheWay; // under the temporary folder; null for none
        bool saved;
        const char *told; // in the warning
    };
    const Case cases[] = {
        {"two folders missing", nullptr, true, ""},
        {"a file where the folder should be", "config", false, "is a file, not a folder"},
    };
    static QStringList lines;
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        QTemporaryDir dir;
        if (c.fileInTheWay) {
            QFile file(QDir(dir.path()).filePath(c.fileInTheWay));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const QString path = QDir(dir.path()).filePath("config/corvane/corvane.ini");
        Preferences prefs(path);
        prefs.setString("api.server", "https://fleet.example");
        EXPECT_EQ(prefs.sync(), c.saved);
        EXPECT_EQ(prefs.pending(), !c.saved);
        if (c.saved) {
            EXPECT_EQ(readAtNextStart(path, {{"api.server", "https://fleet.example"}}), 1);
            EXPECT_TRUE(lines.isEmpty()) << lines.join('|').toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
            EXPECT_TRUE(lines[0].contains(c.told)) << lines[0].toStdString();
        }
    }
    qInstallMessageHandler(previous);
}

TEST(AppPaths, SandboxAndPlainNames)
{
    test::Sandbox sandbox;
    EXPECT_TRUE(AppPaths::supportDir().startsWith(sandbox.dir.path()));
    EXPECT_TRUE(QDir(AppPaths::supportDir()).exists());

    for (const char *ok : {"a.ddd", "C_20250312_0830_Иван.DDD", "..x"})
        EXPECT_TRUE(AppPaths::isPlainName(QString::fromUtf8(ok))) << ok;
    for (const char *bad : {"", ".", "..", "a/b", "a\\b", "c:x", "a\nb"})
        EXPECT_FALSE(AppPaths::isPlainName(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(AppPaths::fileName("C:\\maps\\bg.pmtiles"), "bg.pmtiles");
    EXPECT_EQ(AppPaths::fileName("/x/y/z.json"), "z.json");
}

TEST(SecureStore, FakeWithoutKeychainRefusesToPersist)
{
    fakes::FakeSecureStore store;
    EXPECT_TRUE(test::run(store.write("api.refreshToken", "t1")));
    EXPECT_EQ(test::run(store.read("api.refreshToken")), QString("t1"));
    store.available = false;
    EXPECT_FALSE(test::run(store.write("api.refreshToken", "t2")));
}
