/*
 * Builds the translated labels and composed lines that describe parking records. The label
 * functions map one value to one phrase, and priceText(), occupancyText() and feeText() join those
 * phrases with numbers. Nothing is cached, so each call asks tr() again. The Bulgarian literals
 * are the source texts passed to tr().
 */
#include "parking/parking_texts.h"

#include "core/clock.h"
#include "i18n/tr.h"

#include <QStringList>

#include <cmath>

namespace corvane::parking {

using i18n::tr;

QString amenityLabel(Amenity a)
{
    // There is no default case, so compilers that check enum switches can point out an amenity
    // without a label; a value outside the list gives an empty string.
    switch (a) {
    case Amenity::toilets: return tr(QStringLiteral("Тоалетни"));
    case Amenity::shower: return tr(QStringLiteral("Душ"));
    case Amenity::drinkingWater: return tr(QStringLiteral("Питейна вода"));
    case Amenity::laundry: return tr(QStringLiteral("Пералня"));
    case Amenity::restaurant: return tr(QStringLiteral("Ресторант"));
    case Amenity::shop: return tr(QStringLiteral("Магазин"));
    case Amenity::wifi: return tr(QStringLiteral("Wi-Fi"));
    case Amenity::fenced: return tr(QStringLiteral("Ограден"));
    case Amenity::guarded: return tr(QStringLiteral("Охрана"));
    case Amenity::cctv: return tr(QStringLiteral("Видеонаблюдение"));
    case Amenity::lighting: return tr(QStringLiteral("Осветление"));
    case Amenity::fuel: return tr(QStringLiteral("Гориво"));
    }
    return {};
}

QString placeKindLabel(PlaceKind k)
{
    switch (k) {
    case PlaceKind::truckParking: return tr(QStringLiteral("Паркинг за камиони"));
    case PlaceKind::restParking: return tr(QStringLiteral("Място за почивка"));
    case PlaceKind::restArea: return tr(QStringLiteral("Почивка с гориво / храна"));
    case PlaceKind::truckStop: return tr(QStringLiteral("Аутохоф"));
    case PlaceKind::companyYard: return tr(QStringLiteral("Двор на фирма / склад"));
    case PlaceKind::other: return tr(QStringLiteral("Друго"));
    }
    return {};
}

QString pricePerLabel(const QString &per)
{
    if (per == u"day")
        return tr(QStringLiteral("на ден"));
    if (per == u"hour")
        return tr(QStringLiteral("на час"));
    if (per == u"visit")
        return tr(QStringLiteral("еднократно"));
    // The fallback agrees with the default period of ParkingPrice, "night", and also catches words
    // not handled above.
    return tr(QStringLiteral("на нощ"));
}

QString priceText(const ParkingPrice &price)
{
    // Whole amounts lose their decimals: 15.0 prints "15", 12.5 prints "12.50". The finite check
    // is needed because infinity equals its own trunc() and would pass as whole.
    const bool whole = std::isfinite(price.amount) && price.amount == std::trunc(price.amount);
    const QString amount = QString::number(price.amount, 'f', whole ? 0 : 2);
    return amount + u' ' + price.currency + u' ' + pricePerLabel(price.per);
}

QString occupancyLabel(const QString &status)
{
    if (status == u"free")
        return tr(QStringLiteral("Има места"));
    if (status == u"almost_full")
        return tr(QStringLiteral("Почти пълен"));
    return tr(QStringLiteral("Пълен"));
}

// Describes the observation whatever its age; a caller that wants only fresh ones takes them from
// ParkingInfo::occupancyNow(). Status "almost_full" with 3 free places, seen 5 minutes ago, gives
// "Почти пълен · ~3 свободни · преди 5 мин".
QString occupancyText(const ParkingOccupancy &o, const QDateTime &nowUtc)
{
    QStringList parts{occupancyLabel(o.status)};
    if (o.status != u"full" && o.free && *o.free > 0)
        parts << tr(QStringLiteral("~{n} свободни"), {{QStringLiteral("n"), QVariant::fromValue(qint64(*o.free))}});
    // An observation stamped a little ahead of this computer's clock counts as just now.
    const qint64 minutes = std::max<qint64>(0, o.at.secsTo(nowUtc) / 60);
    // Division drops the started minute: 59 seconds gives 0 and reads as just now, 119 seconds
    // gives 1. There is no larger unit, so two hours reads as 120 minutes.
    if (minutes == 0)
        parts << tr(QStringLiteral("току-що"));
    else
        parts << tr(QStringLiteral("преди {n} мин"), {{QStringLiteral("n"), QVariant::fromValue(minutes)}});
    return parts.join(QStringLiteral(" · "));
}

QString occupancyText(const ParkingOccupancy &o) { return occupancyText(o, Clock::instance().nowUtc()); }

std::optional<QString> feeText(const ParkingInfo &info)
{
    if (!info.fee)
        return std::nullopt;
    if (!*info.fee)
        return tr(QStringLiteral("Безплатен"));
    // A structured price wins over the charge text, which is shown as received, without
    // translation. With neither, only the word for paid remains.
    const std::optional<QString> detail = info.price ? std::optional(priceText(*info.price)) : info.charge;
    if (!detail)
        return tr(QStringLiteral("Платен"));
    return tr(QStringLiteral("Платен")) + QStringLiteral(" · ") + *detail;
}

} // namespace corvane::parking
