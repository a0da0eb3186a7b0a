/*
 * Checks a month grid that serves as a date picker, for a single day or for a range. The grid is
 * filled from the Monday on or before the first of the month, so cell numbers in the tests are
 * worked out from the weekday of that day. Minimum and maximum dates limit both the paging and the
 * days that can be taken, and a refused day leaves the earlier choice as it was. Range taps build
 * on the state left by the tap before, so their order matters.
 */
#include "ui/calendar_month.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;

TEST(CalendarMonth, WeeksStartOnMondayAndCoverTheMonth)
{
    test::Sandbox sandbox;
    CalendarMonth month;
    month.showMonth(2025, 3); // 1 March 2025 is a Saturday
    // Saturday is the sixth day of a week that starts on Monday, so five days of February come
    // first and 1 March is in cell 5.
    EXPECT_EQ(month.cellDate(0), QDate(2025, 2, 24));
    EXPECT_EQ(month.cellDate(5), QDate(2025, 3, 1));
    // 6 April is 41 days after 24 February: the grid has 42 cells, six whole weeks, even though
    // March ends in cell 35.
    EXPECT_EQ(month.cellDate(CalendarMonth::kCells - 1), QDate(2025, 4, 6));
    EXPECT_EQ(month.title(), "Март 2025");
    EXPECT_EQ(month.weekdayNames().first(), "Пн");
    EXPECT_FALSE(month.data(month.index(0), CalendarMonth::InMonthRole).toBool());
    EXPECT_TRUE(month.data(month.index(5), CalendarMonth::InMonthRole).toBool());
}

TEST(CalendarMonth, LimitsBoundDaysAndPaging)
{
    test::Sandbox sandbox;
    CalendarMonth month;
    month.setMinimumDate(QDate(2025, 2, 10));
    month.setMaximumDate(QDate(2025, 4, 5));
    month.showMonth(2025, 3);
    // March lies between the limits' months, February and April, so paging is open both ways. It
    // goes by month: February can be shown although its first nine days are before the minimum.
    EXPECT_TRUE(month.canGoBack());
    EXPECT_TRUE(month.canGoForward());
    month.previousMonth();
    EXPECT_EQ(month.month(), 2);
    EXPECT_FALSE(month.canGoBack());
    month.previousMonth();
    EXPECT_EQ(month.month(), 2) << "no paging past the minimum";
    month.showMonth(2025, 12);
    EXPECT_EQ(month.month(), 4) << "a month past the maximum shows the maximum's month";
    EXPECT_FALSE(month.canGoForward());
    month.showMonth(2024, 1);
    EXPECT_EQ(month.month(), 2) << "a month before the minimum shows the minimum's month";

    struct Case {
        QDate day;
        bool selectable;
    };
    // Both limits are themselves selectable, the days just outside them are not, and neither is an
    // invalid date.
    for (const Case c : {Case{QDate(2025, 2, 9), false}, Case{QDate(2025, 2, 10), true}, Case{QDate(2025, 4, 5), true},
                         Case{QDate(2025, 4, 6), false}, Case{QDate(), false}}) {
        EXPECT_EQ(month.isSelectable(c.day), c.selectable) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(month.select(c.day), c.selectable);
    }
    // 6 April and the invalid date were tried after this day and refused, and neither cleared it.
    EXPECT_EQ(month.selectedDate(), QDate(2025, 4, 5));
    month.setSelectedDate(QDate(2030, 1, 1));
    EXPECT_EQ(month.selectedDate(), QDate(2025, 4, 5)) << "a date outside the limits is not taken";
    // In the February grid, 9 Feb is shown but not selectable, 10 Feb is.
    month.showMonth(2025, 2);
    // Day d of this month is in cell 5 + d - 1, so the 9th is in cell 13, the Sunday of the second
    // row.
    const int ninth = 5 + 9 - 1; // 1 Feb 2025 is a Saturday: cell 5
    EXPECT_EQ(month.cellDate(ninth), QDate(2025, 2, 9));
    EXPECT_FALSE(month.data(month.index(ninth), CalendarMonth::EnabledRole).toBool());
    EXPECT_TRUE(month.data(month.index(ninth + 1), CalendarMonth::EnabledRole).toBool());
}

TEST(CalendarMonth, ARangeIsChosenByTwoTapsAndStartsAgainOnAThird)
{
    test::Sandbox sandbox;
    CalendarMonth month;
    month.setMinimumDate(QDate(2025, 3, 2));
    month.setMaximumDate(QDate(2025, 3, 20));
    month.showMonth(2025, 3);
    const auto inRange = [&](int day) {
        return month.data(month.index(4 + day), CalendarMonth::InRangeRole).toBool(); // cell 5 is 1 March
    };
    // An empty `last` means that only the first day is chosen so far.
    struct Step {
        QDate tap;
        bool taken;
        QDate first, last;
    } steps[] = {
        {QDate(2025, 3, 1), false, {}, {}},                            // before the first selectable day
        {QDate(2025, 3, 10), true, QDate(2025, 3, 10), {}},            // the first day
        {QDate(2025, 3, 5), true, QDate(2025, 3, 5), {}},              // earlier: starts again
        {QDate(2025, 3, 21), false, QDate(2025, 3, 5), {}},            // after the last selectable day
        {QDate(2025, 3, 5), true, QDate(2025, 3, 5), QDate(2025, 3, 5)}, // the same day: a one-day range
        {QDate(2025, 3, 8), true, QDate(2025, 3, 8), {}},              // after a whole range: starts again
        {QDate(2025, 3, 12), true, QDate(2025, 3, 8), QDate(2025, 3, 12)},
    };
    // All steps run on the same month object, each from the state the one before left; moving or
    // removing a step changes what the later ones should give.
    for (const Step &s : steps) {
        EXPECT_EQ(month.selectInRange(s.tap), s.taken) << s.tap.toString().toStdString();
        EXPECT_EQ(month.selectedDate(), s.first) << s.tap.toString().toStdString();
        EXPECT_EQ(month.rangeEnd(), s.last) << s.tap.toString().toStdString();
    }
    // The last two taps left 8 to 12 March. Both end days belong to the range, and their
    // neighbours do not.
    EXPECT_FALSE(inRange(7));
    EXPECT_TRUE(inRange(8));
    EXPECT_TRUE(inRange(12));
    EXPECT_FALSE(inRange(13));

    // Replaces the tapped range in one call, both ends at once.
    month.setRange(QDate(2025, 3, 3), QDate(2025, 3, 4));
    EXPECT_EQ(month.selectedDate(), QDate(2025, 3, 3));
    EXPECT_EQ(month.rangeEnd(), QDate(2025, 3, 4));
    // Two invalid dates clear the range, unlike an invalid date given to `select()`, which is
    // refused.
    month.setRange({}, {});
    EXPECT_FALSE(month.selectedDate().isValid());
    EXPECT_FALSE(month.rangeEnd().isValid());
}
