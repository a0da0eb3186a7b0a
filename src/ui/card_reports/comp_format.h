#pragma once

#include "tacho/comp_calendar.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <utility>

// The forms, marks and calendar pieces of the compensation views. The calendar's local texts
// ("2025-03-05T14:07…") are cut by character position and never converted between zones.
// Colours that depend on the theme are named by a tone: "error", "blue", "green", "orange" or "".
namespace corvane::ui::reports {

// The year and month of a "yyyy-MM" text with a month 1 to 12; none for anything else.
std::optional<std::pair<int, int>> yearMonth(const QString &text);
// At least two digits: 5 → "05".
QString two(qint64 n);
// Hours and two-digit minutes: 135 → "2:15", 0 → "0:00"; a negative value is "-" and its
// absolute value.
QString compHm(qint64 minutes);
// "пн" … "нд", Monday first.
QStringList weekdayNames();
// The weekday abbreviation ("пн" … "нд") of the date at the start of `text`; empty when it is not
// a date.
QString weekday(const QString &text);
// "ср 05.03 14:07"; a text under 16 characters unchanged.
QString at(const QString &text);
// Like `at`, but a deadline at 00:00 is 24:00 of the day before.
QString due(const QString &text);
// "05.03.2025"; a text under 10 characters unchanged.
QString dmy(const QString &text);

// The mark kinds in the order a day shows them.
const QStringList &markKinds();
// The tone of a kind's mark; "error" for "missed" and any unlisted kind.
QString markTone(const QString &kind);
// The legend: [{kind, text}] in mark order.
QVariantList legendRows();

// The cells of a month's calendar, Monday first, filled to whole weeks: {date, day, kinds,
// selected}; an empty cell has an empty date. A month text that is not yyyy-MM with a month 1 to
// 12 gives no cells.
QVariantList monthCells(const QString &month, const std::map<QString, std::vector<tacho::CompMark>> &days,
                        const std::optional<QString> &selected);
// The kinds of a day's marks in mark order, once each; unlisted kinds left out.
QStringList dayKinds(const std::vector<tacho::CompMark> &marks);
// The line of a month's figures; empty for no month or one without reduced rests.
QString monthTotalsLine(const std::optional<tacho::CompMonth> &month);
// The summary card: {tone, icon, title, overdue, next, asOf}.
QVariantMap summaryView(const tacho::CompCalendar &calendar);

// "Платена", "Платена късно", "Просрочена", else "Тече срокът".
QString statusName(const QString &status);
// "green", "orange", "error", else "blue".
QString statusTone(const QString &status);
// The name of a rest kind; "дневна почивка" for an unlisted or missing one.
QString restKind(const std::optional<QString> &kind);

// Every row of the card of one compensation, for the month `month` that the screen shows.
QVariantMap compCard(const tacho::Compensation &comp, const QString &month);

} // namespace corvane::ui::reports
