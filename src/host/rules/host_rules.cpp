/*
 * Turns plain numbers and texts into the host's decisions: where a window goes, what a message
 * asks for, which title bar and which paths to use. The functions keep no state and call no
 * Windows function, so a result depends on the arguments alone.
 */
#include "host/rules/host_rules.h"

#include <algorithm>

namespace corvane::host {

namespace {

int scaled(int logical, double scale)
{
    // The cast drops the fraction: 10 at 120 dpi is 10 * 1.25 = 12.5, which becomes 12.
    return static_cast<int>(logical * scale);
}

// Cuts one side of a window to the span [low, high) and moves it just far enough to lie inside.
void fitAxis(int &position, int &length, int low, int high)
{
    // The length is cut first, so that high - length is never below low, as std::clamp requires.
    // In the span 0 to 1000, a window at 900 with length 300 keeps its length and moves to 700.
    length = std::min(length, high - low);
    position = std::clamp(position, low, high - length);
}

}  // namespace

Placement scaleToDpi(Point origin, Size size, unsigned dpi)
{
    const double scale = dpi / static_cast<double>(kBaseDpi);
    return {scaled(origin.x, scale), scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale)};
}

Placement fitIntoWorkArea(Placement window, Edges workArea)
{
    // An empty span would give zero or negative lengths and break the bounds in fitAxis.
    if (workArea.right <= workArea.left || workArea.bottom <= workArea.top) return window;
    fitAxis(window.x, window.width, workArea.left, workArea.right);
    fitAxis(window.y, window.height, workArea.top, workArea.bottom);
    return window;
}

Placement suggestedPlacement(int left, int top, int right, int bottom)
{
    return {left, top, right - left, bottom - top};
}

WindowAction windowActionFor(std::uint32_t message)
{
    switch (message) {
    case kMsgDestroy: return WindowAction::Destroyed;
    case kMsgSize: return WindowAction::FillWithContent;
    case kMsgActivate: return WindowAction::FocusContent;
    case kMsgDpiChanged: return WindowAction::MoveToSuggested;
    case kMsgColorizationChanged: return WindowAction::ApplyTheme;
    default: return WindowAction::Default;
    }
}

bool reloadsFonts(std::uint32_t message)
{
    return message == kMsgFontChange;
}

std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme)
{
    // No value and the value 0 must stay apart: the first means "leave the title bar alone", the
    // second means dark.
    if (!appsUseLightTheme) return std::nullopt;
    return *appsUseLightTheme == 0;
}

std::string joinWindowsPath(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    path += '\\';
    path += name;
    return path;
}

ProjectFiles projectFiles(std::string_view dataFolder)
{
    return {joinWindowsPath(dataFolder, "engine_assets"), joinWindowsPath(dataFolder, "icudtl.dat"),
            joinWindowsPath(dataFolder, "app.so")};
}

}  // namespace corvane::host
