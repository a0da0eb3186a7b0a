#pragma once

// Figures that the navigation controller's parts (routing, following, detours) share.
namespace corvane::ui::navrules {

inline constexpr double kMovingKmh = 5;       // below this the truck counts as standing
inline constexpr int kAlternatives = 2;       // routes asked for beside the best one
inline constexpr double kEndMarginM = 1500;   // a rejoin or look-ahead point stays this far before the end
// A rejoin or look-ahead point this close to a manoeuvre moves past it by kPastManeuverM.
inline constexpr double kManeuverClearM = 150;
inline constexpr double kPastManeuverM = 200;

} // namespace corvane::ui::navrules
