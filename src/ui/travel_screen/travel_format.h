#pragma once

#include "tacho/travel_report.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// The text forms of the travel report: numbers, kilometres, days, dates and ranges, the countries
// of a day, and the names and colours of the recorded point kinds.
namespace corvane::ui::travel {

// A list of the page shows at most this many rows, a row or a sheet at most kMaxRowLines lines,
// and a line at most kMaxNames country names: reports are never that long, malformed ones may be.
constexpr qsizetype kMaxRows = 4000;
constexpr qsizetype kMaxRowLines = 60;
constexpr qsizetype kMaxNames = 12;

// Digits in groups of three joined by U+202F, "-" in front of a negative value; "—" beyond any
// distance.
QString _n(qint64 value);
// Names joined by `separator`, the ones past kMaxNames left out as "…".
QString _names(const QStringList &names, const QString &separator);
// "1 500 км" (U+202F between the groups).
QString _km(qint64 km);
// "1 ден", else "{n} дни" (also 0).
QString _days(qint64 days);
// "dd.MM HH:mm" of a time in `zone`.
QString _local(const QDateTime &at, const QTimeZone &zone);
// "yyyy-MM-dd" → "dd.MM.yyyy"; a text shorter than 10 characters stays as it is.
QString _dmy(const QString &text);
// One date for equal texts, "dd.MM – dd.MM.yyyy" within a year, else both full dates.
QString _range(const QString &a, const QString &b);
// "пет 14.03.2025"; a text that is no date stays as it is.
QString _dayName(const QString &text);
// "Март 2025" of "2025-03"; a text that is not such a month stays as it is.
QString monthTitle(const QString &month);
// The query form of a date: "2025-03-07".
QString _day(const QDate &date);

// The countries of a day: "BG → RO", "(без запис)" when none was recorded, or the uncertain forms
// of a day without countries ("Неизвестно: … или …", "последно в …", a long gap).
QString _dayCountries(const tacho::TravelReport &report, const tacho::TravelDay &day);

// The name of a point kind; an unknown kind is shown as itself.
QString travelKind(const QString &kind);
// The colour of a point kind's dot; an unknown kind is light blue.
QColor _kindColor(const QString &kind);

// The place of a point: "from → to" for a border, else its country's name ("" without one).
QString pointPlace(const tacho::TravelReport &report, const tacho::TravelPoint &point);
// "14.03 08:30 Граница (ръчно) · Румъния → България · Русе · 120 000 км".
QString pointLine(const tacho::TravelReport &report, const tacho::TravelPoint &point, const QTimeZone &zone);
// The snack text of a tapped dot: time and kind, the place, the odometer, one per line.
QString pointInfo(const tacho::TravelReport &report, const tacho::TravelPoint &point, const QTimeZone &zone);

} // namespace corvane::ui::travel
