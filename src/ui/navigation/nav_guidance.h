#pragma once

#include "api/records.h"
#include "location/fix.h"
#include "nav/route_follower.h"
#include "nav/route_model.h"

#include <QColor>
#include <QMap>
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

// The destination line: a free point's name, else its address; a task stop's type label (empty for a
// type without one), ": " and its name, else its address.
QString destination(const StopModel &stop, const QMap<QString, QString> &stopTypes);

// The speed in the bubble: while the position is reckoned the last fix's speed kept by the state,
// else the current fix's own; none without a fix.
std::optional<double> bubbleKmh(bool reckoning, double fixSpeedMps, const std::optional<Fix> &fix);

} // namespace corvane::ui::navguide
