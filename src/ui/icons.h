#pragma once

#include <QString>

#include <optional>

namespace corvane::ui {

// The Material icon font's codepoint for an icon name ("map", "chat_bubble"), if the font has it;
// a name ending in "_outlined" that the font lacks gives the filled icon ("weekend_outlined" → "weekend").
std::optional<char32_t> iconCodepoint(QStringView name);
// The one-character text that draws the icon in the icon font; empty for an unknown name.
QString iconGlyph(QStringView name);
// Number of icons in the table.
int iconCount();

} // namespace corvane::ui
