#pragma once

#include "i18n/tr.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The fixed forms in which the live dashboard shows minute counters, durations and clock times.
namespace corvane::ui::dashboard {

// The app's translation of a text, for the views' free functions (inside a QObject an unqualified
// tr is Qt's own).
QString tr(const char *text, const i18n::Args &args = {});
// A number of at least two digits ("07").
QString two(int n);

// Minutes as hours and two-digit minutes ("1:05", "45:00"); "—" for none, a negative value or the
// tachograph's missing-value marker (65535 and above).
QString hm(std::optional<int> minutes);
// Minutes in words ("5 мин", "9 ч", "1 ч 05 мин"); "—" for a negative value or one above 65534.
QString dur(int minutes);
// "HH:mm" of the time in its own zone.
QString clock(const QDateTime &time);
// The weekday abbreviations, Monday first.
QStringList days();
// Same calendar day, each time read in its own zone.
bool sameDay(const QDateTime &a, const QDateTime &b);
// The clock time, preceded by the weekday abbreviation when `time` is not on the day of `now`.
QString when(const QDateTime &time, const QDateTime &now);
// The same against the local time of the app's clock.
QString when(const QDateTime &time);

} // namespace corvane::ui::dashboard
