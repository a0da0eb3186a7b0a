#pragma once

#include "nav/geo.h"

#include <QString>

#include <optional>

namespace corvane::nav {

// Coordinates typed or pasted into a search field: a map link holding "lat,lng", degrees with
// minutes and seconds and hemisphere letters, or a plain pair of numbers (decimal point or comma;
// separated by a comma, blanks or a semicolon). Nullopt for anything else, for a latitude or
// longitude out of range and for the pair (0, 0).
std::optional<Point> parseCoordinates(const QString &text);

} // namespace corvane::nav
