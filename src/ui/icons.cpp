/*
 * Finds an icon's codepoint by binary search in a table compiled in from the include, and turns it
 * into a one-character string for drawing.
 */
#include "ui/icons.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace corvane::ui {

namespace {

struct IconEntry {
    std::string_view name;
    char32_t codepoint;
};

// Entries must stay in ascending byte order of name: the binary search in iconCodepoint would miss
// icons in an unsorted table.
constexpr IconEntry kIcons[] = {
#include "ui/icon_glyphs.inc"
};

} // namespace

std::optional<char32_t> iconCodepoint(QStringView name)
{
    const QByteArray key = name.toLatin1();
    const std::string_view wanted(key.constData(), size_t(key.size()));
    const auto it = std::lower_bound(std::begin(kIcons), std::end(kIcons), wanted,
                                     [](const IconEntry &e, std::string_view n) { return e.name < n; });
    if (it != std::end(kIcons) && it->name == wanted)
        return it->codepoint;
    // The font has filled icons only: an outlined form not in it stands for its filled one.
    static constexpr QStringView kOutlined = u"_outlined";
    // The size test keeps a bare "_outlined" from being looked up as an empty name.
    if (name.endsWith(kOutlined) && name.size() > kOutlined.size())
        return iconCodepoint(name.chopped(kOutlined.size()));
    return std::nullopt;
}

QString iconGlyph(QStringView name)
{
    const auto cp = iconCodepoint(name);
    if (!cp)
        return {};
    const char32_t c = *cp;
    return QString::fromUcs4(&c, 1);
}

int iconCount() { return int(std::size(kIcons)); }

} // namespace corvane::ui
