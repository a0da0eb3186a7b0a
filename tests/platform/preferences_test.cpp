#include "fake_secure_store.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "test_support.h"

#include <QDir>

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
