#pragma once

#include "core/clock.h"
#include "tacho/card_analysis.h"
#include "tacho/live_times.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {
class Preferences;
}

namespace corvane::tacho {

// A regular daily rest, 11 h; the tachograph asks for one once a rest reaches it.
inline constexpr int kRegularDailyRestMin = 660;

// A rest of 24 h or more.
struct LongRest {
    QDateTime end; // UTC
    int minutes = 0;
    std::optional<QString> kind; // "weekly" or "daily" as the driver said; "weekly" from a card analysis

    QDateTime start() const { return end.addSecs(qint64(minutes) * -60); }
    bool operator==(const LongRest &) const = default;
};

// What the tracker keeps. Day texts are UTC dates ("2024-05-06"); time texts are UTC ISO 8601.
struct UsageState {
    QStringList extendedDays;           // days with more than 9 h of driving
    QStringList reducedRests;           // ends of reduced daily rests
    QList<LongRest> longRests;          // the last long rests, oldest first, at most 8
    int lastRest = 0;                   // current-rest minutes at the last observation
    int lastDailyDriving = 0;           // daily driving minutes at the last observation
    bool splitFirstPart = false;        // a rest of 3 h to 9 h since the last one of 9 h or more
    std::optional<QDateTime> lastSeen;  // the last observation with a current-rest value
    std::optional<QString> currentKind; // the driver's choice for the rest in progress
    std::optional<QDateTime> currentStart; // start of the rest that choice was made for
    std::optional<QDateTime> cardAsOf;  // "as_of" of the last card analysis applied

    bool operator==(const UsageState &) const = default;
};

// Counts one driver's use of the driving-time allowances from the tachograph's accumulated times:
// ten-hour days, reduced daily rests, the first part of a split rest and long rests, and which of
// those count as weekly rests. The driver may correct the counts; a newer card analysis replaces
// them. Times come from the caller, in UTC. Nothing here saves by itself.
class UsageTracker {
public:
    UsageState state;

    // The preference key of a driver's tracker.
    static QString key(const QString &driver);
    // The tracker stored for the driver, or a fresh one. Throws json::JsonError naming the member
    // when the stored text is malformed, or of a version this build does not know (a later one).
    static UsageTracker load(const Preferences &prefs, const QString &driver);
    void save(Preferences &prefs, const QString &driver) const;

    // The stored text and back; fromText accepts the older layout too and throws as load does.
    static UsageTracker fromText(const QString &text);
    QString toText() const;

    // Feeds one reading of the accumulated times; -1 values are not observed. `monotonic` is the
    // clock's monotonic reading: the time since the last reading of this run is measured on it, so
    // that a step of the wall clock is no gap; without one the wall clock measures it.
    void observe(const TimesAccumulated &accumulated, const QDateTime &now,
                 std::optional<Micros> monotonic = std::nullopt);
    // Puts the counts right from the card's analysis when it is newer than the last one applied;
    // true when applied. Throws json::JsonError (changing nothing) when the analysis is malformed.
    bool applyCard(const CardAnalysis &analysis);

    QList<LongRest> weeklyRests() const;
    std::optional<LongRest> lastWeekly() const;
    // For one of the long rests: judged against the weekly rest before it.
    bool isWeekly(const LongRest &rest) const;
    // Reduced weekly rests (under 45 h) since the last regular one.
    int reducedInARow() const;

    // The rest in progress.
    std::optional<QString> currentKindFor(int restMinutes, const QDateTime &now) const;
    bool currentIsWeekly(int restMinutes, const QDateTime &now) const;
    void setCurrentKind(int restMinutes, const QDateTime &now, const QString &kind);

    // Reduced daily rests since the last weekly rest, ascending.
    QList<QDateTime> reduced() const;
    // Ten-hour days of the week of `now`, as UTC midnights, ascending.
    QList<QDateTime> extendedThisWeek(const QDateTime &now) const;

    // The driver's corrections, for the UTC day of `day`.
    void setReduced(const QDateTime &day, bool on);
    void setExtended(const QDateTime &day, bool on);

    // The monotonic reading that came with state.lastSeen in this run; never stored.
    std::optional<Micros> lastSeenMonotonic;

    bool operator==(const UsageTracker &other) const { return state == other.state; }
};

// The UTC calendar date as the tracker writes it: "2024-05-06", the year not padded.
QString dayText(const QDateTime &time);
// A stored day or time text in UTC: a date alone is its midnight, a time without a zone is UTC.
std::optional<QDateTime> readUsageTime(const QString &text);

// Monday 00:00 UTC of the UTC week that holds `time`.
QDateTime weekStart(const QDateTime &time);

// What the tachograph's own figures say about today's allowances.
struct Allowance {
    Allowance(const TimesRemaining &remaining, const std::optional<TimesAccumulated> &accumulated);

    int dailyLimitMin = -1; // today's allowed driving, -1 when unknown
    int dailyRestMin = -1;  // the daily rest the tachograph asks for next
    int weeklyRestMin = -1;
    bool restReached = false;  // a rest of 9 h or more is in progress
    bool cappedByWeek = false; // the weekly or two-week limit ends today's driving first
};

// Ten-hour days left this week (0..2). A count read from the tachograph wins.
int tensLeft(int usedExtended, const Allowance &allowance, bool todayCounted, std::optional<int> tachoCount);
// Reduced daily rests left before the next weekly rest (0..3). A count read from the tachograph wins.
int ninesLeft(int usedReduced, const Allowance &allowance, bool splitFirstPart, std::optional<int> tachoCount);

} // namespace corvane::tacho
