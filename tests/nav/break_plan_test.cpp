/*
 * Checks the two steps of break planning: budgetFromTacho reduces the tachograph's times to one
 * DriveBudget, the minutes left and the rule that sets them, and planStops uses such a budget to
 * give stops along the road a fit and break advice. Small builders fill in the times, with -1 for
 * unknown, and the made-up stops have arrival times that can be read off their distance. Each plan
 * is folded into short marks, so it compares as a list of strings. drivenSinceBreak derives the
 * minutes already driven, which planStops takes as a separate input.
 */
#include "nav/break_plan.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;

namespace {

// All three values are minutes; -1 stands for unknown, while 0 is a known value meaning that
// nothing is left.
tacho::TimesRemaining remaining(int toBreak, int daily, int weekly)
{
    tacho::TimesRemaining r;
    r.drivingToBreak = toBreak;
    r.dailyDrivingLeft = daily;
    r.weeklyDrivingLeft = weekly;
    return r;
}

// The working day defaults to unknown, so a case that gives two numbers tests the
// work-without-break rule alone.
tacho::TimesAccumulated work(int noBreak, int noBreakLimit, int day = -1, int dayLimit = -1)
{
    tacho::TimesAccumulated a;
    a.workNoBreak = noBreak;
    a.workNoBreakLimit = noBreakLimit;
    a.workDay = day;
    a.workDayLimit = dayLimit;
    return a;
}

TEST(DriveBudget, TheTightestKnownRuleWins)
{
    corvane::test::Sandbox sandbox;
    struct Case {
        std::optional<tacho::TimesRemaining> remaining;
        std::optional<tacho::TimesAccumulated> accumulated;
        std::optional<DriveBudget> budget;
    };
    const QString driving = QStringLiteral("почивка 45 мин (4:30 каране)");
    const QString daily = QStringLiteral("дневна почивка (дневно каране)");
    const QString weekly = QStringLiteral("седмична почивка (седмично каране)");
    // Work rules count as limit minus time worked: 360 - 300 leaves 60, and 780 - 700 leaves 80,
    // which beats both 540 - 300 = 240 and the 120 of driving. Without remaining times there is no
    // budget at all, even if work times are known. In the last two cases, plain subtraction would
    // give 100 - (-1) = 101 or 0 - 100 = -100, and either would wrongly beat 120.
    for (const Case &c : {
             Case{std::nullopt, work(10, 360), std::nullopt},
             {remaining(120, 300, 2000), std::nullopt, DriveBudget{120, driving, BudgetRule::driving}},
             {remaining(120, 0, 2000), std::nullopt, DriveBudget{0, daily, BudgetRule::daily}},
             {remaining(-1, 300, 2000), std::nullopt, DriveBudget{300, daily, BudgetRule::daily}},
             {remaining(120, 120, 120), std::nullopt, DriveBudget{120, driving, BudgetRule::driving}}, // first built
             {remaining(-1, -1, 50), std::nullopt, DriveBudget{50, weekly, BudgetRule::weekly}},
             {remaining(-1, -1, -1), std::nullopt, std::nullopt},
             {remaining(120, 300, 2000), work(300, 360),
              DriveBudget{60, QStringLiteral("пауза 45 мин (6 ч работа)"), BudgetRule::work6}},
             {remaining(120, 300, 2000), work(300, 540, 700, 780),
              DriveBudget{80, QStringLiteral("край на работния ден"), BudgetRule::workDay}},
             // Unknown work times give no candidate rather than the whole limit plus one.
             {remaining(120, 300, 2000), work(-1, 360, -1, 100), DriveBudget{120, driving, BudgetRule::driving}},
             {remaining(120, 300, 2000), work(100, 0, 100, -1), DriveBudget{120, driving, BudgetRule::driving}},
         })
        EXPECT_EQ(budgetFromTacho(c.remaining, c.accumulated), c.budget);
}

TEST(DriveBudget, DrivenSinceTheBreak)
{
    // The count is 270 minutes, four and a half hours, minus what is left: 100 left means 170
    // driven. More than 270 left would give a negative number and is held at 0.
    EXPECT_EQ(drivenSinceBreak(remaining(270, 0, 0)), 0);
    EXPECT_EQ(drivenSinceBreak(remaining(0, 0, 0)), 270);
    EXPECT_EQ(drivenSinceBreak(remaining(100, 0, 0)), 170);
    EXPECT_EQ(drivenSinceBreak(remaining(300, 0, 0)), 0);
    EXPECT_EQ(drivenSinceBreak(remaining(-1, 0, 0)), std::nullopt);
    EXPECT_EQ(drivenSinceBreak(std::nullopt), std::nullopt);
}

// Stops whose along-distance is their arrival in minutes times 1000.
std::vector<PlannedStop> plan(const std::vector<int> &minutes, std::optional<DriveBudget> budget,
                              std::optional<int> driven)
{
    std::vector<RoadStop> stops;
    for (int m : minutes) {
        RoadStop s;
        s.id = QString::number(m);
        s.alongM = m * 1000.0;
        stops.push_back(s);
    }
    // The function returns seconds: a stop at 30000 m gives 30 * 60 = 1800, hence 30 minutes. The
    // last argument puts the vehicle 500 m along the road.
    return planStops(stops, [](double along) { return int(along / 1000 * 60); }, budget, driven, 500);
}

// One letter per stop: o ok, t tight, x over; then C chosen or R reserve, then the break minutes.
std::vector<std::string> marks(const std::vector<PlannedStop> &plan)
{
    std::vector<std::string> out;
    for (const PlannedStop &p : plan) {
        std::string m(1, p.fit == StopFit::ok ? 'o' : p.fit == StopFit::tight ? 't' : 'x');
        if (p.chosen)
            m += 'C';
        if (p.reserve)
            m += 'R';
        // Tests whether a value is present, so a break of 0 minutes would show up as well.
        if (p.breakMin)
            m += std::to_string(*p.breakMin);
        out.push_back(m);
    }
    return out;
}

TEST(PlanStops, AdvisesTheBreakOrRestAtTheRightStop)
{
    const DriveBudget driving{120, {}, BudgetRule::driving};
    const DriveBudget daily{120, {}, BudgetRule::daily};
    const DriveBudget work6{120, {}, BudgetRule::work6};
    struct Case {
        std::vector<int> minutes;
        std::optional<DriveBudget> budget;
        std::optional<int> driven;
        std::vector<std::string> marks;
    };
    using M = std::vector<std::string>;
    // The break goes to the first ok stop where the minutes driven reach 180: with 100 driven, 70
    // gives 170 and 85 gives 185, so 85 is chosen. If none gets there, the second-to-last ok stop
    // is taken, or the one there is, and a tight stop when no ok one exists. A following ok stop
    // becomes the reserve. A 15-minute split shows up just under the driving rule, and a daily
    // rest carries no minutes.
    for (const Case &c : {
             Case{{30, 70, 85, 115}, driving, 100, M{"o15", "o", "oC45", "t"}},
             {{20, 60, 100}, daily, std::nullopt, M{"o", "oC", "oR"}},
             {{20, 60, 100}, work6, std::nullopt, M{"o", "oC45", "oR45"}},
             {{20, 60, 100}, std::nullopt, 100, M{"o", "o", "o"}},               // no tachograph: no advice
             {{30, 90, 100}, driving, 100, M{"o15", "oC45", "oR45"}},            // 190 min: break, next is reserve
             {{30, 40}, driving, 10, M{"oC45", "oR45"}},                        // never 3 h: second-to-last ok
             {{30}, driving, 10, M{"oC45"}},
             {{115, 130}, driving, 10, M{"tC45", "x"}},                          // only a tight one
             {{125, 130}, driving, 10, M{"x", "x"}},                             // all over: nothing chosen
             {{50, 80}, driving, 100, M{"o15", "oC45"}},
             {{30, 40}, driving, 100, M{"oC45", "oR45"}},                       // the split stop becomes the break
             {{10, 20}, driving, 200, M{"oC45", "oR45"}},                        // past 3 h already: no split
         }) {
        // The failure text gives the first arrival and the number of stops, enough to find the
        // case in the table.
        const auto got = plan(c.minutes, c.budget, c.driven);
        EXPECT_EQ(marks(got), c.marks) << c.minutes.front() << " " << c.minutes.size();
    }
    // The 500 m already covered come off the distance ahead: 30000 - 500 = 29500.
    const auto p = plan({30}, driving, 0);
    EXPECT_EQ(p[0].aheadM, 29'500);
    EXPECT_EQ(p[0].etaMin, 30);
}

} // namespace
