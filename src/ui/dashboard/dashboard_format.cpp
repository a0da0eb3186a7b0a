/*
 * Builds the short texts in which the dashboard shows counters and times. hm and dur refuse the
 * same values before they divide, so a missing counter never appears as a huge duration. Minutes
 * and clock digits are padded by two, and when puts sameDay, days and clock together, its short
 * form taking the current time from the app's clock.
 */
#include "ui/dashboard/dashboard_format.h"

#include "core/clock.h"
#include "i18n/tr.h"

namespace corvane::ui::dashboard {

namespace {
constexpr int kMissing = 65535;
} // namespace

QString tr(const char *text, const i18n::Args &args) { return i18n::tr(QString::fromUtf8(text), args); }

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString hm(std::optional<int> minutes)
{
    if (!minutes || *minutes < 0 || *minutes >= kMissing)
        return QStringLiteral("—");
    return QString::number(*minutes / 60) + QLatin1Char(':') + two(*minutes % 60);
}

QString dur(int minutes)
{
    if (minutes < 0 || minutes >= kMissing)
        return QStringLiteral("—");
    if (minutes < 60)
        return i18n::tr(QStringLiteral("{min} мин"), {{QStringLiteral("min"), minutes}});
    if (minutes % 60 == 0)
        return i18n::tr(QStringLiteral("{h} ч"), {{QStringLiteral("h"), minutes / 60}});
    // Only this mixed form pads the minutes: 65 gives 1 and "05", while 120 has already left above
    // as plain hours.
    return i18n::tr(QStringLiteral("{h} ч {min} мин"),
                    {{QStringLiteral("h"), minutes / 60}, {QStringLiteral("min"), two(minutes % 60)}});
}

QString clock(const QDateTime &time)
{
    const QTime t = time.time();
    return two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

QStringList days()
{
    QStringList out;
    for (const char *d : {"пн", "вт", "ср", "чт", "пт", "сб", "нд"})
        out << i18n::tr(QString::fromUtf8(d));
    return out;
}

bool sameDay(const QDateTime &a, const QDateTime &b) { return a.date() == b.date(); }

QString when(const QDateTime &time, const QDateTime &now)
{
    if (sameDay(time, now))
        return clock(time);
    // dayOfWeek() counts from 1 for Monday, hence the minus one.
    return days().value(time.date().dayOfWeek() - 1) + QLatin1Char(' ') + clock(time);
}

QString when(const QDateTime &time) { return when(time, Clock::instance().nowLocal()); }

} // namespace corvane::ui::dashboard
