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
    EXPECT_EQ(month.cellDate(0), QDate(2025, 2, 24));
    EXPECT_EQ(month.cellDate(5), QDate(2025, 3, 1));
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
    for (const Case c : {Case{QDate(2025, 2, 9), false}, Case{QDate(2025, 2, 10), true}, Case{QDate(2025, 4, 5), true},
                         Case{QDate(2025, 4, 6), false}, Case{QDate(), false}}) {
        EXPECT_EQ(month.isSelectable(c.day), c.selectable) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(month.select(c.day), c.selectable);
    }
    EXPECT_EQ(month.selectedDate(), QDate(2025, 4, 5));
    month.setSelectedDate(QDate(2030, 1, 1));
    EXPECT_EQ(month.selectedDate(), QDate(2025, 4, 5)) << "a date outside the limits is not taken";
    // In the February grid, 9 Feb is shown but not selectable, 10 Feb is.
    month.showMonth(2025, 2);
    const int ninth = 5 + 9 - 1; // 1 Feb 2025 is a Saturday: cell 5
    EXPECT_EQ(month.cellDate(ninth), QDate(2025, 2, 9));
    EXPECT_FALSE(month.data(month.index(ninth), CalendarMonth::EnabledRole).toBool());
    EXPECT_TRUE(month.data(month.index(ninth + 1), CalendarMonth::EnabledRole).toBool());
}
