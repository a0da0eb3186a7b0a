#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvane::nav {

// Which lanes before a maneuver lead into it and which to take; one entry per lane, leftmost first.
struct LaneChoice {
    QStringList arrows;    // the indication to draw on each lane
    QList<bool> allowed;   // the lane leads into the maneuver
    QList<bool> preferred; // the lane to take

    bool operator==(const LaneChoice &) const = default;
};

// A lane layout: each lane's turn indications as the server names them ("left", "through"...).
using Lanes = std::vector<QStringList>;

// The lane advice for a maneuver; none where there is nothing useful to advise. `bend` is the
// change of the route's bearing across the maneuver in degrees, positive to the right.
std::optional<LaneChoice> chooseLanes(const Lanes &lanes, const QString &type, const std::optional<QString> &direction,
                                      std::optional<double> bend);
// The indications that lead into a maneuver of this type and direction.
QSet<QString> wantedTurns(const QString &type, const std::optional<QString> &direction);
// The advice in one phrase; none when the lanes to take are all lanes or not side by side.
std::optional<QString> lanePhrase(const LaneChoice &choice);
// -1 for an indication to the left (a U-turn included), +1 to the right, 0 otherwise.
int laneSide(const QString &indication);

} // namespace corvane::nav
