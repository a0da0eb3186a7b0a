#pragma once

#include <QDateTime>
#include <QString>

// The short text forms of the card activity views, for the activity report's texts ("2025-03-12",
// "2025-03", "2025-03-12 08:30"). Not the dashboard's forms: `hm` here knows no missing value.
namespace corvane::ui::activity {

// 0 → "0:00", 75 → "1:15", 1500 → "25:00"; a negative value is "-" and its absolute value.
QString hm(qint64 minutes);
// "2025-03-12…" → "12.03"; a text under 10 characters unchanged.
QString dm(const QString &date);
// "2025-03-12…" → "12.03.2025"; a text under 10 characters unchanged.
QString dmy(const QString &date);
// "2025-03-12 08:30…" (any one character between date and time) → "12.03 08:30"; a text under 16
// characters unchanged.
QString shortDateTime(const QString &text);
// Beyond this no distance or odometer reading can go: such a figure shows as "—".
constexpr qint64 kMaxFigure = 999'999'999;
// Digits in groups of three from the right with `separator` between them, "-" before a negative
// value; "—" beyond ±kMaxFigure.
QString groupedDigits(qint64 n, QChar separator);
// The same for a real figure rounded to whole (halves away from zero); "—" for one that is not a
// finite number.
QString roundedDigits(double x, QChar separator);
// Digits in groups of three, separated by a plain space: 1234567 → "1 234 567".
QString km(qint64 n);
// The weekday abbreviation of a date, read at noon UTC so that no zone moves it; a text that is
// not a date unchanged.
QString weekday(const QString &date);
// "2025-01" → "Януари 2025"; a text without a month 1 to 12 after the dash unchanged.
QString monthName(const QString &month);
// A moment as "dd.MM.yyyy HH:mm" in the local zone of the app's clock.
QString phoneTime(const QDateTime &time);

} // namespace corvane::ui::activity
