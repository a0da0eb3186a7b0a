/*
 * Translates amenities and place kinds to text keys and back. Reading a key searches the results
 * of the writing function, so each spelling exists in one place. The two readers treat unknown
 * keys differently: one gives none, the other a default kind.
 */
#include "parking/amenity.h"

namespace corvane::parking {

QString amenityKey(Amenity a)
{
    switch (a) {
    case Amenity::toilets: return QStringLiteral("toilets");
    case Amenity::shower: return QStringLiteral("shower");
    case Amenity::drinkingWater: return QStringLiteral("drinking_water");
    case Amenity::laundry: return QStringLiteral("laundry");
    case Amenity::restaurant: return QStringLiteral("restaurant");
    case Amenity::shop: return QStringLiteral("shop");
    case Amenity::wifi: return QStringLiteral("wifi");
    case Amenity::fenced: return QStringLiteral("fenced");
    case Amenity::guarded: return QStringLiteral("guarded");
    case Amenity::cctv: return QStringLiteral("cctv");
    case Amenity::lighting: return QStringLiteral("lighting");
    case Amenity::fuel: return QStringLiteral("fuel");
    }
    // Reached only for a value outside the listed cases.
    return {};
}

std::optional<Amenity> amenityOf(const QString &key)
{
    // An amenity missing from allAmenities would still be written but never read back.
    for (Amenity a : allAmenities)
        if (amenityKey(a) == key)
            return a;
    return std::nullopt;
}

QString placeKindKey(PlaceKind k)
{
    switch (k) {
    case PlaceKind::truckParking: return QStringLiteral("truck_parking");
    case PlaceKind::restParking: return QStringLiteral("rest_parking");
    case PlaceKind::restArea: return QStringLiteral("rest_area");
    case PlaceKind::truckStop: return QStringLiteral("truck_stop");
    case PlaceKind::companyYard: return QStringLiteral("company_yard");
    case PlaceKind::other: return QStringLiteral("other");
    }
    return {};
}

PlaceKind placeKindOf(const QString &key)
{
    // This list is kept by hand: a kind left out would have its key read back as truckParking.
    for (PlaceKind k : {PlaceKind::truckParking, PlaceKind::restParking, PlaceKind::restArea, PlaceKind::truckStop,
                        PlaceKind::companyYard, PlaceKind::other})
        if (placeKindKey(k) == key)
            return k;
    // Matching is exact, so an empty key or one in other letter case also ends here, and isParking
    // then counts the place as parking.
    return PlaceKind::truckParking;
}

bool isParking(PlaceKind k)
{
    switch (k) {
    case PlaceKind::truckParking:
    case PlaceKind::restParking:
    case PlaceKind::restArea:
    case PlaceKind::truckStop: return true;
    case PlaceKind::companyYard:
    case PlaceKind::other: return false;
    }
    return false;
}

} // namespace corvane::parking
