#pragma once

#include "nav/route_follower.h"
#include "nav/route_model.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

// The guidance shown over and beside the navigation map: the direction board for the next
// maneuver and the figures of the guidance panel. Plain values built from the navigation state on
// every rebuild; the QML only lays them out.
namespace corvane::ui::navguide {

// A direction board over the map for the maneuver just ahead.
struct SignBoard {
    enum class Arrow { up, upLeft, upRight };

    QColor color;          // motorway green or road blue
    Arrow arrow = Arrow::up;
    QString exitPlate;     // "Изход {exit}", empty without an exit
    QStringList refs;      // one plate each, in the received order
    QStringList towards;   // one line each, in the received order
    QString distance;      // to the maneuver

    bool operator==(const SignBoard &) const = default;
};

inline constexpr QRgb kMotorwayGreen = 0xFF00703C;
inline constexpr QRgb kRoadBlue = 0xFF1565C0;

// The board for `next` with the vehicle at `along`: from 2000 m before the maneuver until 10 m past
// it, and only when the maneuver has an exit, a road ref or a destination. None off the route.
std::optional<SignBoard> signBoard(const std::optional<nav::Maneuver> &next, double along, bool offRoute, bool mph);

// "+{min} мин трафик" for a delay above two minutes; empty otherwise.
QString trafficNote(std::optional<int> delayS);

// The panel's instruction line.
QString instruction(const std::optional<nav::Progress> &progress, bool hasRoute, bool offRoute, const QString &error);

} // namespace corvane::ui::navguide
