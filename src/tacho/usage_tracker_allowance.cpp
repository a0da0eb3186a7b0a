// What the dashboard shows of the allowances: the tracker's counts put against the tachograph's own
// figures for today.

#include "tacho/usage_tracker.h"

#include <algorithm>

namespace corvane::tacho {

namespace {
constexpr int kRestReachedMin = 540;    // a daily rest of 9 h is under way
constexpr int kTenHourLimitMin = 600;
constexpr int kTwoWeekDrivingMin = 5400;
} // namespace

Allowance::Allowance(const TimesRemaining &remaining, const std::optional<TimesAccumulated> &accumulated)
    : dailyRestMin(remaining.dailyRestMin)
    , weeklyRestMin(remaining.weeklyRestMin)
{
    const int left = remaining.dailyDrivingLeft;
    if (left >= 0)
        dailyLimitMin = left + (accumulated && accumulated->dailyDriving > 0 ? accumulated->dailyDriving : 0);
    restReached = accumulated && accumulated->currentRest >= kRestReachedMin;
    cappedByWeek = (remaining.weeklyDrivingLeft >= 0 && left >= remaining.weeklyDrivingLeft)
                   || (accumulated && accumulated->twoWeekDriving >= 0
                       && left >= kTwoWeekDrivingMin - accumulated->twoWeekDriving);
}

namespace {
// The tachograph gives 0xFFFF, or nothing at all, for a limit it does not know.
bool unknownLimit(int minutes) { return minutes <= 0 || minutes >= 65535; }
} // namespace

int tensLeft(int usedExtended, const Allowance &allowance, bool todayCounted, std::optional<int> tachoCount)
{
    if (tachoCount)
        return std::clamp(2 - *tachoCount, 0, 2);
    const int left = std::clamp(2 - usedExtended, 0, 2);
    if (allowance.restReached || allowance.cappedByWeek || unknownLimit(allowance.dailyLimitMin))
        return left;
    if (allowance.dailyLimitMin < kTenHourLimitMin)
        return 0; // the tachograph does not grant ten hours today
    if (left == 0 && !todayCounted)
        return 1; // it still does, so one is left
    return left;
}

int ninesLeft(int usedReduced, const Allowance &allowance, bool splitFirstPart, std::optional<int> tachoCount)
{
    if (tachoCount)
        return std::clamp(3 - *tachoCount, 0, 3);
    const int left = std::clamp(3 - usedReduced, 0, 3);
    if (allowance.restReached || unknownLimit(allowance.dailyRestMin))
        return left;
    if (allowance.dailyRestMin >= kRegularDailyRestMin)
        return 0; // the tachograph asks for a regular rest
    if (left == 0 && !splitFirstPart)
        return 1; // it still allows a reduced one
    return left;
}

} // namespace corvane::tacho
