/*
 * Checks how raw answers of the tachograph become minutes, counters, texts and a position. Time
 * lists are cut into two-byte values and then spread over named fields by slot, or put together
 * from single values when no list is at hand. Absent data has three forms: -1 inside the time
 * lists, an empty optional for single values, and LiveDataError for records too short or malformed
 * to read. The decoders are called directly with literal bytes, so the tests share no state.
 */
#include "tacho/live_data_error.h"
#include "tacho/vdo_protocol.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane::tacho;

using corvane::test::bytes;

namespace {

// Sixteen minute values as the tachograph sends them, written out byte by byte.
const QByteArray remainingData = bytes({
    0x00, 0x5A, // 0 driving to break 90
    0x00, 0x5A, // 1
    0x00, 0x2D, // 2 break 45
    0xFF, 0xFF, // 3 rest left: none
    0x01, 0x2C, // 4
    0x00, 0x00, // 5
    0x01, 0xC2, // 6 daily driving left 450
    0x02, 0x58, // 7 daily rest in 600
    0x02, 0x1C, // 8 daily rest 540
    0x0A, 0x8C, // 9 weekly driving left 2700
    0x12, 0xC0, // 10 weekly rest in 4800
    0x08, 0x70, // 11 weekly rest 2160
    0x00, 0x78, // 12 compensation 120
    0x00, 0x00, // 13 compensation 0
    0xFF, 0xFE, // 14 65534: a real value
    0xFF, 0xFF, // 15
});

} // namespace

// Values are read high byte first, so 0x0A8C is 10 * 256 + 140 = 2700. 0xFFFF means none and
// becomes -1, while 0xFFFE remains 65534. Slots without a named field can still be read through
// slotValues.
TEST(TimesRemaining, NamedFieldsComeFromTheirSlots)
{
    const auto t = TimesRemaining::fromData(remainingData);
    EXPECT_EQ(t.slotValues, (QList<int>{90, 90, 45, -1, 300, 0, 450, 600, 540, 2700, 4800, 2160, 120, 0, 65534, -1}));
    EXPECT_EQ(t.drivingToBreak, 90);
    EXPECT_EQ(t.breakMin, 45);
    EXPECT_EQ(t.restLeft, -1);
    EXPECT_EQ(t.dailyDrivingLeft, 450);
    EXPECT_EQ(t.dailyRestIn, 600);
    EXPECT_EQ(t.dailyRestMin, 540);
    EXPECT_EQ(t.weeklyDrivingLeft, 2700);
    EXPECT_EQ(t.weeklyRestIn, 4800);
    EXPECT_EQ(t.weeklyRestMin, 2160);
    EXPECT_EQ(t.compensation1, 120);
    EXPECT_EQ(t.compensation2, 0);
    EXPECT_EQ(t.compensation3, 65534);
}

TEST(TimesRemaining, AllFfGivesMinusOneEverywhere)
{
    const auto t = TimesRemaining::fromData(QByteArray(32, '\xFF'));
    // The parentheses matter: they make sixteen elements of -1, whereas braces would make a list
    // of the two numbers 16 and -1.
    EXPECT_EQ(t.slotValues, QList<int>(16, -1));
    EXPECT_EQ(t.drivingToBreak, -1);
    EXPECT_EQ(t.compensation3, -1);
}

// Each value is 100 plus its slot, so an expected 105 shows that the field comes from slot 5.
// Slots 4, 6, 7, 11 and 15 are not tied to a field here.
TEST(TimesAccumulated, NamedFieldsComeFromTheirSlots)
{
    QList<int> values;
    for (int i = 0; i < 16; ++i)
        values.append(100 + i);
    const auto t = TimesAccumulated::fromValues(values);
    EXPECT_EQ(t.drivingSinceBreak, 100);
    EXPECT_EQ(t.dailyDriving, 101);
    EXPECT_EQ(t.twoWeekDriving, 102);
    EXPECT_EQ(t.weeklyDriving, 103);
    EXPECT_EQ(t.currentRest, 105);
    EXPECT_EQ(t.workDay, 108);
    EXPECT_EQ(t.weeklyWork, 109);
    EXPECT_EQ(t.workNoBreak, 110);
    EXPECT_EQ(t.workDayLimit, 112);
    EXPECT_EQ(t.weeklyWorkLimit, 113);
    EXPECT_EQ(t.workNoBreakLimit, 114);
}

TEST(TimeLists, LengthRules)
{
    // 15 values (30 bytes) are enough; 29 bytes (14 values and an odd byte) are not.
    EXPECT_EQ(TimesAccumulated::fromData(QByteArray(30, '\0')).slotValues.size(), 15);
    // The odd last byte is dropped, which leaves 15 values.
    EXPECT_EQ(TimesRemaining::fromData(QByteArray(31, '\0')).slotValues.size(), 15);
    EXPECT_THROW(TimesRemaining::fromData(QByteArray(29, '\0')), LiveDataError);
    EXPECT_THROW(TimesAccumulated::fromData(QByteArray()), LiveDataError);
    EXPECT_EQ(words16(bytes({0x12, 0x34, 0xFF})), QList<int>{0x1234});
    // 0xFFFE is the largest real value; 0xFFFF and anything above it become -1.
    EXPECT_EQ(minutes({0, 0xFFFE, 0xFFFF, 0x10000}), (QList<int>{0, 0xFFFE, -1, -1}));
}

// Single values are placed into the same slots that the full lists use, so readers of the named
// fields need not know which way the data came. Slots with no source hold -1.
TEST(StandardTimes, BuildBothListsFromSingleValues)
{
    StandardTimeValues v;
    v.f923 = 30;   // driving since break
    v.f925 = 7;
    v.f927 = 95;   // current rest
    v.f938 = 4000;
    v.f99a = 200;
    v.f99b = 1800;
    v.f9ad = 0xFFFF; // none
    v.f9c7 = 45;
    v.f9c9 = 0x10000; // out of range
    // f9cb missing

    struct Case {
        const char *name;
        std::optional<int> state;
        int currentRest;
    };
    // The rest time of 95 is taken over only in state 0. In another state, or when the state is
    // unknown, it is 0 and not -1.
    const Case cases[] = {{"resting", 0, 95}, {"driving", 3, 0}, {"state unknown", std::nullopt, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [acc, rem] = standardTimes(c.state, v);
        // f923, f99a, f938, f99b and f925 fill slots 0 to 4 in that order, followed by the rest
        // time.
        EXPECT_EQ(acc.slotValues,
                  (QList<int>{30, 200, 4000, 1800, 7, c.currentRest, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
        // f9c7 lands in slot 12. The value that is out of range and the one never set both end as
        // -1, just like the 0xFFFF in f9ad.
        EXPECT_EQ(rem.slotValues, (QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 45, -1, -1, -1}));
        EXPECT_EQ(acc.drivingSinceBreak, 30);
        EXPECT_EQ(acc.dailyDriving, 200);
        EXPECT_EQ(acc.currentRest, c.currentRest);
        EXPECT_EQ(rem.drivingToBreak, -1);
        EXPECT_EQ(rem.compensation1, 45);
    }
    // One source fills two slots: f9ad is written to both slot 0 and slot 1.
    v.f9ad = 120;
    const auto rem = standardTimes(0, v).second;
    EXPECT_EQ(rem.slotValues[0], 120);
    EXPECT_EQ(rem.slotValues[1], 120);
    EXPECT_EQ(rem.drivingToBreak, 120);
}

TEST(LiveValues, PowerOdometerCardsAndCounters)
{
    // 24.6 V, values 1..5 unused, ignition value 0x0100.
    const QByteArray power = bytes({0x00, 0xF6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00});
    // The first word is in tenths of a volt: 0x00F6 is 246, so 24.6. In the seventh word 0x0100
    // counts as ignition on and 0x0064 as off. All 14 bytes are needed, hence the exception for
    // 13.
    EXPECT_EQ(PowerInfo::fromData(power), (PowerInfo{24.6, true}));
    EXPECT_EQ(PowerInfo::fromData(bytes({0x00, 0x78, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x64})), (PowerInfo{12.0, false}));
    EXPECT_THROW(PowerInfo::fromData(power.left(13)), LiveDataError);

    // The counter is in steps of 5 metres: 0x0178BD4F is 24689999, which gives 123449.995 km.
    EXPECT_DOUBLE_EQ(odometerKm(bytes({0x01, 0x78, 0xBD, 0x4F})), 24689999 * 5 / 1000.0);
    // Four 0xFF bytes are an ordinary unsigned number here, not a sign for "none", and a fifth
    // byte is ignored. The expected value is written as a double because the product would not fit
    // an int.
    EXPECT_DOUBLE_EQ(odometerKm(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00})), 4294967295.0 * 5 / 1000.0);
    EXPECT_THROW(odometerKm(bytes({0x01, 0x02, 0x03})), LiveDataError);

    // The first byte alone decides, so a later 0x01 does not make a card present. No data gives no
    // answer, which is different from false.
    EXPECT_EQ(cardInSlot(bytes({0x01})), true);
    EXPECT_EQ(cardInSlot(bytes({0x00, 0x01})), false);
    EXPECT_EQ(cardInSlot(QByteArray()), std::nullopt);

    struct Count {
        QByteArray data;
        std::optional<int> value;
    };
    // 253 is the highest count; 0xFE and 0xFF mean no value, whatever follows them.
    const Count counts[] = {{bytes({0x02}), 2}, {bytes({0x00}), 0}, {bytes({0xFD}), 253},
                            {bytes({0xFE}), std::nullopt}, {bytes({0xFF, 0x01}), std::nullopt},
                            {QByteArray(), std::nullopt}};
    for (const auto &c : counts)
        EXPECT_EQ(countValue(c.data), c.value) << c.data.toHex().toStdString();

    EXPECT_EQ(driver2TwoWeekMinutes(bytes({0x0B, 0xB8})), 3000);
    EXPECT_EQ(driver2TwoWeekMinutes(bytes({0xFF, 0xFF})), std::nullopt);
    EXPECT_EQ(driver2TwoWeekMinutes(bytes({0x0B})), std::nullopt);
    // Unlike the function above, this one returns 0xFFFF as it is. Turning it into "none" is left
    // to later steps, as standardTimes does for its inputs.
    EXPECT_EQ(minuteValue(bytes({0xFF, 0xFF, 0x00})), 0xFFFF);
    EXPECT_EQ(minuteValue(QByteArray()), std::nullopt);

    // 0x0B is binary 1011 and gives 3, so bit 3 is not part of the state.
    EXPECT_EQ(workingState(bytes({0x0B})), 3);
    EXPECT_EQ(workingState(bytes({0x00})), 0);
    EXPECT_EQ(workingState(QByteArray()), std::nullopt);
}

// The two decoders treat the same bytes differently. The driver name is split at unprintable
// bytes, its parts are trimmed, blank ones are dropped, and the surname, which comes first in the
// data, is moved to the end. The plain text only loses the unprintable bytes and the blanks at
// both ends; blanks inside it stay.
TEST(LiveText, NamesAndPrintableText)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString driver;
        QString ascii;
    };
    // Lengths are given where the data holds a zero byte, which would otherwise end the string.
    // The first literal is split because "\x01BBB" would be read as one long hex escape.
    const Case cases[] = {
        {"surname then first names", QByteArray("AAA\x00\x01" "BBB", 8), QStringLiteral("BBB AAA"), QStringLiteral("AAABBB")},
        {"code pages and padding", QByteArray("\x01IVANOV    \x01PETAR GEORGIEV  "), QStringLiteral("PETAR GEORGIEV IVANOV"),
         QStringLiteral("IVANOV    PETAR GEORGIEV")},
        {"only separators", QByteArray("\x00\x01\x7F\xFF", 4), QString(), QString()},
        {"blank fields dropped", QByteArray("  \x00 X \x00   ", 10), QStringLiteral("X"), QStringLiteral("X")},
        {"empty", QByteArray(), QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeDriverName(c.bytes), c.driver);
        EXPECT_EQ(asciiTrim(c.bytes), c.ascii);
    }
    // The first byte is not part of the plate, so a single "A" leaves nothing.
    EXPECT_EQ(plateText(QByteArray("\x01" "CB 1234 AB   ", 14)), QStringLiteral("CB 1234 AB"));
    EXPECT_EQ(plateText(QByteArray("A", 1)), QString());
}

TEST(GpsFix, PositionTimeAndSatellites)
{
    // Positions are written as degrees followed by two digits of minutes: 4807.038 is 48 + 7.038 /
    // 60 = 48.1173, negative for S, and longitude has three digits of degrees and is negative for
    // W.
    const QByteArray record = "$GNAMC,123519.00,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W*6A\r\n"
                              "$GNASA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n";
    const GpsFix fix = GpsFix::parse(record);
    EXPECT_TRUE(fix.valid);
    EXPECT_FALSE(fix.text.contains(QLatin1Char('\r')));
    EXPECT_TRUE(fix.text.startsWith(QStringLiteral("$GNAMC,123519.00,A,")));
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(fix.lat && fix.lng && fix.speedKmh && fix.courseDeg && fix.hdop && fix.time && fix.satellites);
    EXPECT_NEAR(*fix.lat, -48.1173, 1e-9);
    EXPECT_NEAR(*fix.lng, -(11 + 31.0 / 60), 1e-9);
    // The record gives speed in knots, and one knot is 1.852 km/h.
    EXPECT_NEAR(*fix.speedKmh, 22.4 * 1.852, 1e-9);
    EXPECT_DOUBLE_EQ(*fix.courseDeg, 84.4);
    // The second of the last three numbers is taken, 1.3 between 2.5 and 2.1.
    EXPECT_DOUBLE_EQ(*fix.hdop, 1.3);
    // Only the filled places among the twelve count: 04, 05, 09, 12 and 24.
    EXPECT_EQ(*fix.satellites, 5);
    // The date is day, month and two-digit year, and the year is counted from 2000, so 94 is 2094.
    EXPECT_EQ(*fix.time, QDateTime(QDate(1994 + 100, 3, 23), QTime(12, 35, 19), QTimeZone::utc()));
}

TEST(GpsFix, InvalidShortAndOddRecords)
{
    struct Case {
        const char *name;
        QByteArray record;
        bool valid;
        bool hasTime;
        bool hasPosition;
        std::optional<double> course;
        std::optional<int> satellites;
    };
    // The parts of a fix fail separately. Status V removes the position but leaves time and
    // course, and a date or clock of the wrong length removes only the time. A sentence with too
    // few fields yields nothing at all. The satellite sentence needs 17 fields after its name, and
    // an unreadable number among its last three does not disturb the count of 3.
    const Case cases[] = {
        {"status V keeps the time, drops the position", "GPAMC,081500,V,4807.038,N,01131.000,E,,,010125", false, true, false,
         std::nullopt, std::nullopt},
        {"course is read while invalid", "GPAMC,081500,V,,,,,0.0,123.5,010125", false, true, false, 123.5, std::nullopt},
        {"eight fields are not enough", "GPAMC,081500,A,4807.038,N,01131.000,E,1.0", false, false, false, std::nullopt,
         std::nullopt},
        {"no sentence", "nothing here", false, false, false, std::nullopt, std::nullopt},
        {"sentence ends at a blank", "GPAMC,081500,A,4807.038,N 01131.000,E,1,2,010125", false, false, false,
         std::nullopt, std::nullopt},
        {"date of five characters gives no time", "GPAMC,081500,A,4807.038,N,01131.000,E,1,2,10125", true, false, true,
         2.0, std::nullopt},
        {"short clock gives no time", "GPAMC,0815,A,4807.038,N,01131.000,E,1,2,010125", true, false, true, 2.0,
         std::nullopt},
        {"sixteen satellite fields are not enough",
         "GPAMC,081500,A,4807.038,N,01131.000,E,1,2,010125 GPASA,A,3,1,2,3,,,,,,,,,,1.0,2.0", true, true, true, 2.0,
         std::nullopt},
        {"seventeen satellite fields",
         "GPAMC,081500,A,4807.038,N,01131.000,E,1,2,010125 GPASA,A,3,1,2,3,,,,,,,,,,1.0,x,2.0", true, true, true, 2.0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const GpsFix fix = GpsFix::parse(c.record);
        EXPECT_EQ(fix.valid, c.valid);
        EXPECT_EQ(fix.time.has_value(), c.hasTime);
        // Latitude and longitude are checked against one flag, since in these records they appear
        // or vanish together.
        EXPECT_EQ(fix.lat.has_value(), c.hasPosition);
        EXPECT_EQ(fix.lng.has_value(), c.hasPosition);
        EXPECT_EQ(fix.courseDeg, c.course);
        EXPECT_EQ(fix.satellites, c.satellites);
    }
}

TEST(GpsFix, NumbersThatDoNotParse)
{
    // Speed that is not a number counts as 0; a coordinate too short or not a number is absent.
    const GpsFix fix = GpsFix::parse("GPAMC,081500,A,480,N,0113x.000,E,fast,,010125");
    EXPECT_TRUE(fix.valid);
    EXPECT_EQ(fix.lat, std::nullopt);
    EXPECT_EQ(fix.lng, std::nullopt);
    // A zero may therefore stand for unreadable text as well as for standstill, while an empty
    // course is absent.
    EXPECT_EQ(fix.speedKmh, 0.0);
    EXPECT_EQ(fix.courseDeg, std::nullopt);
    const GpsFix north = GpsFix::parse("GPAMC,081500,A,4230.000,N,02319.314,E,0,0,010125");
    // 30 minutes are half a degree, so 4230.000 gives 42.5.
    EXPECT_NEAR(*north.lat, 42.5, 1e-9);
    EXPECT_NEAR(*north.lng, 23 + 19.314 / 60, 1e-9);
}

// Two kinds of bad time are kept apart. A character that is not a digit means a damaged record and
// throws. Digits that form no real moment, such as day 32 of month 13 or 25:60, leave the time
// empty and the call succeeds.
TEST(GpsFix, TimeWithNonDigitsFailsAndImpossibleDatesGiveNone)
{
    EXPECT_THROW(GpsFix::parse("GPAMC,08a500,A,4807.038,N,01131.000,E,1,2,010125"), LiveDataError);
    EXPECT_THROW(GpsFix::parse("GPAMC,081500,A,4807.038,N,01131.000,E,1,2,01-125"), LiveDataError);
    EXPECT_EQ(GpsFix::parse("GPAMC,081500,A,4807.038,N,01131.000,E,1,2,321325").time, std::nullopt);
    EXPECT_EQ(GpsFix::parse("GPAMC,256000,A,4807.038,N,01131.000,E,1,2,010125").time, std::nullopt);
}
