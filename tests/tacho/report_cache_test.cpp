/*
 * Checks how reports are kept on disk: cacheKey turns a list of parts into a key fit for a file
 * name, and ReportFolder stores each answer with its fetch time as one JSON file and reads it
 * back. The conversion helpers that read loosely typed answers are tested beside it. Each folder
 * test first makes a Sandbox, whose clock supplies the current time and zone, and only then the
 * ReportFolder. Some tests write raw files through fileOf to reach records that write would not
 * produce.
 */
#include "tacho/report_cache.h"

#include "core/iso_time.h"
#include "file_call_kill.h"
#include "platform/app_paths.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace corvane::tacho {
namespace {

using test::Sandbox;

TEST(ReportCacheKey, EveryCharacterOutsideTheSafeSetBecomesAnUnderscore)
{
    struct Case {
        QStringList parts;
        QString key;
    };
    // Parts are joined by two underscores, and an empty part keeps its place: month, empty,
    // 2024-05 gives month____2024-05. Each unsafe character becomes its own underscore without
    // merging, so the three in "+ä." give three.
    const Case cases[] = {
        {{"month", "", "2024-05", "Europe/Sofia", "bg"}, "month____2024-05__Europe_Sofia__bg"},
        {{"months", "", "", "UTC", "en"}, "months______UTC__en"},
        {{"", "Europe/Sofia"}, "__Europe_Sofia"},
        {{"report", "America/Argentina/Buenos_Aires", "en"}, "report__America_Argentina_Buenos_Aires__en"},
        {{"A B+ä.1", "UTC"}, "A_B___1__UTC"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cacheKey(c.parts), c.key) << c.parts.join('|').toStdString();
}

TEST(ReportConversions, ReadNumbersFlagsAndListsLeniently)
{
    const Json o = Json::parse(R"({"a": 3.9, "b": -2.5, "c": "7", "d": null, "t": true, "s": "true",
                                   "l": [{"x": 1}, 2, "y", {"x": 2}], "o": {"k": 1}})");
    // Fractions are cut toward zero, so -2.5 gives -2, not -3. A number in quotes is not parsed
    // and counts as 0, like a missing member.
    EXPECT_EQ(report::toInt(o, "a"), 3);
    EXPECT_EQ(report::toInt(o, "b"), -2);
    EXPECT_EQ(report::toInt(o, "c"), 0);
    EXPECT_EQ(report::toInt(o, "missing"), 0);
    EXPECT_EQ(report::intOrNull(o, "a"), 3);
    // Unlike toInt, this keeps a value that is no number apart from a real 0.
    EXPECT_EQ(report::intOrNull(o, "c"), std::nullopt);
    EXPECT_EQ(report::intOrNull(o, "d"), std::nullopt);
    EXPECT_TRUE(report::flag(o, "t"));
    EXPECT_FALSE(report::flag(o, "s"));
    // The 2 and the "y" in the list are skipped, so index 1 is the object with x = 2.
    ASSERT_EQ(report::maps(o, "l").size(), 2u);
    EXPECT_EQ(report::maps(o, "l")[1]["x"], 2);
    EXPECT_TRUE(report::maps(o, "o").empty());
    EXPECT_TRUE(report::objectOrNull(o, "d").empty());
    EXPECT_THROW(report::objectOrNull(o, "c"), json::JsonError);
}

TEST(ReportFolderRecord, WritesAtThenDataAndReadsThemBack)
{
    Sandbox box;
    ReportFolder folder("card_activity");
    const QDateTime at(QDate(2024, 5, 1), QTime(14, 3, 22, 123), QTimeZone::utc());
    folder.write("k", Json{{"z", 1}, {"a", 2}}, at);

    QFile f(AppPaths::supportPath("card_activity/k.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares exact bytes: "at" comes first, and the members of data keep the order they were
    // given, z before a.
    EXPECT_EQ(f.readAll(), QByteArray(R"({"at":"2024-05-01T14:03:22.123Z","data":{"z":1,"a":2}})"));

    const auto kept = folder.read(folder.fileOf("k"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data, (Json{{"z", 1}, {"a", 2}}));
    EXPECT_EQ(kept->at, at);
    EXPECT_FALSE(kept->fresh);
    EXPECT_EQ(folder.read(folder.fileOf("absent")), std::nullopt);
}

TEST(ReportFolderRecord, AKeptTimeIsTheSameInstantInAnyZoneAndOverAClockChange)
{
    struct Case {
        const char *name;
        const char *written;
        const char *read;
        QDateTime at;
    };
    // Wall time alone would be ambiguous in the last two cases: 00:30 UTC and 01:30 UTC on 26
    // October are both 03:30 in Sofia, so the record must carry its offset.
    const Case cases[] = {
        {"Sofia, then Berlin", "Europe/Sofia", "Europe/Berlin", test::utc(2025, 3, 12, 7)},
        {"New York, then Sofia", "America/New_York", "Europe/Sofia", test::utc(2025, 3, 12, 7)},
        // The hour that repeats when summer time ends.
        {"Sofia's autumn night", "Europe/Sofia", "Europe/Sofia", test::utc(2025, 10, 26, 0, 30)},
        {"New York's autumn night", "America/New_York", "America/New_York", test::utc(2025, 11, 2, 5, 30)},
    };
    for (const char *tz : test::kTestZones) {
        test::ZoneGuard guard(tz);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(tz) + ": " + c.name);
            Sandbox box;
            ReportFolder folder("card_activity");
            box.clock.setNow(fromDateTime(c.at));
            box.clock.setLocalZone(QTimeZone(c.written));
            folder.write("k", Json::object(), keptNow());
            box.clock.setLocalZone(QTimeZone(c.read));
            const auto kept = folder.read(folder.fileOf("k"));
            ASSERT_TRUE(kept);
            // The instant stays the same while the zone is the reader's, not the writer's.
            EXPECT_EQ(kept->at.toUTC(), c.at);
            EXPECT_EQ(kept->at.timeZone(), QTimeZone(c.read));
        }
    }

    // A record written before times carried their offset still reads as a wall time of the zone.
    Sandbox box;
    box.clock.setLocalZone(QTimeZone("Europe/Sofia"));
    ReportFolder folder("card_activity");
    QFile f(folder.fileOf("old"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"at":"2024-05-01T10:00:00.000","data":{}})");
    f.close();
    // 10:00 in Sofia on 1 May is summer time, UTC+3, hence 07:00 UTC.
    EXPECT_EQ(folder.read(f.fileName())->at.toUTC(), test::utc(2024, 5, 1, 7));
}

TEST(ReportFolderRecord, RefusesRecordsWithoutAnAnswerObject)
{
    Sandbox box;
    ReportFolder folder("card_activity");
    struct Case {
        QByteArray text;
        bool readable;
    };
    // The nesting must end in an exception; following 100000 levels by recursion could exhaust the
    // stack.
    const int depth = 100'000;
    const Case cases[] = {
        {R"({"at":"2024-05-01T10:00:00","data":{}})", true},
        {R"({"data":{}})", true},           // no "at": now
        {R"({"at":"yesterday","data":{}})", true}, // unparsable: now
        {R"({"at":5,"data":{}})", false},
        {R"({"at":"2024-05-01T10:00:00","data":[]})", false},
        {R"([])", false},
        {R"({"at":)", false},
        // nested far deeper than any answer
        {R"({"at":"2024-05-01T10:00:00","data":{"days":)" + QByteArray("{\"a\":").repeated(depth) + "1"
             + QByteArray(depth, '}') + "}}",
         false},
    };
    for (const Case &c : cases) {
        QFile f(folder.fileOf("r"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        if (c.readable)
            EXPECT_TRUE(folder.read(f.fileName())) << c.text.left(60).constData();
        else
            EXPECT_ANY_THROW(folder.read(f.fileName())) << c.text.left(60).constData();
    }
    QFile f(folder.fileOf("r"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"data":{}})");
    f.close();
    EXPECT_EQ(folder.read(f.fileName())->at, box.clock.nowLocal());
}

// A record is written while the app is killed before each of its file calls in turn: whatever
// file the folder then holds carries its own fetch time as its file time, so that the newest by
// time is the newest fetched.
TEST(ReportFolderRecord, ARecordsFileTimeIsItsOwnAfterAKillAtAnyCall)
{
    Sandbox box;
    ReportFolder folder("card_activity");
    // The 250 ms would be lost if the file time were kept in whole seconds.
    const QDateTime first(QDate(2024, 5, 1), QTime(8, 0, 0, 250), QTimeZone::utc());
    folder.write("old", Json{{"n", 1}}, first);
    folder.write("k", Json{{"n", 2}}, first.addSecs(60));
    const auto eachHoldsItsTime = [&] {
        for (const QFileInfo &file : QDir(folder.path()).entryInfoList({"*.json"}, QDir::Files)) {
            const auto kept = folder.read(file.filePath());
            ASSERT_TRUE(kept);
            EXPECT_EQ(file.lastModified().toUTC().toString(Qt::ISODateWithMs),
                      kept->at.toUTC().toString(Qt::ISODateWithMs))
                << file.fileName().toStdString();
        }
    };
    // The check runs at each kill, when k.json may hold either the old record or the new one.
    const int kills = test::killAtEachFileCall(
        [&] { folder.write("k", Json{{"n", 3}}, first.addSecs(3600)); }, eachHoldsItsTime);
    // Guards against a run that killed nothing and so checked nothing.
    EXPECT_GE(kills, 3);
    // A final uncut write settles k at 09:00:00.250, an hour after old, which makes it the newest.
    folder.write("k", Json{{"n", 3}}, first.addSecs(3600));
    eachHoldsItsTime();
    EXPECT_EQ(QFileInfo(folder.newestJson()).fileName(), "k.json");
}

TEST(ReportFolderLookup, FallbacksPickTheLastByNameOrTheNewestJson)
{
    Sandbox box;
    ReportFolder folder("card_infringements");
    // The minute sets the fetch time apart from the write order: the record written last, at
    // 10:02, is not the newest.
    const auto write = [&](const QString &key, int minute) {
        folder.write(key, Json::object(), QDateTime(QDate(2024, 5, 1), QTime(10, minute), QTimeZone::utc()));
    };
    write("month____2024-05__UTC__bg", 1);
    write("month____2024-05__Europe_Sofia__bg", 3);
    write("month____2024-06__Europe_Sofia__bg", 2);
    // By name, UTC sorts after Europe_Sofia and wins although its record is the oldest, from
    // 10:01.
    EXPECT_EQ(QFileInfo(folder.lastWithPrefix("month____2024-05__")).fileName(), "month____2024-05__UTC__bg.json");
    // A prefix has to match in full: month____ differs from months__ at the sixth character.
    EXPECT_EQ(folder.lastWithPrefix("months__"), QString());
    EXPECT_EQ(QFileInfo(folder.newestJson()).fileName(), "month____2024-05__Europe_Sofia__bg.json");
}

} // namespace
} // namespace corvane::tacho
