#pragma once

#include "map/geo.h"
#include "nav/ban_borders.h"
#include "tacho/travel_report.h"

#include <QColor>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

// The travel map's rules: what the selection shows, the shade of each country, and where the
// camera goes when something is picked. Plain functions over the report; the view-model applies them.
namespace corvane::ui::travel {

// At most one of the three is set.
struct TravelSelection {
    std::optional<QString> country;
    std::optional<QString> date; // yyyy-MM-dd
    std::optional<tacho::TravelTrip> trip;

    bool empty() const { return !country && !date && !trip; }
};

// The same trip of a report (trips have no key of their own).
bool sameTrip(const tacho::TravelTrip &a, const tacho::TravelTrip &b);

// Points appear without a selection from this zoom on.
constexpr double kPointsZoom = 5;

// The countries a selected day (its countries and "maybe" ones) or trip touches; none otherwise.
std::optional<std::set<QString>> _highlight(const tacho::TravelReport &report, const TravelSelection &selection);
// The points the selection shows, in the report's order; without a selection all of them from
// zoom 5 on and none below.
std::vector<const tacho::TravelPoint *> _shown(const tacho::TravelReport &report, const TravelSelection &selection,
                                               double zoom);
// The map never carries more dots (and track points) than this; more shown points are thinned
// evenly, keeping the first and the last.
constexpr std::size_t kMaxDrawnPoints = 5000;
// The shown points with both coordinates, thinned to at most kMaxDrawnPoints.
std::vector<const tacho::TravelPoint *> _drawn(const tacho::TravelReport &report, const TravelSelection &selection,
                                               double zoom);
// The most days of a reported country (1 without any).
qint64 maxDays(const tacho::TravelReport &report);
// The days of the reported countries among `codes` (the first entry of a code wins): one pass
// through the report for all the outlines instead of a search for each.
std::map<QString, qint64> daysByCountry(const tacho::TravelReport &report, const std::set<QString> &codes);
// The fill of one country: a shade from 0xFF1F5673 (1 day) to 0xFF4FC3F7 (the most days) on a log
// scale, "maybe" countries of a day at 60 %, others dimmed while something is highlighted.
QColor _fill(const tacho::TravelReport &report, const QString &code, qint64 maxDays,
             const std::optional<std::set<QString>> &highlight);
// The same from the country's days (none: not reported).
QColor _shade(std::optional<qint64> days, const QString &code, qint64 maxDays,
              const std::optional<std::set<QString>> &highlight);

// Where the camera goes for a new selection: the shown points with both coordinates and the
// outlines of the picked country (or of the highlighted ones). None when there is nothing.
struct Box {
    double south, west, north, east;
};
std::optional<Box> pickBox(const tacho::TravelReport &report, const TravelSelection &selection, double zoom,
                           const std::vector<nav::BanCountryShape> &shapes);

} // namespace corvane::ui::travel
