/*
 * Turns report texts and figures into short display forms. The date functions cut by fixed
 * character positions, and a text that is too short or fails to parse comes back unchanged, so a
 * caller can show the result either way. Figures pass through groupedDigits(), which also applies
 * the limit.
 */
#include "ui/card_activity_screen/activity_format.h"

#include "core/clock.h"
#include "i18n/tr.h"

#include <QTimeZone>

#include <cmath>

namespace corvane::ui::activity {

namespace {
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The size of a value as unsigned, so that the smallest one has one too.
quint64 magnitude(qint64 n) { return n < 0 ? quint64(0) - quint64(n) : quint64(n); }
} // namespace

QString hm(qint64 minutes)
{
    // Split without the sign, so -75 gives "-1:15" and not a minus in both parts.
    const quint64 a = magnitude(minutes);
    return (minutes < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 60) + QLatin1Char(':')
           + two(int(a % 60));
}

QString dm(const QString &date)
{
    // Just the length is checked, not that the characters are digits.
    if (date.size() < 10)
        return date;
    return date.mid(8, 2) + QLatin1Char('.') + date.mid(5, 2);
}

QString dmy(const QString &date)
{
    if (date.size() < 10)
        return date;
    return date.mid(8, 2) + QLatin1Char('.') + date.mid(5, 2) + QLatin1Char('.') + date.left(4);
}

QString shortDateTime(const QString &text)
{
    if (text.size() < 16)
        return text;
    return dm(text) + QLatin1Char(' ') + text.mid(11, 5);
}

QString groupedDigits(qint64 n, QChar separator)
{
    if (n > kMaxFigure || n < -kMaxFigure)
        return QStringLiteral("—");
    const QString digits = QString::number(magnitude(n));
    QString out = n < 0 ? QStringLiteral("-") : QString();
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // For 1234567 a separator comes before i = 1 (6 digits left) and i = 4 (3 left). The test
        // i > 0 keeps one from leading 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

QString roundedDigits(double x, QChar separator)
{
    const double whole = std::round(x);
    // Checked before the cast, which is undefined for a double out of range. Rounding comes first:
    // 999999999.4 is still shown, 999999999.5 is not.
    if (!std::isfinite(whole) || std::abs(whole) > double(kMaxFigure))
        return QStringLiteral("—");
    return groupedDigits(qint64(whole), separator);
}

QString km(qint64 n) { return groupedDigits(n, QLatin1Char(' ')); }

QString weekday(const QString &date)
{
    // The time is appended, so a text that already has one does not parse and is returned as it
    // is. "2025-03-12" is a Wednesday, day 3, index 2.
    const QDateTime noon = QDateTime::fromString(date + QStringLiteral("T12:00:00Z"), Qt::ISODate);
    if (!noon.isValid())
        return date;
    static const char *const names[] = {"пн", "вт", "ср", "чт", "пт", "сб", "нд"};
    return i18n::tr(QString::fromUtf8(names[noon.toUTC().date().dayOfWeek() - 1]));
}

QString monthName(const QString &month)
{
    if (month.size() < 7)
        return month;
    bool ok = false;
    const int m = month.mid(5, 2).toInt(&ok);
    if (!ok || m < 1 || m > 12)
        return month;
    static const char *const names[] = {"Януари", "Февруари", "Март",     "Април",   "Май",      "Юни",
                                        "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};
    return i18n::tr(QString::fromUtf8(names[m - 1])) + QLatin1Char(' ') + month.left(4);
}

QString phoneTime(const QDateTime &time)
{
    const QDateTime local = time.toTimeZone(Clock::instance().localZone());
    return local.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace corvane::ui::activity
