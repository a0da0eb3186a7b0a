#include "host/rules/host_rules.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane::host;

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
    for (const auto &c : cases) {
        EXPECT_EQ(windowActionFor(c.message), c.action) << std::hex << c.message;
        EXPECT_EQ(reloadsFonts(c.message), c.fonts) << std::hex << c.message;
    }
}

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

TEST(HostRules, EntryArgumentsDropTheProgramName)
{
    const char *none[] = {"corvane.exe"};
    EXPECT_TRUE(entryArguments(none, 1, [](const char *a) { return std::string(a); }).empty());
    EXPECT_TRUE(entryArguments(none, 0, [](const char *a) { return std::string(a); }).empty());

    const char *some[] = {"corvane.exe", "a", "", "b c"};
    const auto args = entryArguments(some, 4, [](const char *a) { return std::string("<") + a + ">"; });
    EXPECT_EQ(args, (std::vector<std::string>{"<a>", "<>", "<b c>"}));
}
