#pragma once

#include "nav/road_stops.h"
#include "tacho/live_times.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace corvane::nav {

// The rule that limits the driving, in the order the candidates are built.
enum class BudgetRule { driving, daily, weekly, work6, workDay };

// The driving the tachograph still allows under its tightest rule.
struct DriveBudget {
    int minutes = 0;
    QString reason; // the rest the rule will require, translated
    BudgetRule rule = BudgetRule::driving;

    bool operator==(const DriveBudget &) const = default;
};

enum class StopFit { ok, tight, over };

// A road stop ahead rated against the budget.
struct PlannedStop {
    RoadStop stop;
    double aheadM = 0;
    int etaMin = 0;
    StopFit fit = StopFit::ok;
    bool chosen = false;           // the stop advised for the break or rest
    bool reserve = false;          // a backup after the chosen one
    std::optional<int> breakMin;   // 45, 15 for the first part of a split break, none for a rest
};

// The tightest driving budget of the live times; none without them or when every value is unknown.
std::optional<DriveBudget> budgetFromTacho(const std::optional<tacho::TimesRemaining> &remaining,
                                           const std::optional<tacho::TimesAccumulated> &accumulated);

// Minutes driven since the last break, from the time left to it; none when unknown.
std::optional<int> drivenSinceBreak(const std::optional<tacho::TimesRemaining> &remaining);

// Rates every stop against the budget and marks the advised one, a reserve and where it fits the
// stop for the first 15 minutes of a split break. `etaSeconds` gives the whole seconds to an
// along-distance. Without a budget nothing is advised.
std::vector<PlannedStop> planStops(const std::vector<RoadStop> &stops, const std::function<int(double)> &etaSeconds,
                                   const std::optional<DriveBudget> &budget, std::optional<int> driven, double along);

} // namespace corvane::nav
