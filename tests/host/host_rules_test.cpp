/*
 * Checks the host's rules as plain functions on numbers and strings, with no window opened.
 * Scaling is tested first, and its results then feed the test of fitting into a work area. The
 * rest covers the suggested rectangle, message mapping, title bar theme, project paths and entry
 * arguments. The longer tests walk a table of cases and put the case into the failure text, so a
 * failing row can be found.
 */
#include "host/rules/host_rules.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane::host;

// The scale is dpi / 96: at 120 dpi it is 1.25, so 10 becomes 12.5 and then 12, while 1280 becomes
// exactly 1600. In the last check -11 times 1.5 is -16.5 and must give -16; rounding down would
// give -17.
TEST(HostRules, WindowIsScaledByTheMonitorDpiAndTruncated)
{
    struct Case {
        unsigned dpi;
        Placement expected;
    };
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},
        {120, {12, 12, 1600, 900}},
        {144, {15, 15, 1920, 1080}},
        {168, {17, 17, 2240, 1260}},  // 175 %: 17.5 truncates to 17
        {72, {7, 7, 960, 540}},       // 7.5 truncates to 7
    };
    for (const auto &c : cases) {
        EXPECT_EQ(scaleToDpi({10, 10}, {1280, 720}, c.dpi), c.expected) << c.dpi << " dpi";
    }
    // Truncation goes toward zero for negative origins (a monitor left of the primary one).
    EXPECT_EQ(scaleToDpi({-11, -1}, {3, 3}, 144), (Placement{-16, -1, 4, 4}));
}

TEST(HostRules, CreationRectangleLiesInsideTheWorkAreaAndKeepsItsPlaceWhereItFits)
{
    struct Case {
        const char *screen;
        Edges work;
        unsigned dpi;
        Placement expected;
    };
    // Work areas are left, top, right, bottom; placements are x, y, width, height. A rectangle is
    // cut to the area's size only where it is larger, and moved only as far as needed. With the
    // taskbar below at 144 dpi, {15, 15, 1920, 1080} loses 48 of height and moves to 0, 0. On the
    // left monitor x = 10 lies past the right edge 0, so x becomes 0 - 1280.
    const Case cases[] = {
        {"1920x1080", {0, 0, 1920, 1080}, 96, {10, 10, 1280, 720}},
        {"1920x1080", {0, 0, 1920, 1080}, 120, {12, 12, 1600, 900}},
        {"1920x1080", {0, 0, 1920, 1080}, 144, {0, 0, 1920, 1080}},    // exactly the screen: moved, not cut
        {"1920x1080", {0, 0, 1920, 1080}, 192, {0, 0, 1920, 1080}},    // 2560x1440 cut to the screen
        {"taskbar below", {0, 0, 1920, 1032}, 96, {10, 10, 1280, 720}},
        {"taskbar below", {0, 0, 1920, 1032}, 120, {12, 12, 1600, 900}},  // 912 is still above the taskbar
        {"taskbar below", {0, 0, 1920, 1032}, 144, {0, 0, 1920, 1032}},
        {"taskbar below", {0, 0, 1920, 1032}, 192, {0, 0, 1920, 1032}},
        {"2560x1600", {0, 0, 2560, 1600}, 144, {15, 15, 1920, 1080}},
        {"2560x1600", {0, 0, 2560, 1600}, 192, {0, 20, 2560, 1440}},   // only the width is too wide
        {"taskbar above", {0, 48, 1920, 1080}, 120, {12, 48, 1600, 900}},  // moved below the bar, not cut
        {"taskbar above", {0, 48, 1920, 1080}, 144, {0, 48, 1920, 1032}},
        {"taskbar left", {62, 0, 1920, 1080}, 96, {62, 10, 1280, 720}},
        {"taskbar left", {62, 0, 1920, 1080}, 144, {62, 0, 1858, 1080}},
        {"monitor left of the primary", {-1920, 0, 0, 1040}, 96, {-1280, 10, 1280, 720}},
        {"monitor right of the primary", {1920, 0, 3840, 1040}, 144, {1920, 0, 1920, 1040}},
        {"work area unknown", {0, 0, 0, 0}, 144, {15, 15, 1920, 1080}},
    };
    for (const auto &c : cases) {
        const Placement wanted = scaleToDpi({10, 10}, {1280, 720}, c.dpi);
        const Placement got = fitIntoWorkArea(wanted, c.work);
        EXPECT_EQ(got, c.expected) << c.screen << " at " << c.dpi << " dpi: " << got.x << "," << got.y << " "
                                   << got.width << "x" << got.height;
        // An area without width stands for an unknown one: the placement must come back unchanged,
        // as its row expects, and the bounds below would have no meaning.
        if (c.work.right <= c.work.left) continue;
        // Touching an edge still counts as fitting. At 120 dpi above the taskbar the bottom is 12
        // + 900 = 912, within 1032, so the placement must stay as it was.
        const bool wantedFits = wanted.x >= c.work.left && wanted.y >= c.work.top &&
                                wanted.x + wanted.width <= c.work.right && wanted.y + wanted.height <= c.work.bottom;
        if (wantedFits) {
            EXPECT_EQ(got, wanted) << c.screen << " at " << c.dpi << " dpi";
        }
        // These bounds are checked apart from the expected column, so a wrong number in the table
        // cannot hide a window that reaches outside its area.
        EXPECT_GE(got.x, c.work.left) << c.screen << " at " << c.dpi << " dpi";
        EXPECT_GE(got.y, c.work.top) << c.screen << " at " << c.dpi << " dpi";
        EXPECT_LE(got.x + got.width, c.work.right) << c.screen << " at " << c.dpi << " dpi";
        EXPECT_LE(got.y + got.height, c.work.bottom) << c.screen << " at " << c.dpi << " dpi";
    }
}

// The input is four edges, so the size is a difference: 2020 - 100 = 1920 and 1130 - 50 = 1080.
// The second check has a negative left edge, where 0 - (-1920) must still give a width of 1920.
TEST(HostRules, SuggestedRectangleBecomesPositionAndSize)
{
    EXPECT_EQ(suggestedPlacement(100, 50, 2020, 1130), (Placement{100, 50, 1920, 1080}));
    EXPECT_EQ(suggestedPlacement(-1920, 0, 0, 1080), (Placement{-1920, 0, 1920, 1080}));
}

TEST(HostRules, MessagesMapToTheirWindowActions)
{
    struct Case {
        std::uint32_t message;
        WindowAction action;
        bool fonts;
    };
    const Case cases[] = {
        {0x0002, WindowAction::Destroyed, false},      {0x0005, WindowAction::FillWithContent, false},
        {0x0006, WindowAction::FocusContent, false},   {0x02E0, WindowAction::MoveToSuggested, false},
        {0x0320, WindowAction::ApplyTheme, false},     {0x001D, WindowAction::Default, true},
        {0x0010, WindowAction::Default, false},  // close: default processing destroys the window
        {0x0081, WindowAction::Default, false},  // non-client create is the window procedure's own
        {0x0007, WindowAction::Default, false},  // set focus
    };
    // The two answers are independent: 0x001D reloads the fonts and still leaves the window action
    // at Default.
    for (const auto &c : cases) {
        EXPECT_EQ(windowActionFor(c.message), c.action) << std::hex << c.message;
        EXPECT_EQ(reloadsFonts(c.message), c.fonts) << std::hex << c.message;
    }
}

// Zero means dark, and the nonzero values tried mean light. A value that was not read gives no
// answer at all, which the caller can tell from light.
TEST(HostRules, TitleBarFollowsTheAppsThemeValueOnlyWhenItWasRead)
{
    EXPECT_EQ(darkTitleBarFor(0u), std::optional<bool>(true));
    EXPECT_EQ(darkTitleBarFor(1u), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBarFor(2u), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBarFor(std::nullopt), std::nullopt);
}

TEST(HostRules, ProjectPathsAreUnderDataWithBackslashes)
{
    const auto files = projectFiles(kDataFolder);
    EXPECT_EQ(files.assets, "data\\engine_assets");
    EXPECT_EQ(files.icuData, "data\\icudtl.dat");
    EXPECT_EQ(files.appLibrary, "data\\app.so");
}

// A count of 0 must give an empty list just as a lone program name does. In the last call the
// converter's brackets show that it ran on each argument kept: the empty one survives as <>, and
// "b c" stays one argument.
TEST(HostRules, EntryArgumentsDropTheProgramName)
{
    const char *none[] = {"corvane.exe"};
    EXPECT_TRUE(entryArguments(none, 1, [](const char *a) { return std::string(a); }).empty());
    EXPECT_TRUE(entryArguments(none, 0, [](const char *a) { return std::string(a); }).empty());

    const char *some[] = {"corvane.exe", "a", "", "b c"};
    const auto args = entryArguments(some, 4, [](const char *a) { return std::string("<") + a + ">"; });
    EXPECT_EQ(args, (std::vector<std::string>{"<a>", "<>", "<b c>"}));
}
