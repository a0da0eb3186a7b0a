/*
 * Pins down the text of distances and speeds in metric and mile units, above all at the values
 * where rounding or the unit changes.
 */
#include "ui/navigation/nav_texts.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane::ui;

TEST(NavTexts, DistancesInBothUnits)
{
    // The unit and the number of decimals are chosen before rounding, so 995 m reads 1000 м and
    // 9999 m reads 10.0 км. Below a kilometre the text goes in steps of 10 m. Feet give way to
    // miles at 0.2 mile (321.9 m), and the decimal goes at 10 miles (16 093.4 m).
    const struct {
        std::optional<double> metres;
        bool mph;
        const char *text;
    } cases[] = {
        {std::nullopt, false, "—"}, {4, false, "0 м"},          {5, false, "10 м"},         {994, false, "990 м"},
        {995, false, "1000 м"},     {999.9, false, "1000 м"},   {1000, false, "1.0 км"},    {9500, false, "9.5 км"},
        {9999, false, "10.0 км"},   {10'000, false, "10 км"},   {12'000, false, "12 км"},   {321, true, "1053 ft"},
        {322, true, "0.2 mi"},      {16'093, true, "10.0 mi"},  {16'094, true, "10 mi"},    {std::nullopt, true, "—"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(navtext::dist(c.metres, c.mph), QString::fromUtf8(c.text)) << c.metres.value_or(-1) << " " << c.mph;
}

TEST(NavTexts, SpeedsAndTheirUnit)
{
    EXPECT_EQ(navtext::speed(std::nullopt, false), "—");
    EXPECT_EQ(navtext::speed(89.5, false), "90");
    EXPECT_EQ(navtext::speed(89.6, false), "90");
    EXPECT_EQ(navtext::speed(90, true), "56");
    EXPECT_EQ(navtext::speed(100, true), "62"); // 100 / 1.609 = 62.15
    EXPECT_EQ(navtext::speed(80.45, true), "50");
    EXPECT_EQ(navtext::speedUnitLabel(true), "mph");
    EXPECT_EQ(navtext::speedUnitLabel(false), "км/ч");
    EXPECT_TRUE(navtext::mph("mph"));
    EXPECT_FALSE(navtext::mph("kmh"));
}
