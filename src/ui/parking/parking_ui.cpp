/*
 * Maps the parking domain's kinds, amenities, statuses and measures to the icons, colours and
 * sentences the screens show. The functions keep no state: each result depends on the arguments
 * and on the translation i18n::tr gives at that moment. Unknown keys get a neutral fallback or are
 * left out, so callers need not check them first. ParkingUi only converts the string keys of QML
 * into an Amenities set and passes it to the free amenityItems.
 */
#include "ui/parking/parking_ui.h"

#include "i18n/tr.h"
#include "parking/parking_texts.h"
#include "ui/labels.h"

#include <QVariantMap>

#include <cmath>

namespace corvane::ui::parking {


QString amenityIcon(Amenity a)
{
    // There is no default case, which lets the compiler warn when a new amenity has no icon here.
    switch (a) {
    case Amenity::toilets: return QStringLiteral("wc");
    case Amenity::shower: return QStringLiteral("shower");
    case Amenity::drinkingWater: return QStringLiteral("water_drop");
    case Amenity::laundry: return QStringLiteral("local_laundry_service");
    case Amenity::restaurant: return QStringLiteral("restaurant");
    case Amenity::shop: return QStringLiteral("shopping_cart");
    case Amenity::wifi: return QStringLiteral("wifi");
    case Amenity::fenced: return QStringLiteral("fence");
    case Amenity::guarded: return QStringLiteral("security");
    case Amenity::cctv: return QStringLiteral("videocam");
    case Amenity::lighting: return QStringLiteral("lightbulb");
    case Amenity::fuel: return QStringLiteral("local_gas_station");
    }
    return {};
}

QString placeKindIcon(PlaceKind k)
{
    switch (k) {
    case PlaceKind::truckParking: return QStringLiteral("local_parking");
    case PlaceKind::restParking: return QStringLiteral("deck");
    case PlaceKind::restArea: return QStringLiteral("local_gas_station");
    case PlaceKind::truckStop: return QStringLiteral("local_shipping");
    case PlaceKind::companyYard: return QStringLiteral("warehouse");
    case PlaceKind::other: return QStringLiteral("more_horiz");
    }
    return {};
}

namespace {
// The words are UTF-8 Cyrillic and must be read with fromUtf8; the key and icon are plain ASCII,
// so Latin-1 conversion is enough.
struct NearKind {
    const char *kind;
    const char *words;
    const char *icon;
};
const NearKind kNearKinds[] = {
    {"parking", "паркинг", "local_parking"}, {"fuel", "бензиностанция", "local_gas_station"},
    {"food", "заведение", "restaurant"},     {"shop", "магазин", "storefront"},
    {"hotel", "хотел", "hotel"},             {"company", "фирма / склад", "warehouse"},
    {"rest_area", "място за почивка", "deck"},
};
// Exact, case-sensitive search. The result points into the static table and is null for an unknown
// kind, which both callers turn into a general place.
const NearKind *nearKind(const QString &kind)
{
    for (const NearKind &k : kNearKinds)
        if (kind == QLatin1String(k.kind))
            return &k;
    return nullptr;
}
} // namespace

QString nearPlaceWords(const QString &kind)
{
    const NearKind *k = nearKind(kind);
    return i18n::tr(k ? QString::fromUtf8(k->words) : QStringLiteral("място"));
}

QString nearPlaceIcon(const QString &kind)
{
    const NearKind *k = nearKind(kind);
    return k ? QString::fromLatin1(k->icon) : QStringLiteral("place");
}

QColor occupancyColor(const QString &status)
{
    // An empty status, which the models pass when there is no current occupancy, matches neither
    // word and comes out red.
    if (status == u"free")
        return QColor(0x2E, 0x7D, 0x32);
    if (status == u"almost_full")
        return QColor(0xEF, 0x6C, 0x00);
    return QColor(0xC6, 0x28, 0x28);
}

QString hoursText(std::chrono::seconds length)
{
    // The cast drops part hours before the limit is tested: 47 h 59 min counts as 47 and stays in
    // hours. From 48 on, days round to nearest, so 59 h gives 2 and 60 h (2.5 days) gives 3.
    const qint64 hours = std::chrono::duration_cast<std::chrono::hours>(length).count();
    if (hours < 48)
        return i18n::tr(QStringLiteral("{h} ч"), {{QStringLiteral("h"), hours}});
    const qint64 days = qint64(std::llround(double(hours) / 24.0));
    return i18n::tr(QStringLiteral("{d} дни"), {{QStringLiteral("d"), days}});
}

QString distanceText(std::optional<std::int64_t> metres)
{
    if (!metres)
        return {};
    if (*metres > 999)
        return i18n::tr(QStringLiteral("{km} км"), {{QStringLiteral("km"), QString::number(double(*metres) / 1000.0, 'f', 1)}});
    // Dividing by ten, rounding and multiplying back gives the nearest ten: 344 becomes 340, 345
    // becomes 350, and 4 becomes 0. In kilometres, 1249 shows as 1.2.
    const qint64 rounded = qint64(std::llround(double(*metres) / 10.0)) * 10;
    return i18n::tr(QStringLiteral("{m} м"), {{QStringLiteral("m"), rounded}});
}

QString stayText(const corvane::parking::LongStop &stop)
{
    const i18n::Args args{{QStringLiteral("time"), hoursText(stop.length())},
                          {QStringLiteral("since"), ui::fmtTime(stop.from)}};
    return stop.current ? i18n::tr(QStringLiteral("Камионът стои тук {time} (от {since})."), args)
                        : i18n::tr(QStringLiteral("Камионът стоя {time} на едно място (от {since})."), args);
}

QString parkingTitle(const corvane::parking::ParkingInfo &parking)
{
    // Only an empty name falls back to the label; a name made of spaces is shown as it is.
    return parking.name.isEmpty() ? corvane::parking::placeKindLabel(corvane::parking::placeKindOf(parking.kind))
                                  : parking.name;
}

QVariantList amenityItems(const Amenities &amenities)
{
    QVariantList out;
    for (Amenity a : amenities)
        out << QVariantMap{{QStringLiteral("key"), corvane::parking::amenityKey(a)},
                           {QStringLiteral("label"), corvane::parking::amenityLabel(a)},
                           {QStringLiteral("icon"), amenityIcon(a)}};
    return out;
}

// Keys that amenityOf does not know are dropped. Collecting into a set folds repeated keys into
// one row and loses the order of the list passed in.
QVariantList ParkingUi::amenityItems(const QStringList &keys) const
{
    Amenities set;
    for (const QString &k : keys)
        if (auto a = corvane::parking::amenityOf(k))
            set.insert(*a);
    return parking::amenityItems(set);
}

} // namespace corvane::ui::parking
