/*
 * Formats durations and clock times for display. clockWithDay() joins the local time with
 * dayOffset(), which words the day count from daysFromToday(); hoursMinutes() works on plain
 * seconds and needs no clock.
 */
#include "nav/time_format.h"

#include "i18n/tr.h"

#include <QDateTime>

#include <cmath>

namespace corvane::nav {

QString _two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString hoursMinutes(int seconds)
{
    const int s = seconds < 0 ? 0 : seconds;
    // Left-over seconds are dropped, not rounded: 3599 gives 00:59. Whole days are taken out
    // first, so 93600 gives 02:00 here and a day count of 1 below.
    const QString hm = _two((s % 86400) / 3600) + QLatin1Char(':') + _two((s % 3600) / 60);
    if (s < 86400)
        return hm;
    return i18n::tr(QStringLiteral("{d} д {hm}"), {{QStringLiteral("d"), s / 86400}, {QStringLiteral("hm"), hm}});
}

int daysFromToday(TimePoint t, const Clock &clock)
{
    const QTimeZone zone = clock.localZone();
    // Both dates use the same zone; mixing UTC and local dates would move the day change away from
    // local midnight.
    const QDate today = clock.nowUtc().toTimeZone(zone).date();
    const QDate day = toDateTime(t).toTimeZone(zone).date();
    const QDateTime from(today, QTime(0, 0), zone);
    const QDateTime to(day, QTime(0, 0), zone);
    const double hours = double(from.secsTo(to)) / 3600.0;
    return int(std::lround(hours / 24.0));
}

QString dayOffset(TimePoint t, const Clock &clock)
{
    const int n = daysFromToday(t, clock);
    if (n < 1)
        return {};
    if (n == 1)
        return i18n::tr(QStringLiteral("+1 ден"));
    return i18n::tr(QStringLiteral("+{n} дни"), {{QStringLiteral("n"), n}});
}

QString clockWithDay(TimePoint t, const Clock &clock)
{
    const QTime time = toDateTime(t).toTimeZone(clock.localZone()).time();
    const QString hm = _two(time.hour()) + QLatin1Char(':') + _two(time.minute());
    // An earlier day has an empty offset as well, so yesterday's time appears as bare "HH:MM".
    const QString day = dayOffset(t, clock);
    return day.isEmpty() ? hm : hm + QLatin1Char(' ') + day;
}

} // namespace corvane::nav
