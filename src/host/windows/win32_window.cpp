/*
 * Wraps one native top-level window. Open() passes the object's own pointer to CreateWindowExW;
 * WindowProcedure stores it in the window's user data at WM_NCCREATE and sends later messages to
 * HandleMessage, which acts on what windowActionFor makes of them. Destruction can start from
 * Dispose() or from Windows, and both ways meet in Dispose(), which therefore has to bear being
 * entered again from WM_DESTROY. The live count and the class flag are shared by all window
 * objects without a lock, so they belong to the message-loop thread.
 */
#include "win32_window.h"

#include "engine_api.h"

#include <dwmapi.h>

using corvane::host::WindowAction;

int Win32Window::liveCount_ = 0;
bool Win32Window::classRegistered_ = false;

namespace {

// The dark title bar attribute; older SDK headers lack its name.
constexpr DWORD kDarkModeAttribute = 20;

// Lets Windows scale the title bar and frame with the DPI where it can (Windows 10 1607 and later). Looked up at
// run time so that the program still starts on systems without it.
void EnableNonClientScaling(HWND window)
{
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) return;
    using EnableFn = BOOL(WINAPI *)(HWND);
    // The lookup gives null where the system lacks the function, and the call is then skipped.
    if (auto enable = reinterpret_cast<EnableFn>(
            reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")))) {
        enable(window);
    }
    FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window()
{
    ++liveCount_;
}

Win32Window::~Win32Window()
{
    // Counted down first, so that Dispose() sees zero for the last object and unregisters the
    // class. The virtual calls made from here reach this class's own versions, since the derived
    // part is already gone.
    --liveCount_;
    Dispose();
}

bool Win32Window::Open(const std::wstring &title, corvane::host::Point origin, corvane::host::Size size)
{
    Dispose();
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!classRegistered_) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = module;
        windowClass.hIcon = LoadIconW(module, MAKEINTRESOURCEW(101));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kHostWindowClass;
        RegisterClassW(&windowClass);
        classRegistered_ = true;
    }
    // The nearest monitor is used when the origin lies on none, for instance after a second screen
    // was unplugged.
    HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    auto placement = corvane::host::scaleToDpi(origin, size, CorvaneEngineGetDpiForMonitor(monitor));
    // Scaled up for a high DPI the window can outgrow its monitor: keep all of it, title bar and close button
    // included, clear of the screen's edges and the taskbar.
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        placement = corvane::host::fitIntoWorkArea(
            placement, {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom});
    }
    // WM_NCCREATE arrives inside this call and sets handle_, so later messages sent during
    // creation already find the object. Without WS_VISIBLE in the style the window stays hidden
    // until it is shown.
    HWND window = CreateWindowExW(0, kHostWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, placement.x, placement.y,
                                  placement.width, placement.height, nullptr, nullptr, module, this);
    if (!window) return false;
    ApplySystemTheme(window);
    return AfterCreate();
}

void Win32Window::Dispose()
{
    BeforeDestroy();
    if (handle_) {
        // Its WM_DESTROY forgets the handle and disposes again: that inner call must not unregister the class of a
        // window still being destroyed.
        destroying_ = true;
        DestroyWindow(handle_);
        destroying_ = false;
    }
    // When Dispose() destroys an open window this is reached twice: the inner pass skips it
    // because destroying_ is set, the outer one gets here once DestroyWindow has returned.
    if (liveCount_ == 0 && classRegistered_ && !destroying_) {
        UnregisterClassW(kHostWindowClass, GetModuleHandleW(nullptr));
        classRegistered_ = false;
    }
}

RECT Win32Window::ClientArea() const
{
    RECT area{};
    GetClientRect(handle_, &area);
    return area;
}

void Win32Window::SetContent(HWND child)
{
    // Needs an open window, as parent and size both come from handle_. The child is remembered for
    // later resizes and focus changes.
    child_ = child;
    SetParent(child, handle_);
    const RECT area = ClientArea();
    MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(child);
}

void Win32Window::ShowNormal()
{
    if (handle_) ShowWindow(handle_, SW_SHOWNORMAL);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (corvane::host::windowActionFor(message)) {
    case WindowAction::Destroyed:
        // Cleared first, so that Dispose() does not call DestroyWindow on a window already being
        // destroyed.
        handle_ = nullptr;
        Dispose();
        if (quitOnClose_) PostQuitMessage(0);
        return 0;
    case WindowAction::FillWithContent:
        if (child_) {
            const RECT area = ClientArea();
            MoveWindow(child_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WindowAction::FocusContent:
        if (child_) SetFocus(child_);
        return 0;
    case WindowAction::MoveToSuggested: {
        // For this action lparam must point to a RECT, so only a message that carries one may map
        // to it.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        const auto placement = corvane::host::suggestedPlacement(suggested->left, suggested->top, suggested->right,
                                                                 suggested->bottom);
        SetWindowPos(window, nullptr, placement.x, placement.y, placement.width, placement.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WindowAction::ApplyTheme:
        ApplySystemTheme(window);
        return 0;
    case WindowAction::Default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<Win32Window *>(reinterpret_cast<CREATESTRUCTW *>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientScaling(window);
        self->handle_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no pointer yet and get the
    // default handling.
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void ApplySystemTheme(HWND window)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    std::optional<std::uint32_t> appsUseLightTheme;
    // RRF_RT_REG_DWORD makes a value of another type fail like a missing one, leaving the choice
    // empty.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS) {
        appsUseLightTheme = value;
    }
    if (const auto dark = corvane::host::darkTitleBarFor(appsUseLightTheme)) {
        const BOOL useDark = *dark ? TRUE : FALSE;
        DwmSetWindowAttribute(window, kDarkModeAttribute, &useDark, sizeof(useDark));
    }
}
