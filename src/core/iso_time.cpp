/*
 * Writes times with milliseconds and reads ISO text back. Both parse() overloads share parseImpl,
 * which matches one pattern, checks the date, time and offset in turn, and then picks the zone: Z,
 * a numeric offset, the caller's zone or the machine's.
 */
#include "core/iso_time.h"

#include <QRegularExpression>

namespace corvane::iso {

QString writeUtc(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString writeUtc(TimePoint t) { return writeUtc(toDateTime(t)); }

QString writeLocal(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

namespace {

std::optional<QDateTime> parseImpl(const QString &text, const QTimeZone *naiveZone)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
        R"((?:(Z)|([+-])(\d{2})(?::?(\d{2}))?)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int h = 0, min = 0, s = 0, ms = 0;
    if (m.hasCaptured(4)) {
        h = m.captured(4).toInt();
        min = m.captured(5).toInt();
        s = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
        // Pads, then cuts to three digits: "5" becomes "500", and "123987" becomes "123", so
        // further digits are dropped, not rounded.
        if (m.hasCaptured(7))
            ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    }
    const QTime time(h, min, s, ms);
    // The pattern takes any two digits, so an hour of 25 is only turned away here.
    if (!time.isValid())
        return std::nullopt;
    if (m.hasCaptured(8))
        return QDateTime(date, time, QTimeZone::utc());
    if (m.hasCaptured(9)) {
        const int oh = m.captured(10).toInt();
        const int om = m.hasCaptured(11) ? m.captured(11).toInt() : 0;
        if (oh > 23 || om > 59)
            return std::nullopt;
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        // The sign covers hours and minutes together: "-03:30" gives -(10800 + 1800) = -12600
        // seconds.
        return QDateTime(date, time, QTimeZone(sign * (oh * 3600 + om * 60)));
    }
    if (naiveZone)
        return QDateTime(date, time, *naiveZone);
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace

std::optional<QDateTime> parse(const QString &text) { return parseImpl(text, nullptr); }

std::optional<QDateTime> parse(const QString &text, const QTimeZone &naiveZone)
{
    return parseImpl(text, &naiveZone);
}

} // namespace corvane::iso
