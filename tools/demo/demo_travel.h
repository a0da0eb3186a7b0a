#pragma once

#include "core/json.h"

#include <QDate>
#include <QString>

// The demo driver's travel report: two driver cards (a second-generation one in use and an older
// first-generation one), a year of days at home and on trips across Europe, with every kind of row:
// uncertain days, a long gap, days without a record, exact and inexact border crossings, points
// of every kind (some entered by hand), and a trip still abroad.
namespace corvane::demo {

// The report of `card` (the card in use when empty or unknown) between `from` and `to`
// (yyyy-MM-dd; the 12 months up to `today` when either is empty).
Json demoTravel(const QString &card, const QString &from, const QString &to, const QDate &today);

} // namespace corvane::demo
