#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace corvane::tacho {

// 16-bit big-endian values from consecutive byte pairs; an odd last byte is ignored.
QList<int> words16(const QByteArray &data);

// Minute values as the tachograph gives them: 0xFFFF and above ("none") become -1.
QList<int> minutes(const QList<int> &values);

// The driver's remaining times in minutes (-1 = the tachograph gives none).
struct TimesRemaining {
    QList<int> slotValues; // every value as read, normally 16 ("slots" is taken by Qt)
    int drivingToBreak = -1;
    int breakMin = -1;
    int restLeft = -1;
    int dailyDrivingLeft = -1;
    int dailyRestIn = -1;
    int dailyRestMin = -1; // below 660 = a reduced rest is allowed
    int weeklyDrivingLeft = -1;
    int weeklyRestIn = -1;
    int weeklyRestMin = -1;
    int compensation1 = -1;
    int compensation2 = -1;
    int compensation3 = -1;

    // From raw minute values; throws LiveDataError with fewer than 15.
    static TimesRemaining fromValues(const QList<int> &values);
    // From the data of its identifier (at least 30 bytes).
    static TimesRemaining fromData(const QByteArray &data);
    bool operator==(const TimesRemaining &) const = default;
};

// The driver's accumulated times in minutes (-1 = none).
struct TimesAccumulated {
    QList<int> slotValues;
    int drivingSinceBreak = -1;
    int dailyDriving = -1;
    int twoWeekDriving = -1; // limit 5400
    int weeklyDriving = -1;  // limit 3360
    int currentRest = -1;
    int workNoBreak = -1;
    int weeklyWork = -1;
    int workDay = -1;
    int workDayLimit = -1;
    int weeklyWorkLimit = -1;
    int workNoBreakLimit = -1;

    static TimesAccumulated fromValues(const QList<int> &values);
    static TimesAccumulated fromData(const QByteArray &data);
    bool operator==(const TimesAccumulated &) const = default;
};

// The single minute values that stand in for the two time lists on tachographs without them;
// each is the raw 16-bit value of its identifier, absent when it gave nothing.
struct StandardTimeValues {
    std::optional<int> f923, f925, f927, f938, f99a, f99b, f9ad, f9c7, f9c9, f9cb;
};

// Builds both time records from the single values; `workingState` is driver 1's state (0 = rest).
std::pair<TimesAccumulated, TimesRemaining> standardTimes(std::optional<int> workingState,
                                                          const StandardTimeValues &values);

} // namespace corvane::tacho
