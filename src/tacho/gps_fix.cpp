/*
 * Turns the tachograph's GNSS text record into a GpsFix. The bytes are first reduced to printable
 * text, then two sentences are searched in it and split at commas into fields read by position.
 * The first gives status, date, time and position, and without it nothing further is read; the
 * second adds satellites and precision. Non-digits in the date or time throw LiveDataError.
 */
#include "tacho/gps_fix.h"

#include "tacho/live_data_error.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

namespace corvane::tacho {

namespace {

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Two characters from `pos` as an integer; anything but digits fails the parse.
int twoDigits(const QString &text, int pos)
{
    const QString part = text.mid(pos, 2);
    if (part.size() != 2 || !part[0].isDigit() || !part[1].isDigit() || part[0].unicode() > '9'
        || part[1].unicode() > '9')
        throw LiveDataError(LiveDataError::Reason::badTime, QStringLiteral("gnss time: \"%1\"").arg(text));
    return part.toInt();
}

std::optional<double> coordinate(const QString &text, const QString &hemisphere, int degreeDigits)
{
    if (text.size() < degreeDigits + 2)
        return std::nullopt;
    const auto degrees = number(text.left(degreeDigits));
    const auto minutes = number(text.mid(degreeDigits));
    if (!degrees || !minutes)
        return std::nullopt;
    // With two degree digits, "4807.038" is 48 + 7.038 / 60 = 48.1173, negated for S or W.
    const double value = *degrees + *minutes / 60.0;
    return hemisphere == QLatin1String("S") || hemisphere == QLatin1String("W") ? -value : value;
}

std::optional<QStringList> sentence(const QString &text, const QRegularExpression &re)
{
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The capture starts after the sentence name, so index 0 is the first field behind it.
    return m.captured(1).split(QLatin1Char(','));
}

} // namespace

GpsFix GpsFix::parse(const QByteArray &bytes)
{
    static const QRegularExpression positionRe(QStringLiteral("G.AMC,([^ ]*)"));
    static const QRegularExpression satellitesRe(QStringLiteral("G.ASA,([^ ]*)"));

    GpsFix fix;
    for (char c : bytes) {
        if (quint8(c) >= 32 && quint8(c) <= 126)
            fix.text.append(QLatin1Char(c));
    }

    const auto f = sentence(fix.text, positionRe);
    // Index 8, the date, is the highest one read below; a shorter sentence returns only the text,
    // without satellites.
    if (!f || f->size() < 9)
        return fix;

    fix.valid = (*f)[1] == QLatin1String("A");

    const QString &clock = (*f)[0];
    const QString &date = (*f)[8];
    if (clock.size() >= 6 && date.size() == 6) {
        // The date runs day, month, year: "150624" is 15 June 2024.
        const int year = 2000 + twoDigits(date, 4);
        const int month = twoDigits(date, 2);
        const int day = twoDigits(date, 0);
        const int hour = twoDigits(clock, 0);
        const int minute = twoDigits(clock, 2);
        const int second = twoDigits(clock, 4);
        // An impossible date or time (month 13, hour 25) gives no time rather than a shifted one.
        const QDate d(year, month, day);
        const QTime t(hour, minute, second);
        if (d.isValid() && t.isValid())
            fix.time = QDateTime(d, t, QTimeZone::utc());
    }

    if (const auto s = sentence(fix.text, satellitesRe); s && s->size() >= 17) {
        int count = 0;
        // Fields 2 to 13 hold one satellite each; an empty one is not counted.
        for (int i = 2; i <= 13; ++i) {
            if (!(*s)[i].isEmpty())
                ++count;
        }
        fix.satellites = count;
        fix.hdop = number((*s)[15]);
    }

    if (fix.valid) {
        fix.lat = coordinate((*f)[2], (*f)[3], 2);
        fix.lng = coordinate((*f)[4], (*f)[5], 3);
        // Knots to km/h; an unreadable speed counts as 0, not as absent.
        fix.speedKmh = number((*f)[6]).value_or(0.0) * 1.852;
    }
    // Course, time and satellites are kept even when the status is not "A".
    fix.courseDeg = number((*f)[7]);
    return fix;
}

} // namespace corvane::tacho
