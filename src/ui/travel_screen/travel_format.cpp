/*
 * Turns the values of a travel report into the Bulgarian texts and the dot colours that the page
 * shows, passing the labels through i18n::tr. Small formatters for numbers, dates and ranges form
 * the base, and the texts for a day's countries and for a recorded point are put together from
 * them. Nothing here keeps state: the report is handed in to look up country names, and a time
 * zone to place a moment in local time. Input that does not fit is not refused; it comes out as
 * its own text, a dash or a shortened list.
 */
#include "ui/travel_screen/travel_format.h"

#include "i18n/tr.h"
#include "nav/driving_bans.h"
#include "ui/card_activity_screen/activity_format.h"

#include <QStringList>

namespace corvane::ui::travel {

QString _n(qint64 value) { return activity::groupedDigits(value, QChar(0x202F)); }

QString _names(const QStringList &names, const QString &separator)
{
    // Twelve names are joined whole; with thirteen the first twelve are kept and "…" becomes one
    // more element, so it gets a separator in front of it too.
    if (names.size() <= kMaxNames)
        return names.join(separator);
    return (names.mid(0, kMaxNames) << QStringLiteral("…")).join(separator);
}

QString _km(qint64 km) { return i18n::tr(QStringLiteral("{km} км"), {{QStringLiteral("km"), _n(km)}}); }

QString _days(qint64 days)
{
    if (days == 1)
        return i18n::tr(QStringLiteral("1 ден"));
    return i18n::tr(QStringLiteral("{n} дни"), {{QStringLiteral("n"), QString::number(days)}});
}

QString _local(const QDateTime &at, const QTimeZone &zone)
{
    return at.toTimeZone(zone).toString(QStringLiteral("dd.MM HH:mm"));
}

QString _dmy(const QString &text) { return activity::dmy(text); }

QString _range(const QString &a, const QString &b)
{
    if (a == b)
        return _dmy(a);
    // A text too short to hold a year stands as a dash.
    if (a.size() < 4 || b.size() < 4) {
        // Each side is judged alone, so "" and "2025-03-14" give "— – 14.03.2025".
        const auto part = [](const QString &t) { return t.size() < 4 ? QStringLiteral("—") : _dmy(t); };
        return part(a) + QStringLiteral(" – ") + part(b);
    }
    // The first text needs all ten characters because its day and month are cut out by position
    // below: "2025-03-07" and "2025-03-14" give "07.03 – 14.03.2025".
    const bool sameYear = a.size() >= 10 && b.size() >= 4 && a.left(4) == b.left(4);
    const QString first = sameYear ? a.mid(8, 2) + QLatin1Char('.') + a.mid(5, 2) : _dmy(a);
    return first + QStringLiteral(" – ") + _dmy(b);
}

QString _dayName(const QString &text)
{
    // Only a text of exactly ten characters is parsed, so a date with something after it is shown
    // unchanged instead of losing its tail.
    const QDate date = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
    if (!date.isValid())
        return text;
    return nav::weekdayShort(date.dayOfWeek()) + QLatin1Char(' ') + _dmy(text);
}

QString monthTitle(const QString &month) { return activity::monthName(month); }

QString _day(const QDate &date)
{
    // Month and day are padded to two digits, which keeps these texts comparable with the report's
    // yyyy-MM-dd dates.
    return QString::number(date.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'))
         + QLatin1Char('-') + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString _dayCountries(const tacho::TravelReport &report, const tacho::TravelDay &day)
{
    // The uncertain wording is used only when no country is known and there is at least one
    // candidate, which also makes maybe[0] below valid.
    if (day.countries.isEmpty() && day.maybe && !day.maybe->isEmpty()) {
        const QStringList &maybe = *day.maybe;
        const QString a = report.name(maybe[0]);
        // One candidate, or the same one on both sides of the gap, reads as "last in"; two
        // different ones read as "between".
        const bool one = maybe.size() == 1 || maybe[0] == maybe[1];
        const QString b = maybe.size() > 1 ? report.name(maybe[1]) : a;
        const QString where = one ? i18n::tr(QStringLiteral("последно в {country}"), {{QStringLiteral("country"), a}})
                                  : i18n::tr(QStringLiteral("между {a} и {b}"), {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}});
        if (day.gap)
            return i18n::tr(QStringLiteral("Дълго без запис (напр. отпуск) – {where}"), {{QStringLiteral("where"), where}});
        if (maybe.size() == 1)
            return where;
        return i18n::tr(QStringLiteral("Неизвестно: {a} или {b}"), {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}});
    }
    QStringList names;
    for (const QString &code : day.countries) {
        // Collecting stops at thirteen names, not twelve: _names needs one name too many to know
        // that it has to add "…".
        if (names.size() > kMaxNames)
            break;
        names << report.name(code);
    }
    QString text = _names(names, QStringLiteral(" → "));
    if (day.recorded.isEmpty() && !day.countries.isEmpty())
        text += QLatin1Char(' ') + i18n::tr(QStringLiteral("(без запис)"));
    return text;
}

namespace {

struct Kind {
    const char *kind;
    const char *name;
    QRgb colour;
};

constexpr QRgb kLightBlue = 0xFF4FC3F7;

const Kind *kindOf(const QString &kind)
{
    // The table is static, so the pointer handed out stays valid after the return. The names are
    // UTF-8 source texts and are translated only when shown, in travelKind.
    static const Kind table[] = {
        {"begin", "Начало на деня", 0xFF66BB6A},
        {"end", "Край на деня", 0xFFEF5350},
        {"gnss", "GNSS – на 3 ч шофиране", kLightBlue},
        {"border", "Граница", 0xFFFFD54F},
        {"load", "Товарене", 0xFFBA68C8},
        {"unload", "Разтоварване", 0xFFBA68C8},
        {"load_unload", "Товарене и разтоварване", 0xFFBA68C8},
        {"ferry_begin", "Ферибот / влак – начало", kLightBlue},
        {"ferry_end", "Ферибот / влак – край", kLightBlue},
    };
    for (const Kind &k : table)
        if (kind == QLatin1String(k.kind))
            return &k;
    return nullptr;
}

} // namespace

QString travelKind(const QString &kind)
{
    const Kind *k = kindOf(kind);
    return k ? i18n::tr(QString::fromUtf8(k->name)) : kind;
}

QColor _kindColor(const QString &kind)
{
    const Kind *k = kindOf(kind);
    return QColor::fromRgba(k ? k->colour : kLightBlue);
}

QString pointPlace(const tacho::TravelReport &report, const tacho::TravelPoint &point)
{
    // A border point carries two countries, the one left and the one entered.
    if (point.kind == QLatin1String("border"))
        return report.name(point.countryLeft) + QStringLiteral(" → ") + report.name(point.country);
    return report.name(point.country);
}

QString pointLine(const tacho::TravelReport &report, const tacho::TravelPoint &point, const QTimeZone &zone)
{
    QString head = _local(point.at, zone) + QLatin1Char(' ') + travelKind(point.kind);
    if (point.manual)
        head += QLatin1Char(' ') + i18n::tr(QStringLiteral("(ръчно)"));
    // Place, region and odometer are added only when known, so a missing one leaves no empty slot
    // between the dots.
    QStringList parts{head};
    const QString place = pointPlace(report, point);
    if (!place.isEmpty())
        parts << place;
    if (point.region)
        parts << *point.region;
    if (point.odometerKm)
        parts << _km(*point.odometerKm);
    return parts.join(QStringLiteral(" · "));
}

QString pointInfo(const tacho::TravelReport &report, const tacho::TravelPoint &point, const QTimeZone &zone)
{
    QStringList lines{_local(point.at, zone) + QStringLiteral(" · ") + travelKind(point.kind)};
    const QString place = pointPlace(report, point);
    if (!place.isEmpty())
        lines << place;
    if (point.odometerKm)
        lines << i18n::tr(QStringLiteral("километраж {km}"), {{QStringLiteral("km"), _km(*point.odometerKm)}});
    return lines.join(QLatin1Char('\n'));
}

} // namespace corvane::ui::travel
