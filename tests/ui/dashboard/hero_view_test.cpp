/*
 * Checks the dashboard's main figure: which activity it shows, its value, goal, progress, colour
 * and the small tiles beneath. A Reading holds the tachograph's numbers for one case; viewOf turns
 * it into the shared remaining and accumulated times and calls heroView at a fixed noon, so
 * expected clock times can be worked out by hand. A UsageTracker, when given, changes how a long
 * rest is judged. The link line, the waiting text and HeroModel without a service are checked
 * apart from that path.
 */
#include "i18n/lang.h"
#include "test_support.h"
#include "ui/dashboard/hero_model.h"
#include "ui/dashboard/hero_view.h"
#include "ui/dashboard/state_colors.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::tacho;
using namespace corvane::ui::dashboard;

namespace {

// A fixed offset of two hours needs no time zone database and has no summer time.
const QTimeZone kSofiaFixed(2 * 3600);
// Clock times in the tiles are noon plus the minutes in the reading, so 20 minutes left gives
// 12:20.
const QDateTime kNow(QDate(2025, 3, 5), QTime(12, 0), kSofiaFixed); // a Wednesday noon

// The tachograph's readings for one case; -1 where it gives none.
struct Reading {
    // All values are minutes. The default of 200 for the daily driving left is why so many cases
    // expect a "3:20" tile without setting it.
    int drivingToBreak = -1, breakMin = -1, restLeft = -1, dailyDrivingLeft = 200, dailyRestIn = -1,
        dailyRestMin = -1, compensation1 = -1, compensation2 = -1, compensation3 = -1;
    int drivingSinceBreak = -1, currentRest = -1, workNoBreak = -1, workNoBreakLimit = -1;
    // False passes a null pointer for the accumulated times, which differs from passing times
    // whose values are all -1.
    bool accumulated = true;
};

// Copies the reading field by field, so a field added to Reading has to be copied here as well or
// its value is silently ignored.
std::optional<HeroView> viewOf(const Reading &r, const std::optional<UsageTracker> &usage = std::nullopt)
{
    auto rem = std::make_shared<TimesRemaining>();
    rem->drivingToBreak = r.drivingToBreak;
    rem->breakMin = r.breakMin;
    rem->restLeft = r.restLeft;
    rem->dailyDrivingLeft = r.dailyDrivingLeft;
    rem->dailyRestIn = r.dailyRestIn;
    rem->dailyRestMin = r.dailyRestMin;
    rem->compensation1 = r.compensation1;
    rem->compensation2 = r.compensation2;
    rem->compensation3 = r.compensation3;
    std::shared_ptr<TimesAccumulated> acc;
    if (r.accumulated) {
        acc = std::make_shared<TimesAccumulated>();
        acc->drivingSinceBreak = r.drivingSinceBreak;
        acc->currentRest = r.currentRest;
        acc->workNoBreak = r.workNoBreak;
        acc->workNoBreakLimit = r.workNoBreakLimit;
    }
    return heroView(rem, acc, usage, kNow);
}

// A tracker whose last weekly rests were `count` reduced ones in a row.
UsageTracker afterReducedWeeklyRests(int count)
{
    // Counts down so that the rests are stored oldest first, a week apart, the latest seven days
    // before kNow. Each lasts 1500 minutes, or 25 h: more than the 24 h of a reduced weekly rest
    // and less than the 45 h of a regular one.
    UsageTracker u;
    for (int i = count; i > 0; --i)
        u.state.longRests << LongRest{kNow.toUTC().addDays(-7 * i), 1500, QStringLiteral("weekly")};
    return u;
}

// Tiles as "icon value caption" lines, for whole-list comparisons.
QStringList tiles(const HeroView &v)
{
    // The tile's colour is left out, so tests that care about it check it separately.
    QStringList out;
    for (const HeroTime &t : v.tiles)
        out << t.icon + " | " + t.value + " | " + t.caption;
    return out;
}

TEST(HeroView, NothingWithoutRemainingTimes)
{
    test::Sandbox sandbox;
    // Accumulated times alone are not enough for a view; the remaining times decide whether there
    // is one.
    EXPECT_FALSE(heroView(nullptr, std::make_shared<TimesAccumulated>(), std::nullopt, kNow));
}

TEST(HeroView, DrivingCountsDownToTheBreak)
{
    test::Sandbox sandbox;
    // The ring runs from 270 minutes, the 4.5 h of driving allowed before a break, down to zero,
    // so 20 minutes left is 20 / 270. Nine ticks mark its half hours.
    const auto v = viewOf({.drivingToBreak = 20, .breakMin = 45, .drivingSinceBreak = 250, .currentRest = 0});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->icon, "local_shipping");
    EXPECT_EQ(v->title, "КАРАНЕ");
    EXPECT_EQ(v->value, "0:20");
    EXPECT_EQ(v->caption, "до паузата");
    EXPECT_DOUBLE_EQ(v->progress, 20.0 / 270);
    EXPECT_EQ(v->color, kRed);
    EXPECT_EQ(v->ticks, 9);
    EXPECT_EQ(tiles(*v), QStringList({"local_cafe | 12:20 | пауза 45 мин", "today | 3:20 | каране днес"}));

    // Colour bands of the time left; without accumulated times it still counts as driving.
    const std::pair<int, QColor> bands[] = {{270, kGreen}, {61, kGreen}, {60, kOrange}, {21, kOrange}, {20, kRed}, {0, kRed}};
    // Both sides of each limit: green from 61 up, orange from 60 down to 21, red from 20 down.
    for (const auto &[left, colour] : bands) {
        const auto w = viewOf({.drivingToBreak = left, .breakMin = 45, .accumulated = false});
        ASSERT_TRUE(w);
        EXPECT_EQ(w->color, colour) << left;
    }
    // A missing value is -1 in the reading, and must not show as a negative time or as plenty
    // left.
    EXPECT_EQ(viewOf({.drivingToBreak = -1, .accumulated = false})->value, "0:00") << "no value counts as none left";
}

TEST(HeroView, WorkingTimeDecidesWhenItEndsFirst)
{
    test::Sandbox sandbox;
    // Work leaves 360 - 340 = 20 minutes and driving leaves 120, so work sets the value, the
    // caption and the time of the break. The break tile then says 45 min although the reading's
    // breakMin is 15. The daily rest is due 300 minutes after noon, at 17:00.
    const auto v = viewOf({.drivingToBreak = 120, .breakMin = 15, .dailyRestIn = 300, .dailyRestMin = 660,
                           .drivingSinceBreak = 30, .currentRest = 0, .workNoBreak = 340, .workNoBreakLimit = 360});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->value, "0:20");
    EXPECT_EQ(v->caption, "до паузата (6 ч работа)");
    EXPECT_EQ(tiles(*v), QStringList({"local_cafe | 12:20 | пауза 45 мин", "today | 3:20 | каране днес",
                                      "hotel | 17:00 | почивка 11 ч"}));
    // Work that leaves more than the driving does not decide.
    const auto w = viewOf({.drivingToBreak = 120, .breakMin = 15, .drivingSinceBreak = 30, .currentRest = 0,
                           .workNoBreak = 100, .workNoBreakLimit = 360});
    EXPECT_EQ(w->value, "2:00");
    EXPECT_EQ(w->caption, "до паузата");
    EXPECT_EQ(w->tiles[0].caption, "пауза 15 мин");
}

TEST(HeroView, RestsUnderADayCountTowardsTheirGoal)
{
    // The goal is the rest so far plus the rest left: 30 + 15 gives a break of 45 minutes, and 600
    // + 840 gives 1440, a full day, which makes it a weekly rest. After two reduced weekly rests
    // the goal rises to 2700 minutes, so 2100 are left and the start moves from Thursday 02:00 to
    // Thursday 23:00.
    test::Sandbox sandbox;
    struct Case {
        const char *name;
        Reading r;
        std::optional<UsageTracker> usage;
        const char *icon, *title, *value, *caption;
        double progress;
        QColor color;
        QStringList tiles;
    } cases[] = {
        {"a break with 15 left",
         {.restLeft = 15, .dailyRestIn = 300, .dailyRestMin = 540, .drivingSinceBreak = 0, .currentRest = 30},
         std::nullopt, "local_cafe", "ПАУЗА", "0:30", "от 0:45", 30.0 / 45, kBlue,
         {"play_circle_outline | 12:15 | тръгваш", "today | 3:20 | каране днес", "hotel | 17:00 | почивка 9 ч"}},
        {"eleven hours, nothing left",
         {.restLeft = 0, .dailyRestIn = 300, .drivingSinceBreak = 0, .currentRest = 660},
         std::nullopt, "hotel", "ДНЕВНА ПОЧИВКА", "11:00", "от 11:00", 1.0, kGreen,
         {"check_circle | Готово | тръгвай", "today | 3:20 | каране днес"}},
        {"reaches a day after fewer than two reduced weekly rests",
         {.restLeft = 840, .drivingSinceBreak = 0, .currentRest = 600},
         afterReducedWeeklyRests(1), "weekend", "СЕДМИЧНА ПОЧИВКА", "10:00", "от 24:00", 600.0 / 1440, kBlue,
         {"play_circle_outline | чт 02:00 | тръгваш", "weekend_outlined | чт 23:00 | редовна 45 ч"}},
        {"the same after two reduced weekly rests",
         {.restLeft = 840, .drivingSinceBreak = 0, .currentRest = 600},
         afterReducedWeeklyRests(2), "weekend", "СЕДМИЧНА ПОЧИВКА", "10:00", "от 45:00", 600.0 / 2700, kBlue,
         {"play_circle_outline | чт 23:00 | тръгваш", "today | 3:20 | каране днес"}},
    };
    for (const Case &c : cases) {
        // The name is added to every message because all cases share these lines.
        const auto v = viewOf(c.r, c.usage);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->icon, c.icon) << c.name;
        EXPECT_EQ(v->title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(v->value, c.value) << c.name;
        EXPECT_EQ(v->caption, QString::fromUtf8(c.caption)) << c.name;
        EXPECT_DOUBLE_EQ(v->progress, c.progress) << c.name;
        EXPECT_EQ(v->color, c.color) << c.name;
        EXPECT_EQ(v->ticks, 0) << c.name;
        EXPECT_EQ(tiles(*v), c.tiles) << c.name;
    }
    // Uses the second case by its index, so the order of the table matters here.
    const auto done = viewOf(cases[1].r);
    EXPECT_EQ(done->tiles[0].color, kGreen) << "the done tile has its own colour";
    // The colour is optional; an empty one means that the tile has no colour of its own.
    EXPECT_FALSE(done->tiles[1].color);
}

TEST(HeroView, RestsOfADayOrMore)
{
    test::Sandbox sandbox;
    // The rest of 1500 minutes is already past 24 h. The compensations run from the newest week to
    // the oldest, and the third is zero, so the second, 300 minutes, is the oldest one still owed
    // and appears as "5:00".
    const Reading owing{.compensation1 = 120, .compensation2 = 300, .compensation3 = 0, .drivingSinceBreak = 0,
                        .currentRest = 1500};

    // The tracker says the rest in progress is a daily one.
    UsageTracker daily;
    // The tracker is given the same 1500 minutes and the same moment as the reading, so its choice
    // applies to the rest in progress.
    daily.setCurrentKind(1500, kNow, QStringLiteral("daily"));
    const auto longDaily = viewOf(owing, daily);
    EXPECT_EQ(longDaily->title, "ДНЕВНА ПОЧИВКА");
    EXPECT_EQ(longDaily->icon, "hotel");
    EXPECT_EQ(longDaily->value, "25:00");
    EXPECT_EQ(longDaily->caption, "дълга дневна");
    EXPECT_DOUBLE_EQ(longDaily->progress, 1.0);
    EXPECT_EQ(longDaily->color, kGreen);
    EXPECT_EQ(tiles(*longDaily), QStringList({"check_circle | Готово | тръгвай", "today | 3:20 | каране днес"}));

    // A weekly rest past its 24 h goal: the oldest week that owes a compensation shows.
    const auto weekly = viewOf(owing);
    EXPECT_EQ(weekly->title, "СЕДМИЧНА ПОЧИВКА");
    EXPECT_EQ(weekly->icon, "weekend");
    EXPECT_EQ(weekly->caption, "от 24:00");
    EXPECT_EQ(weekly->color, kGreen);
    EXPECT_EQ(tiles(*weekly), QStringList({"check_circle | Готово | тръгвай",
                                           "weekend_outlined | чт 08:00 | редовна 45 ч", "restore | 5:00 | компенсация"}));

    // After two reduced weekly rests the regular one is due: 45 h goal, no "regular" tile.
    const auto regular = viewOf(owing, afterReducedWeeklyRests(2));
    EXPECT_EQ(regular->caption, "от 45:00");
    EXPECT_DOUBLE_EQ(regular->progress, 1500.0 / 2700);
    EXPECT_EQ(regular->color, kBlue);
    EXPECT_EQ(tiles(*regular), QStringList({"play_circle_outline | чт 08:00 | тръгваш", "restore | 5:00 | компенсация"}));
}

TEST(HeroView, EnglishTexts)
{
    test::Sandbox sandbox;
    // The language is shared by the whole process, so it is put back to Bulgarian at the end for
    // the tests that follow.
    test::run(Lang::instance().set("en"));
    // The same reading as the weekly rest in the table above, so just the words and the day names
    // differ.
    const auto v = viewOf({.restLeft = 840, .drivingSinceBreak = 0, .currentRest = 600});
    EXPECT_EQ(v->title, "WEEKLY REST");
    EXPECT_EQ(v->caption, "of 24:00");
    EXPECT_EQ(tiles(*v), QStringList({"play_circle_outline | Thu 02:00 | you set off",
                                      "weekend_outlined | Thu 23:00 | regular 45 h"}));
    EXPECT_EQ(linkLine(TachoLink::connected, std::nullopt, std::nullopt).text, "Connected");
    test::run(Lang::instance().set("bg"));
}

TEST(HeroView, LinkLineByState)
{
    test::Sandbox sandbox;
    struct Case {
        TachoLink link;
        std::optional<QString> name;
        const char *icon, *text;
        QColor color;
    } cases[] = {
        {TachoLink::choose, std::nullopt, "bluetooth_searching", "Избор на тахограф", kGrey},
        {TachoLink::searching, std::nullopt, "bluetooth_searching", "Търся тахограф…", kOrange},
        {TachoLink::connecting, QStringLiteral("DTCO"), "bluetooth_searching", "Свързване…", kOrange},
        {TachoLink::connected, std::nullopt, "bluetooth_connected", "Свързан", kGreen},
        {TachoLink::connected, QStringLiteral("  DTCO 4.1 0012345 "), "bluetooth_connected", "DTCO 4.1 0012345", kGreen},
        {TachoLink::connected, QStringLiteral("   "), "bluetooth_connected", "Свързан", kGreen},
        {TachoLink::error, std::nullopt, "bluetooth_searching", "Няма връзка с тахографа", kRed},
    };
    for (const Case &c : cases) {
        const LinkLineView v = linkLine(c.link, c.name, std::nullopt);
        EXPECT_EQ(v.icon, c.icon) << c.text;
        EXPECT_EQ(v.text, QString::fromUtf8(c.text));
        EXPECT_EQ(v.color, c.color) << c.text;
        EXPECT_EQ(v.time, "") << c.text;
    }
    // The time is cut to the minute, not rounded: 14:05:40 shows as 14:05. Without a time the
    // string is empty, separator included, as the loop above checks.
    EXPECT_EQ(linkLine(TachoLink::connected, std::nullopt, QDateTime(QDate(2025, 3, 5), QTime(14, 5, 40), kSofiaFixed)).time,
              " · 14:05");
}

TEST(HeroView, WaitingForTheFirstTimes)
{
    test::Sandbox sandbox;
    const QString trouble = QStringLiteral("Тахографът не се вижда");
    struct Case {
        bool bleIssue;
        TachoLink link;
        std::optional<QString> trouble;
        HeroWaiting want;
    } cases[] = {
        {false, TachoLink::searching, std::nullopt, {true, "", "Чакам данни от тахографа…"}},
        {false, TachoLink::connecting, trouble, {true, "", trouble}},
        {false, TachoLink::error, trouble, {false, "bluetooth_searching", trouble}},
        {true, TachoLink::connected, trouble, {false, "bluetooth_disabled", "Няма данни без Bluetooth"}},
        {true, TachoLink::error, std::nullopt, {false, "bluetooth_disabled", "Няма данни без Bluetooth"}},
    };
    for (const Case &c : cases) {
        const HeroWaiting w = heroWaiting(c.bleIssue, c.link, c.trouble);
        EXPECT_EQ(w, c.want) << c.want.text.toStdString() << " " << int(c.link);
    }
}

TEST(HeroModel, RingDiameterIsClampedAndNoServiceWaits)
{
    test::Sandbox sandbox;
    HeroModel model;
    // One size below the range of 150 to 320, one inside it and one above.
    for (auto [asked, diameter] : {std::pair{100.0, 150.0}, std::pair{250.0, 250.0}, std::pair{400.0, 320.0}}) {
        model.setRingSize(asked);
        EXPECT_EQ(model.diameter(), diameter) << asked;
    }
    // Without a service the model waits as if searching, so the page has a text to show before
    // anything is connected.
    EXPECT_FALSE(model.hasView());
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.waitingText(), "Чакам данни от тахографа…");
    EXPECT_TRUE(model.tiles().isEmpty());
}

} // namespace
