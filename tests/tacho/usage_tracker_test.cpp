/*
 * Checks the counting rules for a driver's ten-hour days, reduced daily rests and long rests, and
 * the figures for how many are left. Readings of the tachograph's counters go into
 * UsageTracker::observe with their time; the tracker compares each with the one before, and the
 * tests look at the lists in its public state or at the questions answered from them. Some tests
 * fill that state directly to reach a situation without feeding days of readings. The driver's own
 * corrections and a card analysis change the same lists. Days and weeks are those of UTC, whatever
 * zone the readings are given in.
 */
#include "core/iso_time.h"
#include "tacho/usage_tracker.h"
#include "test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::tacho;

namespace {

using test::utc;

// -1 stands for a value the tachograph did not give, so a test names just the counters it is
// about.
TimesAccumulated times(int currentRest, int dailyDriving = -1, int workDay = -1)
{
    TimesAccumulated t;
    t.currentRest = currentRest;
    t.dailyDriving = dailyDriving;
    t.workDay = workDay;
    return t;
}

// Readings of the rest counter every 30 s from `from`; returns the time of the last reading.
QDateTime feedRests(UsageTracker &tracker, QDateTime from, std::initializer_list<int> rests)
{
    QDateTime at = from;
    for (int rest : rests) {
        tracker.observe(times(rest), at);
        at = at.addSecs(30);
    }
    // The loop has already moved on 30 s past the last reading, so that step is taken back. Three
    // readings from 08:00:00 return 08:01:00. The list must not be empty, or the result lies
    // before `from`.
    return at.addSecs(-30);
}

// Takes the start of the rest, while LongRest holds its end: 2700 minutes from 4 May 01:00 give an
// end at 5 May 22:00.
LongRest rest(const QDateTime &start, int minutes, std::optional<QString> kind = std::nullopt)
{
    return LongRest{start.addSecs(qint64(minutes) * 60), minutes, std::move(kind)};
}

const QDateTime kMonday = utc(2024, 5, 6, 8); // a Monday morning

} // namespace

TEST(UsageTracker, CountsATenHourDayFromMoreThanNineHoursUpToFifteen)
{
    // Both limits are tested on either side: 540 is still a nine-hour day and 541 is not, 900
    // counts and 901 is taken for no valid figure. The second reading an hour later must not enter
    // the day twice.
    const std::pair<int, bool> cases[] = {{-1, false}, {540, false}, {541, true}, {900, true}, {901, false}};
    for (const auto &[daily, counted] : cases) {
        UsageTracker tracker;
        tracker.observe(times(0, daily), kMonday);
        tracker.observe(times(0, daily), kMonday.addSecs(3600)); // the same day again
        EXPECT_EQ(tracker.state.extendedDays, counted ? QStringList{"2024-05-06"} : QStringList{}) << daily;
    }
}

TEST(UsageTracker, OneDrivingPeriodIsOneTenHourDayWhateverMidnightsItCrosses)
{
    struct Reading {
        QDateTime at;
        int rest;
        int daily;
    };
    // A list of readings with the ten-hour days they must leave, and the number of those days that
    // fall in the week of weekOf.
    struct Case {
        const char *name;
        std::vector<Reading> readings;
        QStringList days;
        QDateTime weekOf; // the week whose ten-hour days are counted
        int thisWeek;
    };
    // Ten minutes before midnight UTC, so the reading 1200 s later is at 00:10 on the next day.
    // The period still belongs to the day on which it was first seen above nine hours; for the
    // Sunday one this leaves the new week with none.
    const QDateTime tue = utc(2025, 3, 11, 23, 50);
    const QDateTime sun = utc(2025, 3, 9, 23, 50);
    // A period ends with a daily rest or when the daily driving falls, as from 560 to 550. In the
    // last case it only rises from 560 to 580, so the counter alone shows nothing; the 22 h 10 min
    // between the two readings have to tell that a new period began. A break of 45 minutes ends
    // nothing, and 565 minutes after midnight are no second day.
    const Case cases[] = {
        {"over midnight midweek", {{tue, 0, 545}, {tue.addSecs(1200), 0, 565}}, {"2025-03-11"}, tue.addSecs(1200), 1},
        {"over Sunday to Monday", {{sun, 0, 545}, {sun.addSecs(1200), 0, 565}}, {"2025-03-09"}, sun.addSecs(1200), 0},
        {"a break is no end of the period",
         {{tue, 0, 545}, {tue.addSecs(600), 45, 545}, {tue.addSecs(3300), 0, 550}},
         {"2025-03-11"}, tue.addSecs(3300), 1},
        {"a daily rest ends it",
         {{tue, 0, 545}, {tue.addSecs(600), 590, 545}, {tue.addSecs(630), 591, 545}, {tue.addSecs(660), 0, 0},
          {utc(2025, 3, 12, 21), 0, 541}},
         {"2025-03-11", "2025-03-12"}, utc(2025, 3, 12, 21), 2},
        {"the daily driving starts again while no readings came",
         {{tue, 0, 560}, {utc(2025, 3, 12, 22), 0, 550}}, {"2025-03-11", "2025-03-12"}, utc(2025, 3, 12, 22), 2},
        {"the next period read only once it was longer",
         {{tue, 0, 560}, {utc(2025, 3, 12, 22), 0, 580}}, {"2025-03-11", "2025-03-12"}, utc(2025, 3, 12, 22), 2},
    };
    // The same instants are given in other zones, where 23:50 UTC may carry another date. The
    // expected days do not change, so they have to be taken from the UTC time.
    for (const char *zone : test::kTestZones) {
        test::ZoneGuard guard(zone);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            UsageTracker tracker;
            for (const Reading &r : c.readings)
                tracker.observe(times(r.rest, r.daily), r.at.toTimeZone(QTimeZone(zone)));
            EXPECT_EQ(tracker.state.extendedDays, c.days);
            EXPECT_EQ(tracker.extendedThisWeek(c.weekOf.toTimeZone(QTimeZone(zone))).size(), c.thisWeek);
        }
    }
}

TEST(UsageTracker, AClockStepAsARestEndsChangesNeitherItsKindNorItsEnd)
{
    using namespace std::chrono_literals;
    // Each case feeds rests of 600, 601 and 602 minutes a minute apart and then one reading after
    // a step of the wall clock by an hour. The monotonic time passed along does not step, so the
    // two clocks disagree about the length of the last gap.
    struct Case {
        const char *name;
        qint64 stepSec;   // the wall clock's step just before the last reading
        qint64 lastGapSec; // monotonic time from the reading of 602 min to the last one
        // Driving minutes shown by the last reading, which tell how long ago the rest ended.
        int dailyAtLast;
    };
    const Case cases[] = {
        {"stepped forward", 3600, 60, 0},
        {"stepped back", -3600, 60, 0},
        {"stepped forward after a gap", 3600, 1200, 5},
        {"stepped back after a gap", -3600, 1200, 5},
    };
    for (const char *zone : test::kTestZones) {
        test::ZoneGuard guard(zone);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            UsageTracker tracker;
            QDateTime wall = kMonday.toTimeZone(QTimeZone(zone));
            Micros mono = 5h;
            for (int rest : {600, 601, 602}) {
                tracker.observe(times(rest, 0), wall, mono);
                wall = wall.addSecs(60);
                mono += 60s;
            }
            // After the loop both clocks already stand 60 s past the reading of 602 minutes, so 60
            // s come off the gap. The step goes into the wall time alone.
            const QDateTime last = wall.addSecs(c.lastGapSec - 60 + c.stepSec);
            // By the monotonic gap the longer rest is 602 + 20 - 5 = 617 minutes and so a reduced
            // one. Measured on a wall clock put forward an hour it would be 602 + 80 - 5 = 677
            // minutes, past the 660 of a regular rest, and the entry would be missing.
            tracker.observe(times(0, c.dailyAtLast), last, mono + std::chrono::seconds(c.lastGapSec - 60));
            // The rest ran on until the driving since began, on the clock as it reads now.
            EXPECT_EQ(tracker.state.reducedRests, QStringList{iso::writeUtc(last.addSecs(-60 * c.dailyAtLast))});
            EXPECT_TRUE(tracker.state.longRests.isEmpty());
            // The stepped time is taken over as the time last seen, also when it lies before the
            // earlier readings.
            EXPECT_EQ(tracker.state.lastSeen, last);
        }
    }
}

TEST(UsageTracker, AnEndedDailyRestIsJudgedByItsLength)
{
    struct Case {
        const char *name;
        std::initializer_list<int> rests;
        int reducedRests;
        bool split;
    };
    // From 540 up to 659 minutes a rest is a reduced one, from 660 it is regular. A rest of 200 or
    // 539 minutes is kept as the first part of a split, one of 179 is not. With a first part on
    // record the following 600 minutes complete the split: no reduced rest is counted and the mark
    // is cleared. A fall from 600 to 5 ends a rest as well as a fall to 0 does, while -1 is passed
    // over and the rest ends at the reading after it.
    const Case cases[] = {
        {"reduced", {598, 599, 600, 0}, 1, false},
        {"ends at 539", {539, 0}, 0, true},
        {"ends at 540", {540, 0}, 1, false},
        {"regular", {659, 660, 0}, 0, false},
        {"short", {179, 0}, 0, false},
        {"first part of a split", {200, 0}, 0, true},
        {"second part of a split", {200, 0, 1, 600, 0}, 0, false},
        {"a new rest began between readings", {600, 5}, 1, false},
        {"the counter missed a reading", {600, -1, 0}, 1, false},
        {"still resting", {600, 601, 602}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UsageTracker tracker;
        const QDateTime last = feedRests(tracker, kMonday, c.rests);
        EXPECT_EQ(tracker.state.reducedRests.size(), c.reducedRests);
        if (c.reducedRests == 1) {
            EXPECT_EQ(tracker.state.reducedRests.first(), iso::writeUtc(last)); // ends now
        }
        EXPECT_EQ(tracker.state.splitFirstPart, c.split);
        EXPECT_TRUE(tracker.state.longRests.isEmpty());
    }
}

TEST(UsageTracker, ARestThatEndedDuringAGapInReadingsIsEstimated)
{
    // One reading during the rest and one after a gap; minutes and endBeforeNowSec are the length
    // and end the tracker has to work out from the two.
    struct Case {
        const char *name;
        int lastRest;
        qint64 gapSec;
        TimesAccumulated now;
        int minutes;
        qint64 endBeforeNowSec;
    };
    // The rest ended as long ago as the current rest plus the larger of daily driving and working
    // day. In the first case that is 10 + 50 = 60 minutes, and of the 120 minutes without readings
    // the other 60 still belong to the rest: 1500 + 60 = 1560. With a working day of 70 it is 80
    // minutes, giving 1540. A gap of 300 s is not estimated at all: the rest ends at the new
    // reading with the length last read.
    const Case cases[] = {
        // The driving and work since the rest (here 10 + 50) tell when it ended.
        {"two hours without readings", 1500, 7200, times(10, 50, 40), 1560, 3600},
        {"the working day is longer", 1500, 7200, times(10, 30, 70), 1540, 4800},
        {"no driving or work given", 1500, 7200, times(10, -1, -1), 1610, 600},
        // The estimate lies before the last reading: the rest ended then.
        {"estimate before the last reading", 1500, 1200, times(10, 50, 40), 1500, 1200},
        {"just within the gap", 1500, 300, times(10, 50, 40), 1500, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UsageTracker tracker;
        const QDateTime now = kMonday.addSecs(c.gapSec);
        tracker.observe(times(c.lastRest), kMonday);
        tracker.observe(c.now, now);
        ASSERT_EQ(tracker.state.longRests.size(), 1);
        EXPECT_EQ(tracker.state.longRests[0].minutes, c.minutes);
        EXPECT_EQ(tracker.state.longRests[0].end, now.addSecs(-c.endBeforeNowSec));
    }

    // A short rest grown by the gap becomes a reduced daily rest ending at the estimate.
    UsageTracker tracker;
    // 120 minutes pass, of which 10 + 50 lie after the rest, so it grew from 540 to 600 minutes
    // and ended at 09:00.
    tracker.observe(times(540), kMonday);
    tracker.observe(times(10, 50, 40), kMonday.addSecs(7200));
    EXPECT_EQ(tracker.state.reducedRests, QStringList{"2024-05-06T09:00:00.000Z"});
}

TEST(UsageTracker, ValuesNotGivenAreNotObserved)
{
    UsageTracker tracker;
    tracker.observe(times(600, 300), kMonday);
    // A reading without values must not look like a fall of the rest counter from 600, which would
    // end the rest. The time last seen stays too, so a later gap is measured from the last reading
    // that told something.
    tracker.observe(times(-1, -1), kMonday.addSecs(30));
    EXPECT_EQ(tracker.state.lastRest, 600);
    EXPECT_EQ(tracker.state.lastDailyDriving, 300);
    EXPECT_EQ(tracker.state.lastSeen, kMonday);
    EXPECT_TRUE(tracker.state.reducedRests.isEmpty());
}

TEST(UsageTracker, KeepsTheLastEightLongRestsWithTheDriversChoice)
{
    UsageTracker tracker;
    QDateTime at = kMonday;
    for (int i = 0; i < 9; ++i) {
        // Each rest of 25 h + i min; the driver calls the fourth one weekly half an hour late.
        const int minutes = 1500 + i;
        // The choice is made with the rest counter at 60, so it points to a start 60 minutes
        // before it. That is 1473 minutes before `at` plus 59 s, whereas the rest began 1503
        // minutes before: 30 min 59 s apart and still taken for the same rest.
        if (i == 3)
            tracker.setCurrentKind(60, at.addSecs(-qint64(minutes - 90) * 60 + 59), "weekly");
        at = feedRests(tracker, at, {minutes, 0}).addSecs(86400);
    }
    const auto &rests = tracker.state.longRests;
    ASSERT_EQ(rests.size(), 8);
    EXPECT_EQ(rests.first().minutes, 1501); // the first one was dropped
    EXPECT_EQ(rests.last().minutes, 1508);
    // With the first rest dropped, index 2 is the rest fed at i = 3, the one the driver named.
    EXPECT_EQ(rests[2].minutes, 1503);
    EXPECT_EQ(rests[2].kind, QString("weekly"));
    for (int i : {0, 1, 3, 4, 5, 6, 7})
        EXPECT_EQ(rests[i].kind, std::nullopt) << i;
    EXPECT_EQ(tracker.state.currentKind, std::nullopt); // the choice ended with its rest
    EXPECT_EQ(tracker.state.currentStart, std::nullopt);

    // A choice made for another rest (31 minutes off) does not stick.
    UsageTracker other;
    // The counter of 0 puts the chosen start at 31 minutes before kMonday. The rest fed next reads
    // 1500 minutes at kMonday plus 1500, so it began at kMonday itself.
    other.setCurrentKind(0, kMonday.addSecs(-31 * 60), "weekly");
    feedRests(other, kMonday.addSecs(1500 * 60), {1500, 0});
    ASSERT_EQ(other.state.longRests.size(), 1);
    EXPECT_EQ(other.state.longRests[0].kind, std::nullopt);
}

TEST(UsageTracker, DecidesWhichLongRestsAreWeekly)
{
    const QDateTime weeklyEnd = utc(2024, 5, 5, 22);
    const LongRest weekly = rest(weeklyEnd.addSecs(-2700 * 60), 2700);
    struct Case {
        const char *name;
        LongRest next;
        bool isWeekly;
    };
    // Without a choice of the driver, 45 h are weekly however soon they come, and a shorter long
    // rest is weekly once it starts at least 96 h after the end of the last weekly one. A choice
    // overrules both: it makes 30 h after three days weekly and 45 h after six days daily.
    const Case cases[] = {
        {"30 h three days after", rest(weeklyEnd.addDays(3), 1800), false},
        {"30 h three days after, called weekly", rest(weeklyEnd.addDays(3), 1800, "weekly"), true},
        {"30 h exactly 96 h after", rest(weeklyEnd.addSecs(96 * 3600), 1800), true},
        {"30 h a minute short of 96 h", rest(weeklyEnd.addSecs(96 * 3600 - 60), 1800), false},
        {"45 h three days after", rest(weeklyEnd.addDays(3), 2700), true},
        {"45 h called daily", rest(weeklyEnd.addDays(6), 2700, "daily"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UsageTracker tracker;
        tracker.state.longRests = {weekly, c.next};
        EXPECT_EQ(tracker.isWeekly(c.next), c.isWeekly);
        EXPECT_EQ(tracker.weeklyRests().size(), c.isWeekly ? 2 : 1);
        // A rest that is not weekly is passed over, so the answer falls back to the 45 h rest
        // before it.
        EXPECT_EQ(tracker.lastWeekly(), c.isWeekly ? c.next : weekly);

        // The same rest while it is still in progress.
        UsageTracker live;
        // The running rest is not in the list; it is known by its counter and the time now. With
        // now at the end of c.next both describe the same start, so the 96 h are measured alike
        // and the answers must agree with those for the finished rest.
        live.state.longRests = {weekly};
        const QDateTime now = c.next.end;
        if (c.next.kind)
            live.setCurrentKind(c.next.minutes, now, *c.next.kind);
        EXPECT_EQ(live.currentKindFor(c.next.minutes, now), c.next.kind);
        EXPECT_EQ(live.currentIsWeekly(c.next.minutes, now), c.isWeekly);
    }
    // There is no earlier weekly rest to measure 96 h from, so 25 h are enough.
    EXPECT_TRUE(UsageTracker{}.currentIsWeekly(1500, weeklyEnd)); // the first long rest counts
}

TEST(UsageTracker, CountsReducedWeeklyRestsInARow)
{
    const QDateTime t = utc(2024, 4, 1);
    UsageTracker tracker;
    // The rest on day 7 lasts 30 h and ends on day 8 at 06:00. Day 9 begins 18 h later, too soon
    // for a weekly rest. Day 14 begins 138 h after that end and counts, so two reduced ones stand
    // in a row although a daily rest lies between them.
    tracker.state.longRests = {rest(t, 2700), rest(t.addDays(7), 1800), rest(t.addDays(9), 1800),
                               rest(t.addDays(14), 1800)};
    // The one two days after the first reduced rest is a long daily rest.
    EXPECT_FALSE(tracker.isWeekly(tracker.state.longRests[2]));
    EXPECT_EQ(tracker.reducedInARow(), 2);
    // A full 45 h ends the row, and the count starts again from 0.
    tracker.state.longRests.append(rest(t.addDays(21), 2700));
    EXPECT_EQ(tracker.reducedInARow(), 0);
    EXPECT_EQ(UsageTracker{}.reducedInARow(), 0);
}

TEST(UsageTracker, ReducedRestsCountSinceTheLastWeeklyRest)
{
    UsageTracker tracker;
    tracker.state.longRests = {rest(utc(2024, 5, 4, 1), 2700)}; // ends 2024-05-05 22:00
    tracker.state.reducedRests = {"2024-05-07T06:00:00.000Z", "2024-05-05T12:00:00.000Z", "2024-05-06",
                                  "unreadable"};
    // Entries before the end of the weekly rest and unreadable ones are left out, a plain date
    // counts as midnight UTC, and the result is in order of time although the stored list is not.
    EXPECT_EQ(tracker.reduced(), (QList<QDateTime>{utc(2024, 5, 6), utc(2024, 5, 7, 6)}));

    // Taking back works on the UTC day, not the hour: 23:00 removes the entry of 06:00. Adding
    // enters noon of the day, so 03:00 on 8 May becomes 12:00.
    tracker.setReduced(utc(2024, 5, 7, 23), false);
    tracker.setReduced(utc(2024, 5, 8, 3), true);
    tracker.setReduced(utc(2024, 5, 5, 3), false); // before the weekly rest ended: kept
    EXPECT_EQ(tracker.state.reducedRests, (QStringList{"2024-05-05T12:00:00.000Z", "2024-05-06", "unreadable",
                                                       "2024-05-08T12:00:00.000Z"}));

    // A day whose noon lies before the end of the weekly rest gets the minute after it.
    tracker.setReduced(utc(2024, 5, 4), true);
    // Noon of 5 May is before the weekly rest's end at 22:00 and would not be counted, hence
    // 22:01. The two calls together leave one entry, not two.
    tracker.setReduced(utc(2024, 5, 5), true);
    EXPECT_EQ(tracker.state.reducedRests.mid(4), QStringList{"2024-05-05T22:01:00.000Z"});
    // Without a weekly rest every entry of the day goes.
    tracker.state.longRests.clear();
    // Both entries of 5 May, 12:00 and 22:01, are removed. The date on its own and the unreadable
    // text stay.
    tracker.setReduced(utc(2024, 5, 5, 20), false);
    EXPECT_EQ(tracker.state.reducedRests,
              (QStringList{"2024-05-06", "unreadable", "2024-05-08T12:00:00.000Z"}));
}

TEST(UsageTracker, TenHourDaysOfThisWeekAndCorrections)
{
    UsageTracker tracker;
    tracker.state.extendedDays = {"2024-05-08", "2024-05-05", "2024-05-06"};
    const QDateTime sunday = utc(2024, 5, 12, 23, 59);
    // The last minute of Sunday 12 May still belongs to the week of Monday 6 May. 5 May is the
    // Sunday before and is left out; the days come back sorted.
    EXPECT_EQ(tracker.extendedThisWeek(sunday), (QList<QDateTime>{utc(2024, 5, 6), utc(2024, 5, 8)}));

    // The hour given does not matter, the entry of that UTC day goes. The 5th, from an earlier
    // week, is not touched by any of the three calls.
    tracker.setExtended(utc(2024, 5, 6, 18), false);
    tracker.setExtended(utc(2024, 5, 9, 1), true);
    tracker.setExtended(utc(2024, 5, 9, 2), true); // already there: not twice
    EXPECT_EQ(tracker.state.extendedDays, (QStringList{"2024-05-08", "2024-05-05", "2024-05-09"}));
}

TEST(UsageTracker, WeekStartsOnMondayInUtc)
{
    // A Monday is its own week start, and 1 January 2025, a Wednesday, goes back over the turn of
    // the year to 30 December.
    const std::pair<QDateTime, QDateTime> cases[] = {
        {utc(2024, 5, 6), utc(2024, 5, 6)},
        {utc(2024, 5, 12, 23, 59), utc(2024, 5, 6)},
        {utc(2024, 5, 13, 0, 1), utc(2024, 5, 13)},
        {utc(2025, 1, 1, 12), utc(2024, 12, 30)},
        // Monday 01:00 in Sofia is still Sunday in UTC.
        {QDateTime(QDate(2024, 5, 13), QTime(1, 0), QTimeZone(3 * 3600)), utc(2024, 5, 6)},
    };
    for (const auto &[time, monday] : cases)
        EXPECT_EQ(weekStart(time), monday) << time.toString(Qt::ISODate).toStdString();
}

TEST(UsageTracker, ForgetsTenHourDaysAfter21DaysAndReducedRestsAfter35)
{
    UsageTracker tracker;
    tracker.state.extendedDays = {"2024-04-14", "2024-04-15", "2024-05-01"};
    tracker.state.reducedRests = {"2024-04-01T11:59:00.000Z", "2024-04-01T12:00:00.000Z", "2024-04-30",
                                  "unreadable"};
    // One observation is enough to clear old entries. 21 days before 6 May is 15 April, which is
    // kept, and 35 days before 12:00 that day is 1 April 12:00, so 11:59 goes and 12:00 stays. An
    // entry that cannot be read has no age and is kept.
    tracker.observe(times(0, 0), utc(2024, 5, 6, 12));
    EXPECT_EQ(tracker.state.extendedDays, (QStringList{"2024-04-15", "2024-05-01"}));
    EXPECT_EQ(tracker.state.reducedRests,
              (QStringList{"2024-04-01T12:00:00.000Z", "2024-04-30", "unreadable"}));
}

namespace {

// The card's analysis of the week of Monday 2024-05-06, made on Wednesday at 12:30 UTC.
const char *const kAnalysis = R"({
  "as_of": "2024-05-08T14:30:00+02:00",
  "week": {"start": "2024-05-06", "driving_min": 1500, "extended_days": ["2024-05-07"]},
  "weekly_rests": [{"end": "2024-04-28T20:00:00Z", "minutes": 1500},
                   {"end": "2024-05-05T22:00:00Z", "minutes": 2760}],
  "reduced_daily_rests": [{"end": "2024-05-07T05:00:00Z", "minutes": 560}]
})";

// For texts that do yield an analysis: the result is dereferenced unchecked. A malformed one may
// throw json::JsonError here or later in applyCard, so the test for that wraps both calls.
CardAnalysis analysisOf(const char *text) { return *CardAnalysis::fromJson(Json::parse(text)); }

} // namespace

TEST(UsageTracker, ACardAnalysisReplacesTheCountsUpToItsTime)
{
    const QDateTime asOf = utc(2024, 5, 8, 12, 30);
    UsageTracker tracker;
    // 3 May lies before the card's week and 9 May after its time, so these two stay. The 6th and
    // 8th are replaced by what the card has for those days, which is the 7th alone.
    tracker.state.extendedDays = {"2024-05-03", "2024-05-06", "2024-05-08", "2024-05-09"};
    // The limit includes the card's time itself: an entry at 12:30 goes, one at 12:31 stays.
    tracker.state.reducedRests = {"2024-05-06T04:00:00.000Z", "2024-05-08T12:30:00.000Z",
                                  "2024-05-08T12:31:00.000Z"};
    for (int i = 0; i < 6; ++i)
        tracker.state.longRests.append(rest(utc(2024, 3, 1).addDays(7 * i), 2000));
    tracker.state.longRests.append(LongRest{asOf, 1500, std::nullopt}); // the card knows this one
    // Begins half an hour after the card was read and ends a day later, so the card cannot know it
    // and it is kept behind the card's own rests.
    const LongRest later = rest(utc(2024, 5, 8, 13), 1440);
    tracker.state.longRests.append(later);

    ASSERT_TRUE(tracker.applyCard(analysisOf(kAnalysis)));
    // Days from the card's week start to its time come from the card; later ones stay.
    EXPECT_EQ(tracker.state.extendedDays, (QStringList{"2024-05-03", "2024-05-09", "2024-05-07"}));
    EXPECT_EQ(tracker.state.longRests,
              (QList<LongRest>{{utc(2024, 4, 28, 20), 1500, "weekly"}, {utc(2024, 5, 5, 22), 2760, "weekly"}, later}));
    EXPECT_EQ(tracker.state.reducedRests, (QStringList{"2024-05-08T12:31:00.000Z", "2024-05-07T05:00:00.000Z"}));
    EXPECT_EQ(tracker.state.cardAsOf, asOf);

    // The same analysis again, or an older one, changes nothing.
    const UsageState applied = tracker.state;
    EXPECT_FALSE(tracker.applyCard(analysisOf(kAnalysis)));
    EXPECT_FALSE(tracker.applyCard(analysisOf(R"({"as_of": "2024-05-08T12:00:00Z", "weekly_rests": []})")));
    EXPECT_FALSE(tracker.applyCard(analysisOf(R"({"weekly_rests": []})")));
    EXPECT_EQ(tracker.state, applied);
}

TEST(UsageTracker, ACardAnalysisKeepsAtMostEightLongRests)
{
    Json answer = Json::parse(R"({"as_of": "2024-06-01T00:00:00Z", "weekly_rests": []})");
    // Ten rests a week apart of 2700 to 2709 minutes. The oldest two go, so the list has to begin
    // with 2702.
    for (int i = 0; i < 10; ++i)
        answer["weekly_rests"].push_back({{"end", iso::writeUtc(utc(2024, 3, 1).addDays(7 * i)).toStdString()},
                                          {"minutes", 2700 + i}});
    UsageTracker tracker;
    // 1 June 2024 is a Saturday, so its week begins on 27 May. The card lists no ten-hour days,
    // which removes the 27th and leaves the 26th.
    tracker.state.extendedDays = {"2024-05-27", "2024-05-26"};
    ASSERT_TRUE(tracker.applyCard(*CardAnalysis::fromJson(answer)));
    ASSERT_EQ(tracker.state.longRests.size(), 8);
    EXPECT_EQ(tracker.state.longRests.first().minutes, 2702);
    EXPECT_EQ(tracker.state.longRests.last().minutes, 2709);
    // Without a week start in the analysis, its own week is replaced (Monday 27 May onwards).
    EXPECT_EQ(tracker.state.extendedDays, QStringList{"2024-05-26"});
}

TEST(UsageTracker, AMalformedCardAnalysisChangesNothing)
{
    UsageTracker tracker;
    tracker.state.extendedDays = {"2024-05-06"};
    tracker.state.reducedRests = {"2024-05-06T04:00:00.000Z"};
    const UsageState before = tracker.state;
    EXPECT_THROW(tracker.applyCard(analysisOf(R"({"as_of": "2024-05-08T12:00:00Z", "week": 5,
                                                  "weekly_rests": [{"end": "2024-05-05T22:00:00Z"}]})")),
                 json::JsonError);
    // The bad part must be noticed before the state is touched, or half of an analysis would
    // replace the driver's counts.
    EXPECT_EQ(tracker.state, before);
}

TEST(Allowance, ReadsTheTachographsFigures)
{
    TimesRemaining remaining;
    remaining.dailyDrivingLeft = 200;
    remaining.weeklyDrivingLeft = 1000;
    remaining.dailyRestMin = 540;
    remaining.weeklyRestMin = 2700;
    TimesAccumulated accumulated = times(0, 400);
    accumulated.twoWeekDriving = 4000;

    // The day's limit is what was driven plus what is left: 400 + 200 = 600. The rest counter is
    // at 0, and 1000 minutes of the week are more than the 200 of the day, so neither flag is set.
    const Allowance a(remaining, accumulated);
    EXPECT_EQ(a.dailyLimitMin, 600);
    EXPECT_EQ(a.dailyRestMin, 540);
    EXPECT_EQ(a.weeklyRestMin, 2700);
    EXPECT_FALSE(a.restReached);
    EXPECT_FALSE(a.cappedByWeek);

    // Without the accumulated times just the 200 minutes left are known, and they stand as the
    // limit.
    EXPECT_EQ(Allowance(remaining, std::nullopt).dailyLimitMin, 200);
    accumulated.currentRest = 540;
    EXPECT_TRUE(Allowance(remaining, accumulated).restReached);
    // The day is capped when the week or the fortnight leaves no more than the day does. Equal is
    // enough: 200 against 200.
    accumulated.twoWeekDriving = 5200; // 200 left of the fortnight
    EXPECT_TRUE(Allowance(remaining, accumulated).cappedByWeek);
    remaining.weeklyDrivingLeft = 200;
    EXPECT_TRUE(Allowance(remaining, std::nullopt).cappedByWeek);
    // With no daily figure given there is no limit to add up and nothing to compare, so the limit
    // is -1 and the flag stays off.
    remaining.dailyDrivingLeft = -1;
    EXPECT_EQ(Allowance(remaining, accumulated).dailyLimitMin, -1);
    EXPECT_FALSE(Allowance(remaining, std::nullopt).cappedByWeek);
}

namespace {
// Starts from empty readings and sets the four results directly, so the tables below can combine
// them freely.
Allowance allowance(int dailyLimit, int dailyRest, bool restReached = false, bool capped = false)
{
    Allowance a(TimesRemaining{}, std::nullopt);
    a.dailyLimitMin = dailyLimit;
    a.dailyRestMin = dailyRest;
    a.restReached = restReached;
    a.cappedByWeek = capped;
    return a;
}
} // namespace

TEST(Allowance, TenHourDaysLeft)
{
    // `used` is the tracker's count of ten-hour days this week, `tacho` the tachograph's own count
    // of days used, if it has one.
    struct Case {
        int used;
        Allowance allowance;
        bool todayCounted;
        std::optional<int> tacho;
        int left;
    };
    // Two such days are allowed a week. A limit of 600 with today not yet counted proves one more
    // is open, so 2 used still leave 1. A limit of 599 proves the opposite and gives 0, unless a
    // finished rest or the weekly cap explains the low figure. 0 and 65535 prove nothing, and the
    // result stays within 0 to 2 for 3 or -1 used.
    const Case cases[] = {
        {2, allowance(600, 540), false, std::nullopt, 1}, // the tachograph still grants ten hours today
        {2, allowance(600, 540), true, std::nullopt, 0},
        {1, allowance(600, 540), true, std::nullopt, 1},
        {0, allowance(599, 540), false, std::nullopt, 0}, // not a ten-hour day for the tachograph
        {0, allowance(599, 540, true), false, std::nullopt, 2},
        {0, allowance(599, 540, false, true), false, std::nullopt, 2},
        {3, allowance(65535, 540), false, std::nullopt, 0},
        {-1, allowance(0, 540), false, std::nullopt, 2},
        {0, allowance(599, 540), false, 1, 1}, // the tachograph's own count wins
        {2, allowance(600, 540), false, 0, 2},
        {0, allowance(600, 540), false, 5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tensLeft(c.used, c.allowance, c.todayCounted, c.tacho), c.left)
            << c.used << " used, limit " << c.allowance.dailyLimitMin << ", tacho " << c.tacho.value_or(-9);
}

TEST(Allowance, ReducedRestsLeft)
{
    struct Case {
        int used;
        Allowance allowance;
        bool split;
        std::optional<int> tacho;
        int left;
    };
    // Three are allowed between weekly rests. A required rest of 540 shows that one is still open
    // even after 3, except when a split has begun; 660 shows that none is, unless the rest is
    // already reached. -1 and 65535 say nothing, so the count decides. A tachograph count of 2
    // leaves 1, and one of -1 is treated as none used.
    const Case cases[] = {
        {3, allowance(600, 540), false, std::nullopt, 1}, // the tachograph still allows a reduced rest
        {3, allowance(600, 540), true, std::nullopt, 0},
        {1, allowance(600, 540), false, std::nullopt, 2},
        {0, allowance(600, 660), false, std::nullopt, 0}, // it asks for a regular rest
        {0, allowance(600, 660, true), false, std::nullopt, 3},
        {4, allowance(600, -1), false, std::nullopt, 0},
        {0, allowance(600, 65535), false, std::nullopt, 3},
        {0, allowance(600, 660), false, 2, 1}, // the tachograph's own count wins
        {0, allowance(600, 540), false, -1, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ninesLeft(c.used, c.allowance, c.split, c.tacho), c.left)
            << c.used << " used, rest " << c.allowance.dailyRestMin << ", tacho " << c.tacho.value_or(-9);
}
