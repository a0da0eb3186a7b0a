#pragma once

#include "parking/amenity.h"
#include "parking/parking_info.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What the parking screens show of the parking records, in the current language.
namespace corvane::parking {

QString amenityLabel(Amenity a);
QString placeKindLabel(PlaceKind k);

// "day" → "на ден", "hour" → "на час", "visit" → "еднократно", anything else → "на нощ".
QString pricePerLabel(const QString &per);
// "15 EUR на нощ", "12.50 EUR на ден".
QString priceText(const ParkingPrice &price);

// "free" → "Има места", "almost_full" → "Почти пълен", anything else → "Пълен".
QString occupancyLabel(const QString &status);
// The label, the free places (not when full) and how long ago, joined by " · ".
QString occupancyText(const ParkingOccupancy &occupancy, const QDateTime &nowUtc);
QString occupancyText(const ParkingOccupancy &occupancy);

// None when the fee is unknown; "Безплатен"; "Платен", with " · " and the price or charge when known.
std::optional<QString> feeText(const ParkingInfo &info);

} // namespace corvane::parking
