/*
 * Checks the functions that turn tachograph times and the usage tracker into the texts, figures
 * and colours of the dashboard's cards. The tests fill in just the fields they need, pass a fixed
 * now where a card takes one, and compare the returned view, so neither a window nor the real
 * clock takes part. Two clocks run through the expectations: weeks and tracked days are counted in
 * UTC, while times of day are shown in the zone of now. That is why several tests repeat the same
 * instant in different zones.
 */
#include "test_support.h"
#include "ui/dashboard/dashboard_cards.h"
#include "ui/dashboard/state_colors.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;
using namespace corvane::ui::dashboard;
using corvane::tacho::LongRest;
using corvane::tacho::TimesAccumulated;
using corvane::tacho::TimesRemaining;
using corvane::tacho::UsageTracker;

namespace {

// Has to stand before kWednesday, which uses it: constants of one file that are set up at run time
// are set up in the order they are written.
const QTimeZone kSofia("Europe/Sofia");
// Wednesday 12.03.2025 10:00 in Sofia.
const QDateTime kWednesday(QDate(2025, 3, 12), QTime(10, 0), kSofia);
// The narrow no-break space expected between groups of thousands.
const QString kNarrow = QString(QChar(0x202F));

// Takes pairs of a member pointer and a value, so a test names only the fields it is about and the
// others keep their defaults.
TimesRemaining remaining(std::initializer_list<std::pair<int TimesRemaining::*, int>> values)
{
    TimesRemaining r;
    for (auto [field, v] : values)
        r.*field = v;
    return r;
}
TimesAccumulated accumulated(std::initializer_list<std::pair<int TimesAccumulated::*, int>> values)
{
    TimesAccumulated a;
    for (auto [field, v] : values)
        a.*field = v;
    return a;
}
QDateTime utc(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc()); }

TEST(TodayCard, FigureSideTextAndOnlyTheMarksInsideTheScale)
{
    // The scale is driven plus left: 300 + 240 = 540 minutes, which the side text shows as 9:00.
    const auto today = todayCard(remaining({{&TimesRemaining::dailyDrivingLeft, 240}}),
                                 accumulated({{&TimesAccumulated::dailyDriving, 300}}), kWednesday);
    EXPECT_EQ(today.figure.value, "4:00");
    EXPECT_EQ(today.figure.side, "5:00 / 9:00");
    EXPECT_EQ(today.scale, 540);
    EXPECT_EQ(today.marks, QList<int>{540}) << "the 10 h mark lies beyond a 9 h scale";
    // Neither a work day limit nor a daily rest was given, so the card leaves out both parts.
    EXPECT_FALSE(today.work);
    EXPECT_FALSE(today.restLine);
    const auto ten = todayCard(remaining({{&TimesRemaining::dailyDrivingLeft, 300}}),
                               accumulated({{&TimesAccumulated::dailyDriving, 300}, {&TimesAccumulated::workDayLimit, 780}}),
                               kWednesday);
    // 300 + 300 makes a 10 h scale, and now the mark at 600 fits as well. The work part appears
    // because workDayLimit is set.
    EXPECT_EQ(ten.scale, 600);
    EXPECT_EQ(ten.marks, (QList<int>{540, 600}));
    EXPECT_TRUE(ten.work);
}

TEST(TodayCard, ColourOfTheDrivingLeft)
{
    // Both sides of each edge: red up to 20 minutes, orange up to 60, green from 61. A value of -1
    // means there is no figure: a dash without a colour, and the scale falls back to 9 h.
    const struct {
        int left;
        std::optional<QColor> color;
        const char *value;
    } cases[] = {{20, kRed, "0:20"}, {21, kOrange, "0:21"}, {60, kOrange, "1:00"}, {61, kGreen, "1:01"}, {-1, std::nullopt, "—"}};
    for (const auto &c : cases) {
        const auto v = todayCard(remaining({{&TimesRemaining::dailyDrivingLeft, c.left}}), std::nullopt, kWednesday);
        EXPECT_EQ(v.figure.color, c.color) << c.left;
        EXPECT_EQ(v.figure.value, c.value) << c.left;
        if (c.left < 0) {
            EXPECT_EQ(v.scale, 540);
        }
    }
    // The daily rest's latest start, on another day with its weekday.
    const auto rest = todayCard(remaining({{&TimesRemaining::dailyRestIn, 900}, {&TimesRemaining::dailyRestMin, 660}}),
                                std::nullopt, kWednesday);
    // 900 minutes after Wednesday 10:00 is Thursday 01:00, another day, so the weekday is added.
    // The 660 minutes of rest are the 11 h.
    EXPECT_EQ(rest.restLine, "Почивка 11 ч най-късно чт 01:00");
}

TEST(WeekCard, TwoWeeksNeverBelowZeroLeft)
{
    const auto v = weekCard(remaining({{&TimesRemaining::weeklyDrivingLeft, 1500}}),
                            accumulated({{&TimesAccumulated::weeklyDriving, 1860}, {&TimesAccumulated::twoWeekDriving, 5500}}));
    // The week's figure is passed on as given. The two-week one is worked out from the limit of 90
    // h, 5400 minutes: 5500 driven is 100 over it, and the result is held at 0 instead of -100.
    EXPECT_EQ(v.week.left, 1500);
    EXPECT_EQ(v.twoWeeks.left, 0);
    EXPECT_FALSE(v.work);
}

TEST(WeeklyRestCard, CompensationsAreOwedByTheSundayOfTheThirdWeekAfter)
{
    // The digit says how many weeks back the debt arose: from 12 March, 1 is the week of 3 to 9
    // March and 3 that of 17 to 23 February. Each is owed by the Sunday 21 days after its own
    // week's Sunday, so 9 March gives 30.03 and 23 February gives 16.03.
    const auto v = weeklyRestCard(remaining({{&TimesRemaining::compensation1, 540}, {&TimesRemaining::compensation3, 540}}),
                                  std::nullopt, std::nullopt, kWednesday);
    ASSERT_EQ(v.compensations.size(), 2);
    EXPECT_EQ(v.compensations[0].text, "+9:00 до 30.03");
    EXPECT_EQ(v.compensations[0].color, std::nullopt);
    EXPECT_EQ(v.compensations[0].tooltip, "За седмицата 03.03–09.03");
    EXPECT_EQ(v.compensations[1].text, "+9:00 до 16.03");
    // 16.03 is the Sunday of the current week, so this one is red; the other still has over two
    // weeks and gets no colour.
    EXPECT_EQ(v.compensations[1].color, kRed);
    EXPECT_EQ(v.compensations[1].tooltip, "За седмицата 17.02–23.02");
    EXPECT_TRUE(weeklyRestCard(remaining({}), std::nullopt, std::nullopt, kWednesday).compensations.isEmpty());
}

TEST(WeeklyRestCard, CompensationDatesAreTheUtcWeeksInEveryZone)
{
    // Wednesday 12.03.2025 04:30 UTC: still Tuesday west of UTC, already past noon on Lord Howe.
    const QDateTime instant = utc(2025, 3, 12, 4, 30);
    // Monday 00:00 UTC is still Sunday in New York, so week edges written out in the local zone
    // would be a day early there.
    for (const char *zone : {"Europe/Sofia", "Europe/London", "Atlantic/Azores", "America/New_York", "Asia/Kolkata",
                             "Australia/Lord_Howe", "UTC"}) {
        SCOPED_TRACE(zone);
        test::ZoneGuard guard(zone);
        const auto v = weeklyRestCard(remaining({{&TimesRemaining::compensation1, 540}, {&TimesRemaining::compensation2, 600}}),
                                      std::nullopt, std::nullopt, instant.toTimeZone(QTimeZone(zone)));
        ASSERT_EQ(v.compensations.size(), 2);
        EXPECT_EQ(v.compensations[0].text, "+9:00 до 30.03");
        EXPECT_EQ(v.compensations[0].tooltip, "За седмицата 03.03–09.03");
        // Two weeks back is 24 February to 2 March, and 2 March plus 21 days is 23.03.
        EXPECT_EQ(v.compensations[1].text, "+10:00 до 23.03");
        EXPECT_EQ(v.compensations[1].tooltip, "За седмицата 24.02–02.03");
    }
}

// The weeks of the compensations are those of the reading: times read before a week's end keep
// their weeks and deadlines after it, and only times read after it move on.
TEST(WeeklyRestCard, CompensationWeeksAreThoseOfTheReading)
{
    const TimesRemaining owed = remaining({{&TimesRemaining::compensation1, 600}, {&TimesRemaining::compensation2, 540}});
    // Read in the week of 13 to 19 January, compensation1 belongs to the week ending 12.01 and is
    // owed by 02.02, compensation2 to the one ending 05.01 and by 26.01. A reading one week later
    // moves every date on by seven days, as the next list shows.
    const QStringList ofWeek3 = {"+10:00 до 02.02 | За седмицата 06.01–12.01", "+9:00 до 26.01 | За седмицата 30.12–05.01"};
    const QStringList ofWeek4 = {"+10:00 до 09.02 | За седмицата 13.01–19.01", "+9:00 до 02.02 | За седмицата 06.01–12.01"};
    // The week turns at 20.01 00:00 UTC: a reading at 23:59 before it keeps the old weeks, one at
    // exactly 00:00 gets the new ones. On 27.01 the deadline of 26.01 has passed, and its pill
    // still stays as it was.
    const struct {
        const char *name;
        std::optional<QDateTime> readAt;
        QDateTime now;
        QStringList want;
    } cases[] = {
        {"read on Friday, shown then", utc(2025, 1, 17, 16), utc(2025, 1, 17, 16), ofWeek3},
        {"read on Friday, shown on Monday", utc(2025, 1, 17, 16), utc(2025, 1, 20, 0, 1), ofWeek3},
        {"read on Friday, shown two weeks later", utc(2025, 1, 17, 16), utc(2025, 1, 27, 0, 1), ofWeek3},
        {"read a minute before the week's end", utc(2025, 1, 19, 23, 59), utc(2025, 1, 20, 0, 1), ofWeek3},
        {"read when the week rolled", utc(2025, 1, 20), utc(2025, 1, 20, 0, 1), ofWeek4},
        {"no reading time: the week of now", std::nullopt, utc(2025, 1, 20, 0, 1), ofWeek4},
    };
    // In Sofia the reading of 19.01 at 23:59 UTC falls on Monday 01:59, so weeks taken in that
    // zone would come out one too late.
    for (const char *zone : {"Europe/Sofia", "UTC"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            const auto v = weeklyRestCard(owed, std::nullopt, std::nullopt, c.now.toTimeZone(QTimeZone(zone)), c.readAt);
            QStringList pills;
            for (const CompensationView &p : v.compensations)
                pills << p.text + " | " + p.tooltip;
            EXPECT_EQ(pills, c.want);
        }
    }
}

TEST(WeeklyRestCard, RestInProgressCountsAsWeeklyOnlyFarEnoughFromTheLastOne)
{
    // 2760 minutes are 46 h, past the 45 h of a regular weekly rest. With no tracker there is no
    // earlier weekly rest to measure the distance from.
    const auto resting46 = accumulated({{&TimesAccumulated::currentRest, 2760}, {&TimesAccumulated::drivingSinceBreak, 0}});
    auto v = weeklyRestCard(remaining({}), resting46, std::nullopt, kWednesday);
    EXPECT_EQ(v.figure.value, "46:00");
    EXPECT_EQ(v.figure.color, kGreen);
    EXPECT_EQ(v.figure.pill, "редовна ✓");
    EXPECT_TRUE(v.rows.isEmpty()) << "no rows without a tracker";

    // A 30 h rest that began two days after a weekly rest: a long daily rest.
    UsageTracker usage;
    const QDateTime nowUtc = kWednesday.toUTC();
    // A LongRest holds its end first, then its minutes. This one, of 46:40, ended 72 h ago, so the
    // current 30 h rest began 42 h after it.
    usage.state.longRests << LongRest{nowUtc.addDays(-3), 2800, std::nullopt};
    const auto resting30 = accumulated({{&TimesAccumulated::currentRest, 1800}, {&TimesAccumulated::drivingSinceBreak, 0}});
    // The rest under way doesn't count as weekly, so the figure remains the latest start of the
    // next one: 3000 minutes are 50 h, from Wednesday 10:00 to Friday 12:00.
    v = weeklyRestCard(remaining({{&TimesRemaining::weeklyRestIn, 3000}}), resting30, usage, kWednesday);
    EXPECT_EQ(v.figure.caption, "най-късно начало");
    EXPECT_EQ(v.figure.value, "пт 12:00");
    EXPECT_EQ(v.figure.color, kGreen);
    EXPECT_EQ(v.restingLine, "Почиваш 30:00 – дълга дневна почивка, скоро след седмичната");
    ASSERT_FALSE(v.rows.isEmpty());
    // The rest in progress heads the list although the tracker has not recorded it.
    EXPECT_EQ(v.rows[0].text, "Сега · 30:00");
    EXPECT_TRUE(v.rows[0].current);
    EXPECT_FALSE(v.rows[0].weekly);
    EXPECT_EQ(v.heading, "Почивки над 24 ч");
}

TEST(WeeklyRestCard, TwoReducedInARowMakeTheRegularRestCompulsory)
{
    UsageTracker usage;
    const QDateTime nowUtc = kWednesday.toUTC();
    // Two rests of 25 h, marked as weekly and shorter than 45 h, so both count as reduced.
    usage.state.longRests << LongRest{nowUtc.addDays(-16), 1500, QStringLiteral("weekly")}
                          << LongRest{nowUtc.addDays(-8), 1500, QStringLiteral("weekly")};
    // The rest of the test stands on this count, so it stops here if the tracker sees the rests
    // otherwise.
    ASSERT_EQ(usage.reducedInARow(), 2);
    // The tachograph's minimum of 1440 minutes would allow 24 h, but the tracker's two reduced
    // rests overrule it. The figure is red for another reason: only 300 minutes remain until the
    // latest start.
    auto v = weeklyRestCard(remaining({{&TimesRemaining::weeklyRestIn, 300}, {&TimesRemaining::weeklyRestMin, 1440}}),
                            std::nullopt, usage, kWednesday);
    EXPECT_EQ(v.figure.pill, "45 ч задължително");
    EXPECT_EQ(v.figure.pillColor, kOrange);
    EXPECT_EQ(v.figure.color, kRed);
    EXPECT_TRUE(v.rules.contains("Последните 2 бяха намалени."));
    // Without the two reduced ones a 24 h rest is offered.
    v = weeklyRestCard(remaining({{&TimesRemaining::weeklyRestIn, 300}, {&TimesRemaining::weeklyRestMin, 1440}}),
                       std::nullopt, std::nullopt, kWednesday);
    EXPECT_EQ(v.figure.pill, "24 ч или 45 ч");
}

TEST(WeeklyRestCard, RecordedLongRestsListedNewestFirstWithinTwentyDays)
{
    UsageTracker usage;
    const QDateTime nowUtc = kWednesday.toUTC();
    usage.state.longRests << LongRest{nowUtc.addDays(-25), 1800, std::nullopt}  // too old
                          << LongRest{nowUtc.addDays(-10), 3000, std::nullopt}  // 50 h: always weekly
                          << LongRest{nowUtc.addDays(-3), 1800, QStringLiteral("daily")};
    const auto v = weeklyRestCard(remaining({}), std::nullopt, usage, kWednesday);
    ASSERT_EQ(v.rows.size(), 1);
    // The row's rest is the position in longRests, so 2 is the last one added, the 30 h rest
    // marked daily.
    EXPECT_EQ(v.rows[0].rest, 2);
    EXPECT_EQ(v.rows[0].text, "сб 08.03 · 30:00"); // began 30 h before Sunday 10:00 local
    EXPECT_FALSE(v.rows[0].weekly);
}

TEST(AllowanceCard, TachographCountWinsAndLocksTheEditor)
{
    UsageTracker usage;
    // The 1 is the tachograph's own count of ten-hour days left. It is shown as it is, and only
    // the tens lose their editor; the nines can still be corrected.
    const auto v = allowanceCard(remaining({{&TimesRemaining::dailyDrivingLeft, 300}}), std::nullopt, usage, 1,
                                 std::nullopt, kWednesday);
    EXPECT_EQ(v.tens.left, 1);
    EXPECT_FALSE(v.tens.editable);
    EXPECT_TRUE(v.nines.editable);
    EXPECT_TRUE(v.rules[3].startsWith("Броят на 10-ките идва от тахографа."));
}

TEST(AllowanceCard, TrackedTenHourDayAndTheNextRest)
{
    UsageTracker usage;
    // The tracker keeps these days as ISO date texts; the card turns them into short weekday
    // names.
    usage.state.extendedDays << QStringLiteral("2025-03-11"); // Tuesday
    // 05:05 UTC, which the last rule shows as 07:05 in Sofia.
    usage.state.cardAsOf = QDateTime(QDate(2025, 3, 10), QTime(5, 5), QTimeZone::utc());
    auto v = allowanceCard(remaining({{&TimesRemaining::dailyDrivingLeft, 240}, {&TimesRemaining::dailyRestMin, 540}}),
                           accumulated({{&TimesAccumulated::dailyDriving, 300}}), usage, std::nullopt, std::nullopt,
                           kWednesday);
    // Only one ten-hour day is used up, yet none is offered: 300 driven plus 240 left end at 9 h
    // today.
    EXPECT_EQ(v.tens.left, 0) << "today does not allow 10 h";
    EXPECT_EQ(v.tens.pill, "днес до 9 ч");
    EXPECT_EQ(v.tens.pillColor, std::nullopt);
    EXPECT_EQ(v.tens.used, QStringList{"вт"});
    EXPECT_TRUE(v.tens.editable);
    // A minimum daily rest of 540 minutes means that 9 h will do next time. The second call below
    // asks for 660, so there the pill says 11 h and no reduced rest is left.
    EXPECT_EQ(v.nines.pill, "следващата може 9 ч");
    EXPECT_EQ(v.nines.pillColor, kGreen);
    EXPECT_EQ(v.rules.last(), "Сверено с файла от картата до 10.03 07:05.");
    v = allowanceCard(remaining({{&TimesRemaining::dailyRestMin, 660}}), std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, kWednesday);
    EXPECT_EQ(v.nines.pill, "следващата 11 ч");
    EXPECT_EQ(v.nines.pillColor, kOrange);
    EXPECT_EQ(v.nines.left, 0);
    EXPECT_FALSE(v.tens.editable) << "no tracker, nothing to correct";
}

TEST(AllowanceCard, ADrivingPeriodCountedBeforeMidnightIsTodaysTenHourDay)
{
    // Monday's and the night shift's ten-hour days, the shift passing 9 h on Tuesday before midnight.
    UsageTracker usage;
    // 545 minutes are past 9 h, so the tracker notes the day of this reading, 11 March in UTC, by
    // itself.
    usage.observe(accumulated({{&TimesAccumulated::currentRest, 0}, {&TimesAccumulated::dailyDriving, 545}}),
                  utc(2025, 3, 11, 23, 50));
    // Put in front, so the days stay in date order and the labels come out as Monday, then
    // Tuesday.
    usage.state.extendedDays.prepend(QStringLiteral("2025-03-10"));
    for (const char *zone : test::kTestZones) {
        SCOPED_TRACE(zone);
        const QDateTime now = utc(2025, 3, 12, 0, 10).toTimeZone(QTimeZone(zone));
        // The tachograph still grants ten hours to the period in progress.
        const auto v = allowanceCard(remaining({{&TimesRemaining::dailyDrivingLeft, 35}}),
                                     accumulated({{&TimesAccumulated::currentRest, 0}, {&TimesAccumulated::dailyDriving, 565}}),
                                     usage, std::nullopt, std::nullopt, now);
        // 565 driven and 35 left make ten hours, but the period was already booked on Tuesday.
        // Were it booked again after midnight, Wednesday would show up as a third day. The labels
        // stay the same in each zone, as the days are those of UTC.
        EXPECT_EQ(v.tens.used, (QStringList{"пн", "вт"}));
        EXPECT_EQ(v.tens.left, 0);
    }
}

TEST(DayEditor, OffersTheUtcDaysAndLocksTheRestOnceFull)
{
    UsageTracker usage;
    usage.state.extendedDays << QStringLiteral("2025-03-10") << QStringLiteral("2025-03-11");
    // With true the editor is for ten-hour days, with false for reduced rests. The first offers
    // the days from Monday up to today.
    auto v = dayEditor(true, usage, kWednesday);
    ASSERT_EQ(v.days.size(), 3);
    EXPECT_EQ(v.days[0].label, "пн 10.03");
    EXPECT_EQ(v.days[1].label, "вт 11.03");
    EXPECT_EQ(v.days[2].label, "ср 12.03");
    EXPECT_TRUE(v.days[0].marked && v.days[0].enabled);
    EXPECT_TRUE(v.days[1].marked && v.days[1].enabled);
    // Two marked days use up the week's allowance, so the third can't be marked, while the marked
    // ones stay enabled and can be cleared.
    EXPECT_FALSE(v.days[2].marked || v.days[2].enabled);

    // Reduced rests: from the end of the last weekly rest, never more than 13 days back.
    usage.state.longRests << LongRest{utc(2025, 2, 20, 8), 2800, std::nullopt};
    v = dayEditor(false, usage, kWednesday);
    // The last weekly rest ended on 20 February, further back than the editor goes. 13 days before
    // 12 March is 27 February, and with today that makes 14 days.
    ASSERT_EQ(v.days.size(), 14);
    EXPECT_EQ(v.days[0].day, utc(2025, 2, 27));
    EXPECT_TRUE(v.days[0].enabled);
    v = dayEditor(false, UsageTracker{}, kWednesday);
    // Without any recorded rest to start from, seven days are offered.
    EXPECT_EQ(v.days.size(), 7);
}

TEST(TruckCard, ThousandsAndTheFiguresThatShow)
{
    EXPECT_EQ(thousands(qRound64(123456.4)), "123" + kNarrow + "456");
    // Rounding comes first, so 999.6 becomes 1000 and gains a separator.
    EXPECT_EQ(thousands(qRound64(999.6)), "1" + kNarrow + "000");
    EXPECT_EQ(thousands(1234567), "1" + kNarrow + "234" + kNarrow + "567");
    EXPECT_EQ(thousands(12), "12");
    EXPECT_EQ(thousands(-1234), "-1" + kNarrow + "234");
    // The smallest qint64 has no positive counterpart, so it can't be negated to group its digits
    // and is shown as a dash.
    EXPECT_EQ(thousands(std::numeric_limits<qint64>::min()), "—");

    TruckInput in;
    in.plate = QStringLiteral("CB 1234 AB");
    in.odometerKm = 123456.4;
    // The false selects the key_off icon expected below; the voltage itself is shown with one
    // decimal.
    in.power = tacho::PowerInfo{24.3, false};
    auto v = truckCard(in);
    EXPECT_EQ(v.driver, "—");
    QStringList icons;
    for (const auto &s : v.stats)
        icons << s.icon;
    EXPECT_EQ(icons, (QStringList{"route", "key_off", "gps_off"})) << "no fix: no speed";
    EXPECT_EQ(v.stats[1].value, "24.3");
    EXPECT_EQ(v.stats[2].value, "—");
    EXPECT_EQ(v.place, "Тахографът не вижда сателити");
    EXPECT_FALSE(v.mapButton);

    tacho::GpsFix fix;
    fix.valid = true;
    fix.lat = 42.69751;
    fix.lng = 23.32415;
    fix.speedKmh = 79.6;
    in.gps = fix;
    // The assigned optional is itself empty: the day's distance still gets its place on the card,
    // with a dash for the number.
    in.dayKm = std::optional<double>();
    v = truckCard(in);
    // With a valid fix the speed comes first, 79.6 rounded to 80, and the odometer moves to index
    // 1.
    EXPECT_EQ(v.stats[0].value, "80");
    EXPECT_EQ(v.stats[2].unit, "км днес");
    EXPECT_EQ(v.stats[2].value, "—");
    EXPECT_EQ(v.stats[2].action, "dayKm");
    EXPECT_EQ(v.stats.last().value, "?");
    // Coordinates with five decimals stand in for the place as long as there is no address.
    EXPECT_EQ(v.place, "42.69751, 23.32415");
    EXPECT_TRUE(v.mapButton);
    in.address = QStringLiteral("София, бул. Витоша");
    EXPECT_EQ(truckCard(in).place, "София, бул. Витоша");

    // Figures no odometer can show are a dash.
    in.odometerKm = std::nan("");
    // 1e20 lies beyond the range of qint64, about 9.2e18, and the odometer's NaN has no whole
    // value at all, so both have to be caught before they are rounded.
    in.dayKm = std::optional<double>(1e20);
    v = truckCard(in);
    EXPECT_EQ(v.stats[1].value, "—");
    EXPECT_EQ(v.stats[2].value, "—");
}

} // namespace
