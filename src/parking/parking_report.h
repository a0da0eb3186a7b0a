#pragma once

#include "core/json.h"
#include "parking/amenity.h"
#include "parking/parking_info.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvane::parking {

// What the driver says about one place. The report form edits it in place; callers build a new
// one for every form they open.
struct ParkingReport {
    std::optional<std::int64_t> parkingId; // set when the report is about a known parking
    std::optional<double> lat;             // where the truck stood
    std::optional<double> lng;
    PlaceKind kind = PlaceKind::truckParking;
    std::optional<QString> name;
    std::optional<bool> fee; // paid, free, or unknown
    std::optional<double> price;
    QString currency = QStringLiteral("EUR");
    QString per = QStringLiteral("night");
    Amenities amenities;

    // The body of a report: "parking_id", "lat", "lng", "kind" (only without a parking id), "name"
    // (trimmed, only when not empty), "fee" (null when unknown), "price", "currency" and "price_per"
    // (only for a paid place with a price above 0), "amenities" (always, in amenity order).
    Json toJson() const;

    // A report about a known parking, preset with its id, kind, fee, price and amenities; no position.
    static ParkingReport about(const ParkingInfo &parking);
};

// A named place near a position (a fuel station, a restaurant, a company yard...).
struct NearPlace {
    QString name;
    QString kind = QStringLiteral("other");
    std::int64_t distanceM = 0;

    // Raises json::JsonError unless the value is an object with numeric "lat" and "lng".
    static NearPlace fromJson(const Json &object);

    friend bool operator==(const NearPlace &, const NearPlace &) = default;
};

} // namespace corvane::parking
