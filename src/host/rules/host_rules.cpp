#include "host/rules/host_rules.h"

namespace corvane::host {

namespace {

int scaled(int logical, double scale)
{
    return static_cast<int>(logical * scale);
}

}  // namespace

Placement scaleToDpi(Point origin, Size size, unsigned dpi)
{
    const double scale = dpi / static_cast<double>(kBaseDpi);
    return {scaled(origin.x, scale), scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale)};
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
