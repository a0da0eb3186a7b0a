#pragma once

#include "core/json.h"

#include <QDate>
#include <QString>

// The demo driver's card activity report: two driver cards, a few months each, and days with every
// activity kind, manual entries, incidents, places, km by vehicle and download times.
namespace corvane::demo {

// The answer to the month list of `card` (the first card when empty or unknown).
Json demoActivityMonths(const QString &card);
// One month day by day, newest first, in zone `tz` with labels in `lang` ("bg" or "en"); the
// 30 March of a zone other than UTC is 23 hours long, as when clocks go forward.
Json demoActivityMonth(const QString &month, const QString &card, const QString &tz, const QString &lang);

// The driving on the current card's day `date`, as its day page shows it: minutes in all, from the
// first driving to the end of the last (minutes of the day, -1 when none), and the longest driving
// between two breaks of 45 minutes or more (rest or availability), with its start and end.
struct DemoDriving {
    int minutes = 0;
    int firstMin = -1;
    int lastMin = -1;
    int runMin = 0;
    int runFromMin = -1;
    int runToMin = -1;
};
DemoDriving demoDriving(const QDate &date);

} // namespace corvane::demo
