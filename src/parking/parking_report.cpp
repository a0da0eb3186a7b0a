/*
 * Writes a driver's report as a JSON body, presets a report from a known parking and reads near
 * places. A report made by about() that carries a parking id is written without its kind.
 */
#include "parking/parking_report.h"

namespace corvane::parking {

Json ParkingReport::toJson() const
{
    Json body = Json::object();
    if (parkingId)
        body["parking_id"] = *parkingId;
    if (lat)
        body["lat"] = json::number(*lat);
    if (lng)
        body["lng"] = json::number(*lng);
    if (!parkingId)
        body["kind"] = json::str(placeKindKey(kind));
    if (name) {
        const QString trimmed = name->trimmed();
        if (!trimmed.isEmpty())
            body["name"] = json::str(trimmed);
    }
    body["fee"] = fee ? Json(*fee) : Json();
    // An empty fee also compares unequal to true, so a price left in the form is not sent for a
    // free or unknown place.
    if (fee == true && price && *price > 0) {
        body["price"] = json::number(*price);
        body["currency"] = json::str(currency);
        body["price_per"] = json::str(per);
    }
    Json keys = Json::array();
    for (Amenity a : amenities)
        keys.push_back(json::str(amenityKey(a)));
    body["amenities"] = std::move(keys);
    return body;
}

ParkingReport ParkingReport::about(const ParkingInfo &p)
{
    ParkingReport r;
    r.parkingId = p.parkingId;
    r.kind = placeKindOf(p.kind);
    r.fee = p.fee;
    // Without a known price the report keeps its defaults, EUR per night, and an empty amount.
    if (p.price) {
        r.price = p.price->amount;
        r.currency = p.price->currency;
        r.per = p.price->per;
    }
    r.amenities = p.amenities;
    return r;
}

NearPlace NearPlace::fromJson(const Json &o)
{
    if (!o.is_object())
        throw json::JsonError("a near place must be an object");
    // The coordinates are required but not stored; NearPlace keeps only the name, kind and
    // distance.
    json::requireNumber(o, "lat");
    json::requireNumber(o, "lng");
    NearPlace p;
    p.name = json::stringOr(o, "name");
    p.kind = json::stringOr(o, "kind", p.kind);
    p.distanceM = json::optNumberAsInt(o, "distance_m").value_or(0);
    return p;
}

} // namespace corvane::parking
