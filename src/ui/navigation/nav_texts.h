#pragma once

#include <QString>

#include <optional>

// The distance and speed texts of the navigation screen, in the driver's unit.
namespace corvane::ui::navtext {

// True when the unit is miles per hour ("mph"); anything else is km/h.
bool mph(const QString &speedUnit);

// "10 м", "1.0 км", "12 км"; in miles "0.2 mi", "10 mi", below 0.2 mi "1053 ft"; none gives "—".
QString dist(std::optional<double> metres, bool mph);
// Whole km/h, or mph (km/h divided by 1.609); none gives "—".
QString speed(std::optional<double> kmh, bool mph);
// The label beside a speed: "mph" or "км/ч".
QString speedUnitLabel(bool mph);

} // namespace corvane::ui::navtext
