#pragma once

#include "core/clock.h"
#include "nav/break_plan.h"
#include "nav/road_stops.h"
#include "nav/route_follower.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

// The road stops ahead as the navigation screen lists them: the short panel at the map's edge, the
// all-stops sheet with its search and filters, and the sheet of one stop.
namespace corvane::ui::stops {

// A label on a box of its colour (ARGB).
struct Badge {
    QString label;
    quint32 color = 0;
    bool operator==(const Badge &) const = default;
};

// The advice shown on a planned stop; none for a plain one.
std::optional<Badge> badge(const nav::PlannedStop &planned, const std::optional<nav::DriveBudget> &budget);
// The small chip of a compact card: "★" before a rest, "45'" or "15'" before a break; none otherwise.
std::optional<Badge> compactChip(const nav::PlannedStop &planned, const std::optional<nav::DriveBudget> &budget);

// Advised, reserve or the place of a split pause.
bool isKey(const nav::PlannedStop &planned);
// The stops of the panel: the first three, key stops displacing plain ones from the end, nearest first.
std::vector<nav::PlannedStop> panelStops(const std::vector<nav::PlannedStop> &planned);

// One card of the panel or row of the all-stops sheet, as texts.
struct StopCard {
    nav::RoadStop stop;
    QString distance;            // "12 км"
    QString etaShort;            // "~35 мин"
    QString arrival;             // the arrival clock, with its day
    QString kindLine;            // compact: "" ; detailed: "Паркинг · след 00:35"
    QString after;               // "след 00:35"
    std::optional<Badge> badge;  // the full badge (detailed cards and sheet rows)
    std::optional<Badge> chip;   // the chip of a compact card
    bool dimmed = false;         // past the driving limit
};

StopCard card(const nav::PlannedStop &planned, const std::optional<nav::DriveBudget> &budget, bool mph,
              const Clock &clock);

// The panel: header only with details on and a budget; "Всички ({count})" when not all are shown.
struct Panel {
    std::optional<QString> header;
    std::vector<StopCard> cards;
    std::optional<QString> allButton;
};
Panel panel(const std::vector<nav::PlannedStop> &planned, const std::optional<nav::DriveBudget> &budget,
            bool detailed, bool mph, const Clock &clock);

// Whether a stop passes the all-stops sheet's switches and search text: every blank-separated piece
// of the lower-cased query must occur in its name, kind, address and food/fuel words.
bool matches(const nav::RoadStop &stop, const QString &query, bool foodOnly, bool fuelOnly);
// The sheet's info box: without budget the Bluetooth-off line and no reason; with one the bold
// "Каране още {time}" and "до {reason}".
struct BudgetLine {
    QString text;
    QString reason;
    bool linked = false;
};
BudgetLine budgetLine(const std::optional<nav::DriveBudget> &budget);
// The text of an empty list.
QString emptyText(bool loading, bool filtered);
// Whether the stops along the route are still loading.
bool loading(const nav::RoadStopsAhead *stops);

} // namespace corvane::ui::stops

namespace corvane::ui {
class NavigationController;
}

namespace corvane::ui::stops {

// The sheet of one road stop, frozen at the progress it was opened with.
struct StopSheet {
    nav::RoadStop stop;
    QString line;                // "Паркинг · след 12 км · ~10:40"
    std::optional<int> viaIndex; // the via made of this stop: "Махни спирката", else "Спри тук по пътя"
    QString button;
};
// The index of the via made of the road stop `stopId`; none when there is none.
std::optional<int> viaIndexOf(const NavigationController &controller, const QString &stopId);
StopSheet stopSheet(const NavigationController &controller, const nav::RoadStop &stop, const nav::Progress &progress);

// The all-stops sheet for the current progress: the filtered rows, whether loading, the info box
// and the empty text. Nothing without a progress.
struct AllStops {
    std::vector<StopCard> rows;
    bool loading = false;
    BudgetLine budget;
    QString empty;
};
AllStops allStops(const NavigationController &controller, const QString &query, bool foodOnly, bool fuelOnly);

} // namespace corvane::ui::stops

namespace corvane::ui::stops {

// How a road stop's square icon is drawn: the box colour, the white symbol ("local_gas_station",
// "local_shipping" or the letter "P"), and the fuel mark at the bottom right (never on a fuel
// station, whose symbol already says it). Every icon but a fuel station's has the occupancy dot at
// the top right.
struct IconStyle {
    quint32 color = 0;
    QString symbol;
    bool letter = false;   // the symbol is the letter "P", not an icon name
    double symbolScale = 0.62;
    bool fuelMark = false;
    bool occupancyDot = true; // every kind but a fuel station
};
IconStyle iconStyle(const nav::RoadStop &stop);
// The icon as the QML stop icon takes it: {id, color, symbol, letter, scale, fuelMark, dot}.
QVariantMap iconVariant(const nav::RoadStop &stop);

} // namespace corvane::ui::stops
