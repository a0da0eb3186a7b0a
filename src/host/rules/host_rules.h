#pragma once

// Rules of the Windows host program that need no Windows: the window's placement for a monitor's DPI, what each
// top-level window message asks of the window, the title-bar theme, the engine's project and the plug-in order.
// Built natively (and tested there) and into the Windows host alike; holds no state.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::host {

struct Point {
    int x = 0;
    int y = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

// A window's outer rectangle in device pixels.
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Placement &) const = default;
};

// Window messages the host window acts on (their Windows numbers).
inline constexpr std::uint32_t kMsgDestroy = 0x0002;
inline constexpr std::uint32_t kMsgSize = 0x0005;
inline constexpr std::uint32_t kMsgActivate = 0x0006;
inline constexpr std::uint32_t kMsgFontChange = 0x001D;
inline constexpr std::uint32_t kMsgDpiChanged = 0x02E0;
inline constexpr std::uint32_t kMsgColorizationChanged = 0x0320;

// The DPI at which logical units are device pixels.
inline constexpr unsigned kBaseDpi = 96;

// The window's placement for an origin and size in logical (96 dpi) units on a monitor of `dpi`: each scaled by
// dpi / 96 and truncated toward zero.
Placement scaleToDpi(Point origin, Size size, unsigned dpi);

// A rectangle in device pixels by its edges, as Windows gives a monitor's work area (right and bottom exclusive).
struct Edges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The window's placement on a monitor whose work area (the screen less the taskbar and docked bars) is `workArea`:
// `window` unchanged where it lies inside; otherwise each side longer than the work area's is cut to it and the
// window moved just far enough to lie wholly inside. An empty work area (nothing known) leaves the window as it is.
Placement fitIntoWorkArea(Placement window, Edges workArea);

// The placement of the rectangle Windows suggests when the window's DPI changes.
Placement suggestedPlacement(int left, int top, int right, int bottom);

// What the base window does with a message once the engine has not taken it.
enum class WindowAction {
    Destroyed,           // the native window is gone: forget it, release the engine, maybe end the loop
    FillWithContent,     // resize the content to the client area
    FocusContent,        // give the content the keyboard focus
    MoveToSuggested,     // move and size to the rectangle in lparam
    ApplyTheme,          // read the theme again and set the title bar
    Default,             // default processing
};
WindowAction windowActionFor(std::uint32_t message);

// Whether a message makes the host ask the engine to reload the system fonts (before the base handling).
bool reloadsFonts(std::uint32_t message);

// The title bar for the "AppsUseLightTheme" DWORD, or none when it could not be read as one: no call then, so the
// title bar keeps the system default; otherwise dark exactly when apps use the dark theme (value 0).
std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme);

// The engine's project: paths relative to the program's folder, in the Windows form.
struct ProjectFiles {
    std::string assets;
    std::string icuData;
    std::string appLibrary;
};
inline constexpr std::string_view kDataFolder = "data";
ProjectFiles projectFiles(std::string_view dataFolder);

// `folder` and `name` joined with a backslash.
std::string joinWindowsPath(std::string_view folder, std::string_view name);

// The process arguments as the app receives them: all but the program name (index 0), each converted.
template<typename Arg, typename Convert>
std::vector<std::string> entryArguments(const Arg *args, int count, Convert convert)
{
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(convert(args[i]));
    return out;
}

// The native plug-ins' registrar names, in the order they are registered.
inline constexpr std::array<std::string_view, 6> kPluginRegistrars = {
    "file_selector", "secure_storage", "time_zone", "geolocation", "bluetooth_le", "url_opener",
};

}  // namespace corvane::host
