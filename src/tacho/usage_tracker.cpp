#include "tacho/usage_tracker.h"

#include "core/iso_time.h"

#include <algorithm>
#include <cstdlib>

namespace corvane::tacho {

namespace {

constexpr int kSplitFirstMin = 180;     // first part of a split daily rest
constexpr int kDailyRestMin = 540;      // a reduced daily rest, 9 h
constexpr int kLongestDayMin = 900;     // more daily driving than this is no reading to count
constexpr int kLongRestMin = 1440;      // a rest of 24 h or more may be a weekly rest
constexpr int kRegularWeeklyMin = 2700; // a regular weekly rest, 45 h
constexpr int kMaxLongRests = 8;
constexpr qint64 kGapSec = 300;         // readings further apart than this leave a gap
constexpr qint64 kWeeklyGapSec = 96 * 3600;
constexpr int kKindToleranceMin = 30;

const QString kWeekly = QStringLiteral("weekly");

// Whether two starts of one rest agree, to within half an hour counted in whole minutes.
bool sameStart(const QDateTime &a, const QDateTime &b)
{
    return std::llabs(a.secsTo(b) / 60) <= kKindToleranceMin;
}

// A long rest without the driver's word is weekly unless it is short of 45 h and starts less
// than 96 h after the previous weekly rest.
bool countsAsWeekly(const LongRest &rest, const std::optional<LongRest> &previousWeekly)
{
    if (rest.kind)
        return *rest.kind == kWeekly;
    return !(rest.minutes < kRegularWeeklyMin && previousWeekly
             && previousWeekly->end.secsTo(rest.start()) < kWeeklyGapSec);
}

QDateTime utcMidnight(const QDate &date) { return QDateTime(date, QTime(0, 0), QTimeZone::utc()); }

} // namespace

QString dayText(const QDateTime &time)
{
    const QDate d = time.toUTC().date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> readUsageTime(const QString &text)
{
    const QString full = text.size() == 10 ? text + QStringLiteral("T00:00:00Z") : text;
    const auto t = iso::parse(full, QTimeZone::utc());
    if (!t)
        return std::nullopt;
    return t->toUTC();
}

QDateTime weekStart(const QDateTime &time)
{
    const QDate d = time.toUTC().date();
    return utcMidnight(d.addDays(1 - d.dayOfWeek()));
}

void UsageTracker::observe(const TimesAccumulated &accumulated, const QDateTime &nowAnyZone,
                           std::optional<Micros> monotonic)
{
    const QDateTime now = nowAnyZone.toUTC();
    const int rest = accumulated.currentRest;
    const int daily = accumulated.dailyDriving;
    UsageState &s = state;

    // The last reading on the wall clock as it reads now: within a run the monotonic clock tells
    // how long ago it was, so a step of the wall clock between two readings is no gap.
    std::optional<QDateTime> lastSeen = s.lastSeen;
    if (lastSeen && monotonic && lastSeenMonotonic)
        lastSeen = now.addMSecs(-std::chrono::duration_cast<Millis>(*monotonic - *lastSeenMonotonic).count());
    // A driving period ends with a daily rest, and the daily driving starts again after one.
    bool periodEnded = daily >= 0 && daily < s.lastDailyDriving;
    if (lastSeen && daily >= 0) {
        // Readings so far apart that a daily rest fits between them besides the driving since.
        const qint64 idleMin = lastSeen->secsTo(now) / 60 - std::max(0, daily - s.lastDailyDriving);
        periodEnded = periodEnded || idleMin >= kDailyRestMin;
    }

    if (rest >= 0 && rest < s.lastRest && s.lastRest > 0) {
        // The rest counted so far has ended.
        int minutes = s.lastRest;
        QDateTime end = now;
        if (lastSeen && lastSeen->secsTo(now) > kGapSec) {
            // No readings for a while: the rest ran on until the driving and work counted since.
            const int since = rest + std::max({daily, accumulated.workDay, 0});
            const QDateTime estimated = now.addSecs(qint64(since) * -60);
            if (estimated > *lastSeen) {
                minutes += int(lastSeen->secsTo(estimated) / 60);
                end = estimated;
            } else {
                end = *lastSeen;
            }
        }
        periodEnded = periodEnded || minutes >= kDailyRestMin;
        if (minutes < kLongRestMin) {
            if (minutes >= kDailyRestMin) {
                // The second part of a split rest is no reduced rest.
                if (minutes < kRegularDailyRestMin && !s.splitFirstPart)
                    s.reducedRests.append(iso::writeUtc(end));
                s.splitFirstPart = false;
            } else if (minutes >= kSplitFirstMin) {
                s.splitFirstPart = true;
            }
        } else {
            LongRest longRest{end, minutes, std::nullopt};
            if (s.currentKind && s.currentStart && sameStart(longRest.start(), *s.currentStart))
                longRest.kind = s.currentKind;
            s.longRests.append(longRest);
            while (s.longRests.size() > kMaxLongRests)
                s.longRests.removeFirst();
            s.splitFirstPart = false;
        }
        s.currentKind.reset();
        s.currentStart.reset();
    }

    // The daily driving counts from the end of the last daily rest, not from midnight: a driving
    // period is one ten-hour day, kept under the UTC day it first passed 9 h.
    const auto extended = [](int minutes) { return minutes > kDailyRestMin && minutes <= kLongestDayMin; };
    const bool periodCounted = extended(s.lastDailyDriving) && !periodEnded;
    if (extended(daily) && !periodCounted && !s.extendedDays.contains(dayText(now)))
        s.extendedDays.append(dayText(now));

    if (rest >= 0) {
        s.lastRest = rest;
        s.lastSeen = now;
        lastSeenMonotonic = monotonic;
    }
    if (daily >= 0)
        s.lastDailyDriving = daily;

    const QString oldestDay = dayText(now.addDays(-21));
    s.extendedDays.removeIf([&](const QString &day) { return day < oldestDay; });
    const QDateTime oldestRest = now.addDays(-35);
    s.reducedRests.removeIf([&](const QString &text) {
        const auto t = readUsageTime(text);
        return t && *t < oldestRest;
    });
}

bool UsageTracker::applyCard(const CardAnalysis &analysis)
{
    const auto asOf = analysis.asOf();
    if (!asOf || (state.cardAsOf && *asOf <= *state.cardAsOf))
        return false;
    // Everything is read before anything changes, so a malformed analysis leaves the counts alone.
    const QDateTime from = analysis.weekStart().value_or(weekStart(*asOf));
    const QList<QDateTime> extended = analysis.extendedDays();
    const QList<CardRest> weekly = analysis.weeklyRests();
    const QList<CardRest> reducedRests = analysis.reducedDailyRests();
    UsageState &s = state;

    s.extendedDays.removeIf([&](const QString &day) {
        const auto t = readUsageTime(day);
        return t && *t >= from && *t <= *asOf;
    });
    for (const QDateTime &day : extended) {
        if (!s.extendedDays.contains(dayText(day)))
            s.extendedDays.append(dayText(day));
    }

    s.longRests.removeIf([&](const LongRest &rest) { return rest.end <= *asOf; });
    QList<LongRest> fromCard;
    for (const CardRest &rest : weekly)
        fromCard.append(LongRest{rest.end, rest.minutes, kWeekly});
    s.longRests = fromCard + s.longRests;
    std::stable_sort(s.longRests.begin(), s.longRests.end(),
                     [](const LongRest &a, const LongRest &b) { return a.end < b.end; });
    while (s.longRests.size() > kMaxLongRests)
        s.longRests.removeFirst();

    s.reducedRests.removeIf([&](const QString &text) {
        const auto t = readUsageTime(text);
        return t && *t <= *asOf;
    });
    for (const CardRest &rest : reducedRests)
        s.reducedRests.append(iso::writeUtc(rest.end));

    s.cardAsOf = *asOf;
    return true;
}

QList<LongRest> UsageTracker::weeklyRests() const
{
    QList<LongRest> weekly;
    std::optional<LongRest> previous;
    for (const LongRest &rest : state.longRests) {
        if (countsAsWeekly(rest, previous)) {
            weekly.append(rest);
            previous = rest;
        }
    }
    return weekly;
}

std::optional<LongRest> UsageTracker::lastWeekly() const
{
    const QList<LongRest> weekly = weeklyRests();
    return weekly.isEmpty() ? std::nullopt : std::optional<LongRest>(weekly.last());
}

bool UsageTracker::isWeekly(const LongRest &rest) const
{
    std::optional<LongRest> previous;
    for (const LongRest &r : state.longRests) {
        if (r == rest)
            break;
        if (countsAsWeekly(r, previous))
            previous = r;
    }
    return countsAsWeekly(rest, previous);
}

int UsageTracker::reducedInARow() const
{
    const QList<LongRest> weekly = weeklyRests();
    int count = 0;
    for (auto it = weekly.crbegin(); it != weekly.crend() && it->minutes < kRegularWeeklyMin; ++it)
        ++count;
    return count;
}

std::optional<QString> UsageTracker::currentKindFor(int restMinutes, const QDateTime &now) const
{
    if (!state.currentKind || !state.currentStart)
        return std::nullopt;
    const QDateTime start = now.toUTC().addSecs(qint64(restMinutes) * -60);
    return sameStart(start, *state.currentStart) ? state.currentKind : std::nullopt;
}

bool UsageTracker::currentIsWeekly(int restMinutes, const QDateTime &now) const
{
    return countsAsWeekly(LongRest{now.toUTC(), restMinutes, currentKindFor(restMinutes, now)}, lastWeekly());
}

void UsageTracker::setCurrentKind(int restMinutes, const QDateTime &now, const QString &kind)
{
    state.currentKind = kind;
    state.currentStart = now.toUTC().addSecs(qint64(restMinutes) * -60);
}

QList<QDateTime> UsageTracker::reduced() const
{
    const auto weekly = lastWeekly();
    QList<QDateTime> times;
    for (const QString &text : state.reducedRests) {
        const auto t = readUsageTime(text);
        if (t && (!weekly || *t > weekly->end))
            times.append(*t);
    }
    std::sort(times.begin(), times.end());
    return times;
}

QList<QDateTime> UsageTracker::extendedThisWeek(const QDateTime &now) const
{
    const QDateTime from = weekStart(now);
    QList<QDateTime> days;
    for (const QString &text : state.extendedDays) {
        const auto t = readUsageTime(text);
        if (t && *t >= from)
            days.append(*t);
    }
    std::sort(days.begin(), days.end());
    return days;
}

void UsageTracker::setReduced(const QDateTime &day, bool on)
{
    const QString d = dayText(day);
    const auto weekly = lastWeekly();
    state.reducedRests.removeIf([&](const QString &text) {
        const auto t = readUsageTime(text);
        return t && dayText(*t) == d && (!weekly || *t > weekly->end);
    });
    if (!on)
        return;
    // A rest counts against the allowance only after the last weekly rest.
    QDateTime at = utcMidnight(day.toUTC().date()).addSecs(12 * 3600);
    if (weekly && at <= weekly->end)
        at = weekly->end.addSecs(60);
    state.reducedRests.append(iso::writeUtc(at));
}

void UsageTracker::setExtended(const QDateTime &day, bool on)
{
    state.extendedDays.removeOne(dayText(day));
    if (on)
        state.extendedDays.append(dayText(day));
}

} // namespace corvane::tacho
