/*
 * Turns one JSON object from the server into a ParkingInfo record and derives two views of it, the
 * road text and the still fresh occupancy. The small readers at the top share typed(), so an
 * absent member becomes an empty optional while a wrong type throws json::JsonError. fromJson()
 * fills a new record through them, and a throw abandons the whole record instead of returning half
 * of it. Price and occupancy go to their own parsers, which answer none for content they do not
 * accept.
 */
#include "parking/parking_info.h"

#include "parking/json_text.h"

namespace corvane::parking {

namespace {

// Strict optional members: missing or null is absent, another type is an error.
const Json *typed(const Json &o, const char *key, bool (Json::*is)() const noexcept, const char *kind)
{
    const Json *m = json::member(o, key);
    if (m && !((*m).*is)())
        throw json::JsonError(std::string("member \"") + key + "\" must be " + kind);
    return m;
}

std::optional<QString> text(const Json &o, const char *key)
{
    if (const Json *m = typed(o, key, &Json::is_string, "a string"))
        return json::qstr(m->get_ref<const std::string &>());
    return std::nullopt;
}

std::optional<double> real(const Json &o, const char *key)
{
    if (const Json *m = typed(o, key, &Json::is_number, "a number"))
        return m->get<double>();
    return std::nullopt;
}

// A number that optNumberAsInt() cannot give as an integer is an error here, so an empty result
// from this reader means the member was absent.
std::optional<std::int64_t> whole(const Json &o, const char *key)
{
    if (typed(o, key, &Json::is_number, "a number")) {
        if (auto v = json::optNumberAsInt(o, key))
            return v;
        throw json::JsonError(std::string("member \"") + key + "\" is out of range");
    }
    return std::nullopt;
}

std::optional<bool> flag(const Json &o, const char *key)
{
    if (const Json *m = typed(o, key, &Json::is_boolean, "a truth value"))
        return m->get<bool>();
    return std::nullopt;
}

const Json *list(const Json &o, const char *key) { return typed(o, key, &Json::is_array, "a list"); }

} // namespace

ParkingInfo ParkingInfo::fromJson(const Json &o)
{
    if (!o.is_object())
        throw json::JsonError("a parking must be an object");
    ParkingInfo p;
    if (const Json *id = json::member(o, "id"))
        p.id = textOf(*id);
    p.parkingId = whole(o, "parking_id");
    p.name = text(o, "name").value_or(QString());
    // The record is fresh, so p.kind still holds its default and a missing member keeps
    // "truck_parking"; source works the same way.
    p.kind = text(o, "kind").value_or(p.kind);
    p.source = text(o, "source").value_or(p.source);
    p.lat = real(o, "lat");
    p.lng = real(o, "lng");
    if (const Json *a = list(o, "amenities")) {
        // Entries that amenityOf() does not know are skipped, so one new word in the list does not
        // cost the record.
        for (const Json &e : *a)
            if (auto amenity = amenityOf(textOf(e)))
                p.amenities.insert(*amenity);
    }
    p.fee = flag(o, "fee");
    if (const Json *price = json::member(o, "price"))
        p.price = ParkingPrice::fromJson(*price);
    p.charge = text(o, "charge");
    p.capacity = whole(o, "capacity");
    p.openingHours = text(o, "opening_hours");
    p.pending = json::boolOr(o, "pending", false); // true only for JSON true
    p.unconfirmed = json::boolOr(o, "unconfirmed", false); // true only for JSON true
    p.reported = json::boolOr(o, "reported", false); // true only for JSON true
    p.distanceM = whole(o, "distance_m");
    p.road = text(o, "road");
    p.direction = text(o, "direction");
    // An unknown status or unreadable time leaves only this field empty; the rest of the record
    // stands.
    if (const Json *occ = json::member(o, "occupancy"))
        p.occupancy = ParkingOccupancy::fromJson(*occ);
    if (const Json *by = list(o, "data_by")) {
        for (const Json &e : *by)
            p.dataBy << textOf(e);
    }
    return p;
}

// A direction without a road gives nothing. Road "A1" with direction "Berlin" gives "A1 → Berlin",
// and without a direction just "A1".
std::optional<QString> ParkingInfo::roadText() const
{
    if (!road)
        return std::nullopt;
    if (!direction)
        return *road;
    return *road + QStringLiteral(" → ") + *direction;
}

// Freshness is measured at each call, so the same unchanged record can answer now and give none
// later.
std::optional<ParkingOccupancy> ParkingInfo::occupancyNow() const
{
    if (occupancy && occupancy->fresh())
        return occupancy;
    return std::nullopt;
}

} // namespace corvane::parking
