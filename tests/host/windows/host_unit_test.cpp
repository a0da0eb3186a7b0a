// The host's Windows routines on Windows itself (run under wine): UTF-16 to UTF-8, the command line, and the
// window class's and quit message's lifecycle.

#include "command_line.h"
#include "import_patch.h"
#include "win32_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shows bytes as upper-case pairs, so a failed comparison prints readable text. The unsigned loop
// variable keeps c >> 4 within 0 to 15; a negative char would index outside the table.
std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One unpaired surrogate makes the whole result empty: 'a', 0xDC00, 'b' gives "" and not the two
// letters. Null gives "" too, so callers can't tell it from empty or invalid text.
TEST(WideToUtf8, ConvertsValidTextAndEmptiesInvalidText)
{
    struct Case {
        const wchar_t *text;
        const char *utf8Hex;
    };
    const wchar_t loneHigh[] = {0xD800, 0};
    const wchar_t loneLowInside[] = {L'a', 0xDC00, L'b', 0};
    const wchar_t pair[] = {0xD83D, 0xDE9A, 0};  // a truck, outside the basic plane
    const Case cases[] = {
        {L"\u00E4\u20AC", "C3 A4 E2 82 AC"},
        {L"abc", "61 62 63"},
        {pair, "F0 9F 9A 9A"},
        {L"", ""},
        {nullptr, ""},
        {loneHigh, ""},
        {loneLowInside, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(hex(WideToUtf8(c.text)), c.utf8Hex) << (c.text ? "text" : "null");
}

TEST(WideToUtf8, CountsAtMost32767Units)
{
    EXPECT_EQ(WideToUtf8(std::wstring(40000, L'x').c_str()), std::string(32767, 'x'));
    // Exactly at the limit nothing is lost.
    EXPECT_EQ(WideToUtf8(std::wstring(32767, L'y').c_str()).size(), 32767u);
    // A cut through a surrogate pair leaves a lone half: the whole text is invalid.
    std::wstring cutPair(32766, L'z');
    // Makes 32768 units, one too many, and the cut falls between the two halves of the pair.
    cutPair += {wchar_t(0xD83D), wchar_t(0xDE9A)};
    EXPECT_EQ(WideToUtf8(cutPair.c_str()), "");
}

TEST(ReadCommandLineUtf8, DropsTheProgramAndConvertsEachArgument)
{
    struct Case {
        std::wstring line;
        std::vector<std::string> args;
    };
    // The first word is dropped even when it is quoted and holds spaces. An empty pair of quotes
    // counts as an argument, and one that can't be converted becomes "" but keeps its place, so
    // "next" stays second.
    const Case cases[] = {
        {L"corvane.exe", {}},
        {L"\"C:\\Program Files\\Corvane\\corvane.exe\"", {}},
        {L"corvane.exe \u00E4\u20AC", {"\xC3\xA4\xE2\x82\xAC"}},
        {L"corvane.exe \"two words\" plain \"\"", {"two words", "plain", ""}},
        {L"corvane.exe a\\\"b", {"a\"b"}},
        {std::wstring(L"corvane.exe ") + wchar_t(0xD800) + L" next", {"", "next"}},
    };
    for (const auto &c : cases) EXPECT_EQ(ReadCommandLineUtf8(c.line.c_str()), c.args);
}

// A window whose content is a plain child, without the engine.
class PlainWindow : public Win32Window {
protected:
    bool AfterCreate() override { return true; }
};

// Window classes are looked up per module, so this finds only one registered for the test program
// itself.
bool classRegistered()
{
    WNDCLASSW info{};
    return GetClassInfoW(GetModuleHandleW(nullptr), kHostWindowClass, &info);
}

// Empties the thread's whole queue, so nothing is left over for the next test. A quit message
// belongs to no window and is counted instead of dispatched.
int takeQuitMessages()
{
    int quits = 0;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) ++quits;
        else DispatchMessageW(&message);
    }
    return quits;
}

TEST(Win32Window, ClassLivesWhileAWindowObjectDoes)
{
    // Holds only if no window object from another test is still alive.
    ASSERT_FALSE(classRegistered());
    {
        PlainWindow window;
        ASSERT_TRUE(window.Open(L"first", {10, 10}, {320, 200}));
        EXPECT_TRUE(classRegistered());
        // Opening again destroys the first native window and keeps the class.
        HWND first = window.Handle();
        ASSERT_TRUE(window.Open(L"again", {10, 10}, {320, 200}));
        EXPECT_FALSE(IsWindow(first));
        EXPECT_TRUE(classRegistered());
        // Destroys the native window behind the object's back; the object must notice and drop its
        // handle, yet keep the class until its own end.
        DestroyWindow(window.Handle());
        EXPECT_EQ(window.Handle(), nullptr);
        EXPECT_TRUE(classRegistered());  // the object still lives
    }
    EXPECT_FALSE(classRegistered());
    {
        // A second round shows that the class can be registered again after it was removed.
        PlainWindow window;
        ASSERT_TRUE(window.Open(L"second", {10, 10}, {320, 200}));
        EXPECT_TRUE(classRegistered());
    }
    EXPECT_FALSE(classRegistered());
    // Takes away any quit message left here, which the next test would otherwise count.
    takeQuitMessages();
}

TEST(Win32Window, ClosingPostsOneQuitOnlyWhenAsked)
{
    {
        PlainWindow window;
        ASSERT_TRUE(window.Open(L"quiet", {10, 10}, {320, 200}));
        SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(window.Handle()));
        EXPECT_EQ(takeQuitMessages(), 0);
    }
    {
        PlainWindow window;
        ASSERT_TRUE(window.Open(L"quitting", {10, 10}, {320, 200}));
        window.QuitWhenClosed(true);
        // Kept aside because Handle() is null once the window has closed.
        HWND native = window.Handle();
        SendMessageW(native, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(native));
        EXPECT_EQ(window.Handle(), nullptr);
    }
    // Destroying the object after the window went posts nothing more.
    EXPECT_EQ(takeQuitMessages(), 1);
}

// The title bar calls, seen through this program's import table.
std::vector<std::pair<DWORD, BOOL>> g_darkModeCalls;

// Records the call instead of making it. The -1 for an unexpected size equals neither TRUE nor
// FALSE, so such a call fails the comparison.
HRESULT WINAPI recordDwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size)
{
    g_darkModeCalls.emplace_back(attribute, size == sizeof(BOOL) ? *static_cast<const BOOL *>(value) : -1);
    return S_OK;
}

TEST(ApplySystemTheme, SetsTheTitleBarOnlyFromADwordValue)
{
    // The replacement stays in place for the rest of the process; nothing puts the old address
    // back.
    ASSERT_TRUE(PatchImport(GetModuleHandleW(nullptr), "dwmapi.dll", "DwmSetWindowAttribute",
                            reinterpret_cast<void *>(&recordDwmSetWindowAttribute)));
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    const wchar_t *name = L"AppsUseLightTheme";
    struct Case {
        const char *what;
        DWORD type;  // REG_NONE: the value is absent
        DWORD value;
        std::vector<std::pair<DWORD, BOOL>> calls;
    };
    // The stored value says "light" and the flag says "dark", so they are opposites: 0 gives TRUE,
    // 1 gives FALSE. With the value missing or of another type no call at all is expected, not a
    // call with FALSE.
    const Case cases[] = {
        {"dark", REG_DWORD, 0, {{20, TRUE}}},
        {"light", REG_DWORD, 1, {{20, FALSE}}},
        {"absent", REG_NONE, 0, {}},
        {"a text", REG_SZ, 0, {}},
        {"eight bytes", REG_QWORD, 0, {}},
    };
    PlainWindow window;
    ASSERT_TRUE(window.Open(L"theme", {10, 10}, {320, 200}));
    for (const auto &c : cases) {
        // Each case starts without the value, so nothing of the previous type remains; the
        // "absent" case needs nothing more.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
        if (c.type == REG_DWORD) RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &c.value, sizeof c.value);
        // Four bytes, the same size as a DWORD, so only the type tells this value from a real
        // setting.
        if (c.type == REG_SZ) RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, L"0", 4);
        if (c.type == REG_QWORD) {
            const ULONGLONG wide = 0;
            RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_QWORD, &wide, sizeof wide);
        }
        // Drops what opening the window or the previous case recorded.
        g_darkModeCalls.clear();
        SendMessageW(window.Handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        EXPECT_EQ(g_darkModeCalls, c.calls) << c.what;
    }
    // This is the current user's real registry key, so the test's last value is removed again.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
}

}  // namespace
