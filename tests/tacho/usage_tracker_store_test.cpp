/*
 * Checks how the usage counts of a driver go to text and back and how they are kept in the
 * preferences. A text is read with fromText, which turns version 2 into version 3, and compared
 * with what toText writes, so the expected strings fix the order of the members and the form of
 * absent values. Scalars of the wrong type fall back to the values of a fresh tracker, while
 * damaged lists and unknown versions throw json::JsonError. The last test writes through one
 * Preferences object, syncs it and reads the same path through a second one.
 */
#include "platform/preferences.h"
#include "tacho/usage_tracker.h"
#include "test_support.h"

#include <QDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::tacho;

namespace {

using test::utc;

// Three weekly rests kept as lengths, the last ending on 5 May.
const char *const kVersion2 =
    R"({"v":2,"wr":[2700,1500,2760],"lwe":"2024-05-05","x":["2024-05-06"],"r":["2024-05-07","2024-04-30"],)"
    R"("lr":12,"ld":300,"s":true})";
// Version 2 has one end date, that of the newest rest, so the older ends are placed a week apart
// before it: 5 May, 28 April, 21 April. The older two are marked weekly and the newest gets no
// kind. A plain day in r becomes 23:59 of that day.
const char *const kVersion2Migrated =
    R"({"v":3,"x":["2024-05-06"],"r":["2024-05-07T23:59:00.000Z","2024-04-30T23:59:00.000Z"],)"
    R"("l":[{"e":"2024-04-21T00:00:00.000Z","m":2700,"k":"weekly"},{"e":"2024-04-28T00:00:00.000Z","m":1500,)"
    R"("k":"weekly"},{"e":"2024-05-05T00:00:00.000Z","m":2760}],"lr":12,"ld":300,"s":true,"ls":null,"ck":null,)"
    R"("cs":null,"ca":null})";

const char *const kVersion3 =
    R"({"v":3,"x":["2024-05-06","2024-05-07"],"r":["2024-05-07T05:00:00.000Z"],)"
    R"("l":[{"e":"2024-05-05T22:00:00.000Z","m":2760,"k":"weekly"},{"e":"2024-05-09T10:00:00.000Z","m":1500}],)"
    R"("lr":0,"ld":545,"s":false,"ls":"2024-05-09T10:15:30.250Z","ck":"daily","cs":"2024-05-08T10:00:00.000Z",)"
    R"("ca":null})";

const char *const kFresh =
    R"({"v":3,"x":[],"r":[],"l":[],"lr":0,"ld":0,"s":false,"ls":null,"ck":null,"cs":null,"ca":null})";

} // namespace

TEST(UsageTrackerStore, AnOlderTextIsMigrated)
{
    const UsageTracker tracker = UsageTracker::fromText(kVersion2);
    EXPECT_EQ(tracker.toText(), QString(kVersion2Migrated));
    // The newest rest is judged by the usual rule: 46 h is weekly.
    ASSERT_TRUE(tracker.lastWeekly());
    EXPECT_EQ(tracker.lastWeekly()->end, utc(2024, 5, 5));
    EXPECT_EQ(tracker.reducedInARow(), 0);

    // Without a readable end date or without lengths no rest can be placed, so l stays empty. A
    // whole number is kept as it stands, here lr of -3, but s given as 1 is no boolean and becomes
    // false.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"v":2,"wr":[2700],"lwe":"May 5","lr":-3})",
         R"({"v":3,"x":[],"r":[],"l":[],"lr":-3,"ld":0,"s":false,"ls":null,"ck":null,"cs":null,"ca":null})"},
        {R"({"v":2,"lwe":"2024-05-05","s":1})", kFresh},
        {R"({"v":2,"wr":[],"lwe":"2024-05-05"})", kFresh},
    };
    for (const auto &[text, migrated] : cases)
        EXPECT_EQ(UsageTracker::fromText(text).toText(), QString(migrated)) << text;
}

TEST(UsageTrackerStore, ATextLoadsAndSavesBackUnchanged)
{
    for (const char *text : {kVersion3, kVersion2Migrated, kFresh})
        EXPECT_EQ(UsageTracker::fromText(text).toText(), QString(text));

    const UsageState s = UsageTracker::fromText(kVersion3).state;
    EXPECT_EQ(s.longRests, (QList<LongRest>{{utc(2024, 5, 5, 22), 2760, "weekly"},
                                            {utc(2024, 5, 9, 10), 1500, std::nullopt}}));
    EXPECT_EQ(s.lastDailyDriving, 545);
    // 10:15 plus 30250 ms is 10:15:30.250, so the milliseconds have to survive loading.
    EXPECT_EQ(s.lastSeen, utc(2024, 5, 9, 10, 15).addMSecs(30250));
    EXPECT_EQ(s.currentKind, QString("daily"));
    EXPECT_EQ(s.currentStart, utc(2024, 5, 8, 10));
    EXPECT_EQ(s.cardAsOf, std::nullopt);
}

TEST(UsageTrackerStore, LoosePartsOfATextCountAsAbsent)
{
    // A scalar of the wrong type or an impossible date (month 13) reads as not given, and so does
    // null in place of a list. A list member of another type is an error, as the next test shows.
    for (const char *text : {R"({"v":3,"lr":"5","ld":1.5,"s":"true","ls":"soon","ck":7,"cs":3,"ca":"2024-13-01"})",
                             R"({"v":3,"x":null,"r":null,"l":null,"lr":null,"s":null})"})
        EXPECT_EQ(UsageTracker::fromText(text).toText(), QString(kFresh)) << text;
}

TEST(UsageTrackerStore, AMalformedTextFailsNamingTheMember)
{
    // The second text must occur in the message of the error. The version is judged before the
    // members: version 4 with x of 5 complains about the version and not about x.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"v":3,"x":"2024-05-06"})", "\"x\""},
        {R"({"v":3,"x":[20240506]})", "\"x\""},
        {R"({"v":3,"r":{}})", "\"r\""},
        {R"({"v":3,"l":"none"})", "\"l\""},
        {R"({"v":3,"l":[3]})", "\"l\""},
        {R"({"v":3,"l":[{"e":"soon","m":1500}]})", "\"l\""},
        {R"({"v":3,"l":[{"m":1500}]})", "\"l\""},
        {R"({"v":3,"l":[{"e":"2024-05-05T22:00:00.000Z","m":1500.5}]})", "\"l\""},
        {R"({"v":2,"wr":[2700,"45 h"],"lwe":"2024-05-05"})", "\"wr\""},
        {R"({"v":2,"wr":2700,"lwe":"2024-05-05"})", "\"wr\""},
        {R"({"v":2,"r":[1]})", "\"r\""},
        // A version this build does not know (a newer build wrote it) is not read as a fresh tracker.
        {R"({"v":4,"x":["2024-05-06"],"t":[]})", "version 4"},
        {R"({"v":4,"x":5})", "version 4"},
        {R"({"v":"3","x":["2024-05-06"]})", "version \"3\""},
        {R"({"x":["2024-05-06"]})", "no version"},
        {R"([{"v":3}])", "not a JSON object"},
        {R"({"v":3,)", "not a JSON object"},
        {"", "not a JSON object"},
    };
    for (const auto &[text, named] : cases) {
        SCOPED_TRACE(text);
        try {
            UsageTracker::fromText(text);
            ADD_FAILURE() << "no error";
        } catch (const json::JsonError &e) {
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
    }
}

TEST(UsageTrackerStore, EachDriverHasATrackerInThePreferences)
{
    test::Sandbox sandbox;
    const QString path = QDir(sandbox.dir.path()).filePath("usage.ini");
    UsageTracker tracker = UsageTracker::fromText(kVersion3);
    {
        Preferences prefs(path);
        tracker.save(prefs, "  Иван ПЕТРОВ ");
        // Stored under the key for "Broken" and loaded below as "broken", so the key has to ignore
        // case.
        prefs.setString(UsageTracker::key("Broken"), R"({"v":3,"x":"no"})");
        prefs.sync();
    }
    const Preferences prefs(path);
    // Spaces around the name are dropped and the letters lowered, Cyrillic ones too.
    EXPECT_EQ(prefs.getString("tacho.usage.иван петров"), QString(kVersion3));
    EXPECT_EQ(UsageTracker::load(prefs, "иван петров"), tracker);
    // No stored text gives a fresh tracker, whereas a stored text that cannot be read throws, so
    // damaged counts do not pass for zero.
    EXPECT_EQ(UsageTracker::load(prefs, "Georgi").toText(), QString(kFresh));
    EXPECT_THROW(UsageTracker::load(prefs, "broken"), json::JsonError);
}
