#pragma once

#include "host/rules/host_rules.h"

#include <windows.h>

#include <string>

// The window class of the host's top-level window: one fixed name for registration, creation and unregistration.
inline constexpr wchar_t kHostWindowClass[] = L"CorvaneHostWindow";

// A top-level window over the Windows window API: registers the class once while a window object lives, creates
// the window hidden and scaled to the monitor's DPI, routes messages to a virtual handler, keeps one child window
// as the content and follows the user's theme for the title bar. Message-loop thread only.
class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window at `origin` with `size`, both in logical (96 dpi) units, after destroying one that is
    // open. True when the native window exists and AfterCreate agreed.
    bool Open(const std::wstring &title, corvane::host::Point origin, corvane::host::Size size);
    // Runs BeforeDestroy, destroys the native window and, with no window object left, unregisters the class.
    void Dispose();
    RECT ClientArea() const;
    void SetContent(HWND child);
    void QuitWhenClosed(bool quit) { quitOnClose_ = quit; }
    HWND Handle() const { return handle_; }

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool AfterCreate() { return true; }
    virtual void BeforeDestroy() {}
    void ShowNormal();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    bool quitOnClose_ = false;
    HWND handle_ = nullptr;
    HWND child_ = nullptr;
    bool destroying_ = false;

    static int liveCount_;
    static bool classRegistered_;
};

// Sets the window's title bar dark or light from the user's "apps use light theme" choice; when that cannot be
// read the title bar keeps the system default.
void ApplySystemTheme(HWND window);
