// A fake of the engine library for the host's tests. It writes what the host asks of it to a trace (one JSON
// object a line, file named by CORVANE_FAKE_TRACE) and is steered by the environment:
//   CORVANE_FAKE_DPI     the DPI of every monitor (default 96)
//   CORVANE_FAKE_FAIL    "engine" or "view": the controller comes back without it
//   CORVANE_FAKE_SCRIPT  comma-separated steps run after the window was shown on the first frame:
//                        dpi (a WM_DPICHANGED with a suggested rectangle), size, activate, fonts, hook,
//                        theme:0 | theme:1 | theme:sz | theme:none (set the theme value, then a colourisation
//                        message), shot:<file.bmp> (grab the window), close
// It also sees the program's calls of DwmSetWindowAttribute and SetWindowPos (its import table is patched when the
// fake is loaded), and counts the quit messages the message loop takes.

#include "fake_engine.h"
#include "import_patch.h"
#include "win32_window.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// A registrar carries just the name it was asked for under, so a plug-in's trace line can show
// which one it was handed.
struct CorvaneEngineRegistrar {
    std::string name;
};

// The engine owns one registrar per name. Each sits behind its own unique_ptr, so a pointer handed
// to a plug-in stays valid until the engine is deleted, whatever names are added later.
// frameCallback is good for a single frame: viewProcedure clears it before calling it.
struct CorvaneEngine {
    std::map<std::string, std::unique_ptr<CorvaneEngineRegistrar>> registrars;
    CorvaneEngineFrameCallback frameCallback = nullptr;
    void *frameUserData = nullptr;
};

struct CorvaneEngineView {
    HWND window = nullptr;
};

// Either member can be null, and that is how a failed start is reported: with CORVANE_FAKE_FAIL
// set to "engine" both are missing, with "view" just the view is. Deleting the controller frees
// both objects but not the native window, which needs its own DestroyWindow first.
struct CorvaneEngineViewController {
    std::unique_ptr<CorvaneEngine> engine;
    std::unique_ptr<CorvaneEngineView> view;
};

namespace {

constexpr UINT kFrameMessage = WM_APP + 1;
constexpr UINT kScriptMessage = WM_APP + 2;
// The "hook" step sends this to the host window, and
// CorvaneEngineViewControllerHandleTopLevelMessage answers it with kClaimedResult. The "claimed"
// trace line therefore holds 24301 (0x5EED) if the host both asks the engine and returns the
// engine's answer.
constexpr UINT kClaimedMessage = WM_APP + 7;
constexpr LRESULT kClaimedResult = 0x5EED;
constexpr wchar_t kViewClass[] = L"FakeEngineView";
constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Not an owner. It is set as the last act of a successful creation and cleared on destruction, so
// the window procedure and hostState must cope with null.
CorvaneEngineViewController *g_controller = nullptr;
int g_quits = 0;
// Set after the first frame whose callback ran. Later frames find it true, so the script runs once
// per process.
bool g_shown = false;

// An unset variable and an empty one look the same to callers.
std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Gives "" for null. Each UTF-16 unit outside ASCII becomes one '?', so a surrogate pair shows as
// two; the trace tells that such text arrived, not what it was.
std::string narrow(const wchar_t *text)
{
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
    return out;
}

std::string rectJson(const RECT &r)
{
    std::ostringstream out;
    out << "[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "]";
    return out.str();
}

const char *boolJson(bool value)
{
    return value ? "true" : "false";
}

// Looks through the top-level windows of the calling thread, so it finds the host window just when
// called on the thread that created it. Null if there is none.
HWND hostWindow()
{
    HWND found = nullptr;
    // The lambda may not capture anything, as it has to convert to a plain function pointer; the
    // result travels through the LPARAM instead. Returning FALSE ends the search at the first
    // match.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) != kHostWindowClass) return TRUE;
            *reinterpret_cast<HWND *>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Returns JSON members without the outer braces, for callers to splice into their own event.
// Without a host window the rectangle stays [0,0,0,0]. The content members appear only while a
// controller with a view exists, so readers of the trace can't count on them in the "create"
// event.
std::string hostState()
{
    HWND host = hostWindow();
    RECT outer{};
    GetWindowRect(host, &outer);
    std::string out = "\"host\":" + std::string(boolJson(host != nullptr)) +
                      ",\"visible\":" + boolJson(host && IsWindowVisible(host)) + ",\"rect\":" + rectJson(outer);
    if (g_controller && g_controller->view) {
        HWND view = g_controller->view->window;
        RECT client{};
        RECT content{};
        // Both rectangles are client areas that start at 0,0, so they are equal exactly when the
        // view fills the host window.
        GetClientRect(host, &client);
        GetClientRect(view, &content);
        out += ",\"client\":" + rectJson(client) + ",\"content\":" + rectJson(content) +
               ",\"content_parent_is_host\":" + boolJson(host && GetParent(view) == host) +
               ",\"content_focused\":" + boolJson(GetFocus() == view);
    }
    return out;
}

// The program's calls into Windows that the test watches.
HRESULT WINAPI watchedDwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    // The value is read only when the size is that of a BOOL. With another size the pointer isn't
    // followed and the trace shows -1.
    const BOOL flag = size == sizeof(BOOL) ? *static_cast<const BOOL *>(value) : -1;
    FakeEngineTrace(("{\"event\":\"dwm\",\"attribute\":" + std::to_string(attribute) +
                     ",\"value\":" + std::to_string(flag) + ",\"size\":" + std::to_string(size) + "}")
                        .c_str());
    // The call is not passed on to Windows; the program is told it succeeded.
    return S_OK;
}

BOOL WINAPI watchedSetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    FakeEngineTrace(("{\"event\":\"set_window_pos\",\"after_null\":" + std::string(boolJson(after == nullptr)) +
                     ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"cx\":" + std::to_string(cx) +
                     ",\"cy\":" + std::to_string(cy) + ",\"flags\":" + std::to_string(flags) + "}")
                        .c_str());
    // Unlike the DWM call this one is carried out, since the window's real geometry is reported
    // later. Only the program's import table is patched, so this call and the one in the "size"
    // step go straight to Windows: no recursion, and no trace line for the fake's own resizing.
    return SetWindowPos(window, after, x, y, cx, cy, flags);
}

LRESULT CALLBACK countQuits(int code, WPARAM removal, LPARAM message)
{
    // A message that is merely peeked at stays in the queue and comes by again. Counting removals
    // alone keeps one quit from being counted twice.
    if (code == HC_ACTION && removal == PM_REMOVE && reinterpret_cast<MSG *>(message)->message == WM_QUIT) ++g_quits;
    return CallNextHookEx(nullptr, code, removal, message);
}

// Copies the screen area under the window, title bar and frame included, into a 24-bit bitmap
// file. Since the source is the screen, the window must be painted before the call, and anything
// lying over it ends up in the picture.
void writeShot(const std::string &path, HWND host)
{
    RECT r{};
    GetWindowRect(host, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old one
    // goes back first.
    SelectObject(memory, old);
    // A positive height means the rows are stored from the bottom up, the usual order of a BMP
    // file.
    BITMAPINFOHEADER info{sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Rows are padded to a multiple of four bytes. For a width of 5 the 15 bytes of colour become
    // (15 + 3) & ~3 = 16.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<char> pixels(static_cast<std::size_t>(stride) * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS);
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(info) + pixels.size()), 0, 0,
                          sizeof(BITMAPFILEHEADER) + sizeof(info)};
    if (FILE *out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info, sizeof info, 1, out);
        std::fwrite(pixels.data(), 1, pixels.size(), out);
        std::fclose(out);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// "none" removes the value, "sz" stores it with the wrong type, and anything else must be a
// number, because std::stoul throws on other text.
void setThemeValue(const std::string &kind)
{
    if (kind == "none") {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme");
    } else if (kind == "sz") {
        const wchar_t text[] = L"0";
        // sizeof counts the terminating null as well, which the registry expects in the size of a
        // REG_SZ.
        RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", REG_SZ, text, sizeof text);
    } else {
        const DWORD value = std::stoul(kind);
        RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", REG_DWORD, &value, sizeof value);
    }
}

// Writes a "step" line before acting and an "after" line with the window's state when done, so
// whatever the host causes in between lies between the two. That works because the messages are
// sent, not posted: SendMessageW returns once the host has handled them. An unknown step changes
// nothing but still writes both lines.
void runStep(const std::string &step, HWND host)
{
    FakeEngineTrace(("{\"event\":\"step\",\"step\":" + quoted(step) + "}").c_str());
    if (step == "dpi") {
        // A move to 150 % scaling (144 / 96) with a suggested rectangle of 1920 by 1080 at 100,50.
        // A local variable is enough, as the host is done with the message when SendMessageW
        // returns.
        RECT suggested{100, 50, 2020, 1130};
        SendMessageW(host, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    } else if (step == "size") {
        // SWP_NOMOVE makes Windows ignore the 0, 0, so just the outer size changes.
        SetWindowPos(host, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
    } else if (step == "activate") {
        // Takes the focus away from the content first. "before_activate" records that state, and
        // the "after" line then shows whether the activation itself gave the focus back to the
        // view.
        SetFocus(host);
        FakeEngineTrace(("{\"event\":\"before_activate\"," + hostState() + "}").c_str());
        SendMessageW(host, WM_ACTIVATE, WA_ACTIVE, 0);
    } else if (step == "fonts") {
        SendMessageW(host, WM_FONTCHANGE, 0, 0);
    } else if (step == "hook") {
        const LRESULT result = SendMessageW(host, kClaimedMessage, 0, 0);
        FakeEngineTrace(("{\"event\":\"claimed\",\"result\":" + std::to_string(result) + "}").c_str());
    } else if (step.rfind("theme:", 0) == 0) {
        // The value has to be stored before the message goes out, so that a host reading it in its
        // handler finds the new one.
        setThemeValue(step.substr(6));
        SendMessageW(host, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    } else if (step.rfind("shot:", 0) == 0) {
        UpdateWindow(host);
        // Paints the window and its children at once instead of waiting for the message loop,
        // which can't run while the script does; writeShot would otherwise copy old pixels.
        RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        writeShot(step.substr(5), host);
    } else if (step == "close") {
        // Posted, because the script runs inside the view's window procedure and a sent WM_CLOSE
        // could destroy that view underneath it. Steps after "close" still run before the window
        // goes. There is no "after" line, as nothing has happened yet.
        PostMessageW(host, WM_CLOSE, 0, 0);
        return;
    }
    FakeEngineTrace(("{\"event\":\"after\",\"step\":" + quoted(step) + "," + hostState() + "}").c_str());
}

// Runs all steps in one go inside a single window message. Empty steps are skipped, so "dpi,,size"
// runs two. The comma always separates, so a file name given to "shot:" can't contain one.
void runScript()
{
    HWND host = hostWindow();
    std::stringstream steps(env("CORVANE_FAKE_SCRIPT"));
    for (std::string step; std::getline(steps, step, ',');) {
        if (!step.empty()) runStep(step, host);
    }
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case kFrameMessage: {
        // A frame is ready: run the next-frame callback once.
        CorvaneEngine *engine = g_controller ? g_controller->engine.get() : nullptr;
        // A frame message without a waiting callback is dropped without a trace line; this happens
        // when two redraws are forced for one registered callback.
        if (!engine || !engine->frameCallback) return 0;
        FakeEngineTrace(("{\"event\":\"frame\"," + hostState() + "}").c_str());
        auto callback = engine->frameCallback;
        // Cleared before the call, not after it: the callback may register the next one, and
        // clearing afterwards would throw that away.
        engine->frameCallback = nullptr;
        callback(engine->frameUserData);
        FakeEngineTrace(("{\"event\":\"shown\"," + hostState() + "}").c_str());
        if (!g_shown) {
            g_shown = true;
            // Posted rather than called, so that the frame message is finished before the first
            // step runs.
            PostMessageW(window, kScriptMessage, 0, 0);
        }
        return 0;
    }
    case kScriptMessage:
        runScript();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted. Without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        HBRUSH background = CreateSolidBrush(RGB(0x1F, 0x1C, 0x10));
        FillRect(dc, &area, background);
        DeleteObject(background);
        // A band 96 pixels high along the top edge, filled after the background because it covers
        // part of it. The text is centred in the whole area, not in the band.
        RECT band{area.left, area.top, area.right, area.top + 96};
        HBRUSH yellow = CreateSolidBrush(RGB(0xFF, 0xD2, 0x1F));
        FillRect(dc, &band, yellow);
        DeleteObject(yellow);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
        DrawTextW(dc, L"Fake engine frame", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

extern "C" {

// Takes one complete JSON object without a line end. With no trace file named, or one that can't
// be opened, the line is dropped and the program runs on.
void FakeEngineTrace(const char *json)
{
    // Opened for each line, so that lines written while the process ends still arrive.
    const std::string path = env("CORVANE_FAKE_TRACE");
    if (path.empty()) return;
    // FILE_APPEND_DATA puts each write at the end of the file, OPEN_ALWAYS creates the file for
    // the first line, and the share modes let others read or write it meanwhile.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string line = std::string(json) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

// The text belongs to the registrar and lives as long as it does. Null gives "".
const char *FakeEngineRegistrarName(CorvaneEngineRegistrar *registrar)
{
    return registrar ? registrar->name.c_str() : "";
}

// Returns a controller even when start-up fails, so the caller has to check its engine and view.
// The "create" event is written before the failure switch is read and therefore appears in failing
// runs too.
CorvaneEngineViewController *CorvaneEngineViewControllerCreate(int width, int height,
                                                               const CorvaneEngineProject *project)
{
    std::string args = "[";
    for (int i = 0; i < project->entry_argc; ++i) {
        if (i > 0) args += ',';
        args += quoted(project->entry_argv[i]);
    }
    args += "]";
    APTTYPE apartment{};
    APTTYPEQUALIFIER qualifier{};
    // Fails when COM isn't initialised on this thread, which the trace shows as apartment -1.
    const HRESULT com = CoGetApartmentType(&apartment, &qualifier);
    FakeEngineTrace(("{\"event\":\"create\",\"width\":" + std::to_string(width) +
                     ",\"height\":" + std::to_string(height) + ",\"assets\":" + quoted(narrow(project->assets_path)) +
                     ",\"icu_data\":" + quoted(narrow(project->icu_data_path)) +
                     ",\"app_library\":" + quoted(narrow(project->app_library_path)) +
                     ",\"entry_point\":" + quoted(project->entry_point) + ",\"args\":" + args +
                     ",\"apartment\":" + std::to_string(SUCCEEDED(com) ? static_cast<int>(apartment) : -1) + "," +
                     hostState() + "}")
                        .c_str());
    std::printf("fake engine: running %s with %d entry arguments\n", narrow(project->app_library_path).c_str(),
                project->entry_argc);
    std::fflush(stdout);

    // Hooks this thread only, and before the failure exits, so quit messages are counted in
    // failing runs as well.
    SetWindowsHookExW(WH_GETMESSAGE, countQuits, nullptr, GetCurrentThreadId());
    auto controller = std::make_unique<CorvaneEngineViewController>();
    const std::string fail = env("CORVANE_FAKE_FAIL");
    if (fail == "engine") {
        std::fprintf(stderr, "fake engine: the engine could not be started\n");
        return controller.release();
    }
    controller->engine = std::make_unique<CorvaneEngine>();
    if (fail == "view") {
        std::fprintf(stderr, "fake engine: the view could not be created\n");
        return controller.release();
    }
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = viewProcedure;
    // The class belongs to the module of this name, so the fake has to be loaded as
    // corvane_engine.dll for the lookup to find it.
    viewClass.hInstance = GetModuleHandleW(L"corvane_engine.dll");
    viewClass.lpszClassName = kViewClass;
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&viewClass);
    controller->view = std::make_unique<CorvaneEngineView>();
    // Starts under HWND_MESSAGE and thus off the screen, although it has WS_VISIBLE. It shows up,
    // and "content_parent_is_host" turns true, once the host makes it its own child.
    controller->view->window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                               HWND_MESSAGE, nullptr, viewClass.hInstance, nullptr);
    g_controller = controller.get();
    return controller.release();
}

// The order matters: g_controller is cleared first, so messages arriving while the window is
// destroyed find no controller, and the window goes before the view that holds its handle. Accepts
// a controller without a view, but not null.
void CorvaneEngineViewControllerDestroy(CorvaneEngineViewController *controller)
{
    FakeEngineTrace("{\"event\":\"destroy\"}");
    if (controller == g_controller) g_controller = nullptr;
    if (controller->view) DestroyWindow(controller->view->window);
    delete controller;
}

CorvaneEngine *CorvaneEngineViewControllerGetEngine(CorvaneEngineViewController *controller)
{
    return controller->engine.get();
}

CorvaneEngineView *CorvaneEngineViewControllerGetView(CorvaneEngineViewController *controller)
{
    return controller->view.get();
}

// Posts a frame instead of drawing one, so the next-frame callback runs later, from the message
// loop, and not inside this call.
void CorvaneEngineViewControllerForceRedraw(CorvaneEngineViewController *controller)
{
    FakeEngineTrace("{\"event\":\"force_redraw\"}");
    if (controller->view) PostMessageW(controller->view->window, kFrameMessage, 0, 0);
}

// Claims kClaimedMessage alone and writes *result only then. A font change is traced but left to
// the host, so the order of "hook" and "reload_fonts" in the trace shows which came first.
bool CorvaneEngineViewControllerHandleTopLevelMessage(CorvaneEngineViewController *, HWND, UINT message, WPARAM,
                                                      LPARAM, LRESULT *result)
{
    if (message == WM_FONTCHANGE) FakeEngineTrace("{\"event\":\"hook\",\"message\":\"font_change\"}");
    if (message != kClaimedMessage) return false;
    *result = kClaimedResult;
    return true;
}

HWND CorvaneEngineViewGetWindow(CorvaneEngineView *view)
{
    return view->window;
}

void CorvaneEngineReloadSystemFonts(CorvaneEngine *)
{
    FakeEngineTrace("{\"event\":\"reload_fonts\"}");
}

CorvaneEngineRegistrar *CorvaneEngineGetRegistrar(CorvaneEngine *engine, const char *name)
{
    // True once the view has been put into the host window, which lets a test check that plug-ins
    // are registered after that.
    const bool content = g_controller && g_controller->view && GetParent(g_controller->view->window) == hostWindow();
    FakeEngineTrace(("{\"event\":\"registrar\",\"name\":" + quoted(name) + ",\"engine\":" +
                     boolJson(g_controller && g_controller->engine.get() == engine) +
                     ",\"view\":" + boolJson(g_controller && g_controller->view) +
                     ",\"content_set\":" + boolJson(content) + "}")
                        .c_str());
    // Looking up a new name creates an empty slot that the next line fills; asking again for the
    // same name returns the same registrar.
    auto &slot = engine->registrars[name];
    if (!slot) slot = std::make_unique<CorvaneEngineRegistrar>(CorvaneEngineRegistrar{name});
    return slot.get();
}

// Keeps one callback, so a second call replaces the first. It doesn't ask for a frame; that takes
// a forced redraw. user_data must stay valid until the frame arrives.
void CorvaneEngineSetNextFrameCallback(CorvaneEngine *engine, CorvaneEngineFrameCallback callback, void *user_data)
{
    FakeEngineTrace("{\"event\":\"next_frame_callback\"}");
    engine->frameCallback = callback;
    engine->frameUserData = user_data;
}

UINT CorvaneEngineGetDpiForMonitor(HMONITOR monitor)
{
    const std::string dpi = env("CORVANE_FAKE_DPI");
    const UINT value = dpi.empty() ? 96 : static_cast<UINT>(std::stoul(dpi));
    // The work area too, so a test knows the monitor the window was fitted into.
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize is set; on failure "work" is null in the trace.
    info.cbSize = sizeof(info);
    const std::string work = GetMonitorInfoW(monitor, &info) ? rectJson(info.rcWork) : "null";
    FakeEngineTrace(("{\"event\":\"dpi\",\"monitor\":" + std::string(boolJson(monitor != nullptr)) +
                     ",\"dpi\":" + std::to_string(value) + ",\"work\":" + work + "}")
                        .c_str());
    return value;
}

void CorvaneEngineResyncOutputStreams(void)
{
    FakeEngineTrace("{\"event\":\"resync_output\"}");
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // The module of the running program, not of this library. Calls are seen only if they go
        // through its import table by name; an address fetched with GetProcAddress leads straight
        // to Windows.
        HMODULE program = GetModuleHandleW(nullptr);
        PatchImport(program, "dwmapi.dll", "DwmSetWindowAttribute",
                    reinterpret_cast<void *>(&watchedDwmSetWindowAttribute));
        PatchImport(program, "user32.dll", "SetWindowPos", reinterpret_cast<void *>(&watchedSetWindowPos));
    } else if (reason == DLL_PROCESS_DETACH) {
        // Asks whether the host's window class is still registered when the process ends, that is,
        // whether the host cleaned up after its last window.
        WNDCLASSW info{};
        const bool registered = GetClassInfoW(GetModuleHandleW(nullptr), kHostWindowClass, &info);
        MSG pending;
        const bool quitPending = PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        FakeEngineTrace(("{\"event\":\"exit\",\"quits\":" + std::to_string(g_quits + (quitPending ? 1 : 0)) +
                         ",\"class_registered\":" + boolJson(registered) + "}")
                            .c_str());
    }
    return TRUE;
}
