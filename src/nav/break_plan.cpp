/*
 * Works out how long the driver may go on and which road stop suits the coming break or rest.
 * budgetFromTacho() picks the tightest limit, drivenSinceBreak() gives the driving already done,
 * and planStops() takes both. It first rates the stops by arrival time, then marks the advised one
 * among those that fit. The minutes left, the rule behind them and the driving so far decide which
 * stop that is.
 */
#include "nav/break_plan.h"

#include "i18n/tr.h"

#include <algorithm>
#include <cmath>

namespace corvane::nav {

using i18n::tr;

namespace {

constexpr int kSpareMin = 10;     // less than this left of the budget at a stop: tight
constexpr int kDrivingMin = 270;  // driving allowed before the 45-minute break
// From this much driving since the last break, a stop is worth the full 45 minutes.
constexpr int kBreakAfterMin = 180;
constexpr int kSplitFromMin = 120;

bool takesBreak(BudgetRule rule) { return rule == BudgetRule::driving || rule == BudgetRule::work6; }

} // namespace

std::optional<DriveBudget> budgetFromTacho(const std::optional<tacho::TimesRemaining> &remaining,
                                           const std::optional<tacho::TimesAccumulated> &accumulated)
{
    if (!remaining)
        return std::nullopt;
    std::vector<DriveBudget> candidates{
        {remaining->drivingToBreak, tr(QStringLiteral("почивка 45 мин (4:30 каране)")), BudgetRule::driving},
        {remaining->dailyDrivingLeft, tr(QStringLiteral("дневна почивка (дневно каране)")), BudgetRule::daily},
        {remaining->weeklyDrivingLeft, tr(QStringLiteral("седмична почивка (седмично каране)")), BudgetRule::weekly},
    };
    // A work value the tachograph does not know (-1) gives no candidate: it is not time left.
    if (accumulated && accumulated->workNoBreakLimit > 0 && accumulated->workNoBreak >= 0)
        candidates.push_back({accumulated->workNoBreakLimit - accumulated->workNoBreak,
                              tr(QStringLiteral("пауза 45 мин ({hours} ч работа)"),
                                 {{QStringLiteral("hours"), accumulated->workNoBreakLimit / 60}}),
                              BudgetRule::work6});
    if (accumulated && accumulated->workDayLimit > 0 && accumulated->workDay >= 0)
        candidates.push_back({accumulated->workDayLimit - accumulated->workDay,
                              tr(QStringLiteral("край на работния ден")), BudgetRule::workDay});

    std::optional<DriveBudget> best;
    // Negative minutes mean unknown and are passed over; on a tie the earlier candidate stays.
    // With 90 minutes to the break, 200 daily, 1000 weekly and 60 of work left, the work rule
    // wins.
    for (DriveBudget &c : candidates)
        if (c.minutes >= 0 && (!best || c.minutes < best->minutes))
            best = std::move(c);
    return best;
}

std::optional<int> drivenSinceBreak(const std::optional<tacho::TimesRemaining> &remaining)
{
    if (!remaining || remaining->drivingToBreak < 0)
        return std::nullopt;
    // 90 minutes left to the break means 180 driven; more than 270 left is held at 0.
    return std::clamp(kDrivingMin - remaining->drivingToBreak, 0, kDrivingMin);
}

std::vector<PlannedStop> planStops(const std::vector<RoadStop> &stops, const std::function<int(double)> &etaSeconds,
                                   const std::optional<DriveBudget> &budget, std::optional<int> driven, double along)
{
    std::vector<PlannedStop> plan;
    plan.reserve(stops.size());
    for (const RoadStop &s : stops) {
        PlannedStop p;
        p.stop = s;
        p.aheadM = s.alongM - along;
        p.etaMin = int(std::lround(etaSeconds(s.alongM) / 60.0));
        // With 60 minutes left, an arrival in 50 is ok, 51 to 60 is tight and 61 is over.
        if (budget)
            p.fit = p.etaMin > budget->minutes              ? StopFit::over
                    : p.etaMin > budget->minutes - kSpareMin ? StopFit::tight
                                                             : StopFit::ok;
        plan.push_back(std::move(p));
    }
    if (!budget)
        return plan;

    // These pointers lead into plan, so plan must not grow or be reordered from here on.
    std::vector<PlannedStop *> ok;
    for (PlannedStop &p : plan)
        if (p.fit == StopFit::ok)
            ok.push_back(&p);
    const std::optional<int> reserveBreak = takesBreak(budget->rule) ? std::optional(45) : std::nullopt;
    PlannedStop *chosen = nullptr;

    if (budget->rule == BudgetRule::driving && driven) {
        // The first fitting stop that brings the driving to 180 minutes or more. With 100 driven,
        // stops 30, 90 and 120 minutes away total 130, 190 and 220: the second is chosen, the
        // third is the reserve, and the first takes the 15-minute part.
        const auto at = std::find_if(ok.begin(), ok.end(),
                                     [&](PlannedStop *p) { return p->etaMin + *driven >= kBreakAfterMin; });
        if (at != ok.end()) {
            chosen = *at;
            if (at + 1 != ok.end()) {
                (*(at + 1))->reserve = true;
                (*(at + 1))->breakMin = 45;
            }
        }
        if (*driven < kBreakAfterMin) {
            for (PlannedStop *p : ok) {
                const int total = p->etaMin + *driven;
                if (total >= kSplitFromMin && total < kBreakAfterMin && (!chosen || p->aheadM < chosen->aheadM)) {
                    p->breakMin = 15;
                    break;
                }
            }
        }
    }
    if (!chosen) {
        if (ok.size() >= 2) {
            // The last fitting stop but one is advised, so that one more remains within the budget
            // if it is full.
            chosen = ok[ok.size() - 2];
            ok.back()->reserve = true;
            ok.back()->breakMin = reserveBreak;
        } else if (ok.size() == 1) {
            chosen = ok.front();
        } else {
            const auto tight = std::find_if(plan.begin(), plan.end(), [](const PlannedStop &p) { return p.fit == StopFit::tight; });
            if (tight != plan.end())
                chosen = &*tight;
        }
    }
    if (chosen) {
        chosen->chosen = true;
        // Set last, so it replaces a 15 given to the same stop above.
        chosen->breakMin = reserveBreak;
    }
    return plan;
}

} // namespace corvane::nav
