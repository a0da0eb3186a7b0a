#include "fake_secure_store.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace corvane;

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
    for (const qint64 pages : {0, 1, 2}) {
        SCOPED_TRACE(pages);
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
        EXPECT_TRUE(prefs.pending());
        EXPECT_EQ(readAtNextStart(path, before), before.size()) << "the file on disk stays as it was";
        EXPECT_EQ(prefs.getString("key.7"), after["key.7"]) << "this run goes on with what was set";

        disk.release();
        EXPECT_TRUE(prefs.sync());
        EXPECT_EQ(readAtNextStart(path, after), after.size()) << "saved whole once there is room";
    }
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
