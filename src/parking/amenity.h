#pragma once

#include <QString>

#include <array>
#include <optional>
#include <set>

namespace corvane::parking {

// What a parking offers, in the order amenities are shown and sent.
enum class Amenity {
    toilets,
    shower,
    drinkingWater,
    laundry,
    restaurant,
    shop,
    wifi,
    fenced,
    guarded,
    cctv,
    lighting,
    fuel,
};

inline constexpr std::array<Amenity, 12> allAmenities{
    Amenity::toilets, Amenity::shower, Amenity::drinkingWater, Amenity::laundry,
    Amenity::restaurant, Amenity::shop, Amenity::wifi, Amenity::fenced,
    Amenity::guarded, Amenity::cctv, Amenity::lighting, Amenity::fuel,
};

// The amenity's JSON text.
QString amenityKey(Amenity a);
std::optional<Amenity> amenityOf(const QString &key);

// Ordered by the enum, so iterating gives the display order.
using Amenities = std::set<Amenity>;

// The kind of a place as drivers report it.
enum class PlaceKind { truckParking, restParking, restArea, truckStop, companyYard, other };

QString placeKindKey(PlaceKind k);
// The kind with that key; truckParking for any other text.
PlaceKind placeKindOf(const QString &key);
// Open to all truck drivers.
bool isParking(PlaceKind k);

} // namespace corvane::parking
