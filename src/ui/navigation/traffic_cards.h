#pragma once

#include "nav/route_model.h"
#include "ui/navigation/nav_state.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// The cards at the foot of the navigation map: the traffic pill naming the next heavy or slow
// traffic and the next road works on the route, and the detour card offering a faster way. Plain
// values built from the navigation state on every rebuild.
namespace corvane::ui::navcards {

// A round icon of a card row: the icon font's name on a coloured disc.
struct BannerIcon {
    QString icon;
    QColor background;
    QColor glyph;

    bool operator==(const BannerIcon &) const = default;
};

struct BannerRow {
    std::vector<BannerIcon> icons;
    QString title;
    QString subtitle;
    double startM = 0; // orders the rows

    bool operator==(const BannerRow &) const = default;
};

struct DetourCard {
    QString title;
    QString detail; // how much shorter or longer
};

// "Затворен път", "Затворена лента" or "Ремонт" by the works' kind.
QString worksWord(const nav::RoadWorks &works);

// The row of a traffic stretch, with the works that lie in it when there are.
BannerRow jamRow(const nav::RouteData &route, const nav::TrafficStretch &stretch, const nav::RoadWorks *works,
                 double along, bool mph);
BannerRow worksRow(const nav::RoadWorks &works, double along, bool mph);

// The pill's rows with the vehicle at `along`, ordered by where they start; empty for no pill.
std::vector<BannerRow> jamPill(const nav::RouteData &route, double along, bool mph);

// The along-distance the cards count from: the reckoned one, else the progress's.
double cardsAlong(const NavState &state);
// The detour card for the state's offer; none without one or while the route chooser is open.
std::optional<DetourCard> detourCard(const NavState &state, bool mph);
// The pill for the state; empty without a route or progress, while choosing or while a detour
// card shows.
std::vector<BannerRow> pillRows(const NavState &state, bool mph);

} // namespace corvane::ui::navcards
