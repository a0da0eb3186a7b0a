#pragma once

#include "nav/road_stops.h"
#include "nav/route_model.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The distance, speed, duration and clock texts of the navigation screen, and its maneuver symbols.
namespace corvane::ui::navtext {

// True when the unit is miles per hour ("mph"); anything else is km/h.
bool mph(const QString &speedUnit);

// "10 м", "1.0 км", "12 км"; in miles "0.2 mi", "10 mi", below 0.2 mi "1053 ft"; none gives "—".
QString dist(std::optional<double> metres, bool mph);
// Whole km/h, or mph (km/h divided by 1.609); none gives "—".
QString speed(std::optional<double> kmh, bool mph);
// The label beside a speed: "mph" or "км/ч".
QString speedUnitLabel(bool mph);

// "под 1 мин" below a minute, "{n} мин" below an hour, else "{h} ч {m} мин" with two-digit minutes.
QString mins(int seconds);
// "HH:MM" of a local time.
QString clockOnly(const QDateTime &local);
// The kind of a road stop, with " · храна" where it serves food.
QString kindText(const nav::RoadStop &stop);

// The symbol drawn for a maneuver.
enum class NavIcon {
    flag,
    navigation,
    roundaboutLeft,
    roundaboutRight,
    turnLeft,
    turnRight,
    sharpLeft,
    sharpRight,
    slightLeft,
    slightRight,
    uTurn,
    straight,
};
// The symbol of a maneuver (straight on without one). The direction comes before the type, so a
// U-turn whose direction is "left" shows a left turn.
NavIcon icon(const std::optional<nav::Maneuver> &maneuver);
// The name of the symbol in the icon font's table.
QString iconName(NavIcon icon);

} // namespace corvane::ui::navtext
