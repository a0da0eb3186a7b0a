#pragma once

#include "core/json.h"

#include <QString>

// The demo driver's card activity report: two driver cards, a few months each, and days with every
// activity kind, manual entries, incidents, places, km by vehicle and download times.
namespace corvane::demo {

// The answer to the month list of `card` (the first card when empty or unknown).
Json demoActivityMonths(const QString &card);
// One month day by day, newest first, in zone `tz` with labels in `lang` ("bg" or "en"); the
// 30 March of a zone other than UTC is 23 hours long, as when clocks go forward.
Json demoActivityMonth(const QString &month, const QString &card, const QString &tz, const QString &lang);

} // namespace corvane::demo
