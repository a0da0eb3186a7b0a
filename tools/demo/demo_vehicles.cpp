/*
 * Keeps the demo company's vehicles as JSON records in memory and answers the garage and boarding
 * requests from them. makeFleet fills the records, and the handlers that routeVehicles registers
 * read and change them on each request, so the fleet must be made before the first request comes
 * in. Couplings, other drivers and the boarded pair live in members beside the records. vehicle()
 * joins couplings and drivers into a copy whenever a record is sent, so the stored records never
 * hold them.
 */
#include "demo_company.h"
#include "demo_crew.h"

namespace corvane::demo {

using fakes::RecordedRequest;
using fakes::Reply;

namespace {

constexpr std::int64_t kVanId = 12;
constexpr std::int64_t kOtherTruckId = 13;
constexpr std::int64_t kCarId = 14;
constexpr std::int64_t kTrailerId = 21;
constexpr std::int64_t kSemitrailerId = 22;

// The keys of a vehicle record that a driver may set.
const char *const kSpecKeys[] = {"max_weight_kg", "axles", "height_cm", "width_cm", "length_cm", "emission_class",
                                 "specs_combined"};

// Gives only the body; the handler picks the status: 404 when the id in the path is unknown, 422
// when an id in the body is.
Json notFound()
{
    return Json{{"message", "Няма такова превозно средство."}};
}

} // namespace

void DemoCompany::makeFleet()
{
    m_vehicles = Json::array();
    m_vehicles.push_back(Json{{"id", kTruckId},
                              {"plate", crew::kTruckPlate},
                              {"type", "truck"},
                              {"tachograph_name", crew::kTachographName},
                              {"max_weight_kg", 40000},
                              {"axles", 5},
                              {"height_cm", 400},
                              {"width_cm", 255},
                              {"length_cm", 1650},
                              {"emission_class", "euro6"},
                              {"specs_combined", true}});
    m_vehicles.push_back(Json{{"id", kVanId}, {"plate", crew::kVanPlate}, {"type", "van"}, {"max_weight_kg", 3500},
                              {"axles", 2}, {"height_cm", 270}, {"width_cm", 205}, {"length_cm", 600},
                              {"emission_class", "euro6"}});
    // A truck without its data, driven by someone else right now.
    m_vehicles.push_back(Json{{"id", kOtherTruckId}, {"plate", "CB 3456 HM"}, {"type", "truck"},
                              {"tachograph_name", "DTCO 4.0 0098765"}, {"emission_class", "euro5"}});
    m_vehicles.push_back(Json{{"id", kCarId}, {"plate", "CB 7777 CC"}, {"type", "car"}, {"emission_class", "euro6"}});
    m_vehicles.push_back(Json{{"id", kTrailerId}, {"plate", crew::kTrailerPlate}, {"type", "trailer"},
                              {"max_weight_kg", 34000}, {"axles", 3}});
    m_vehicles.push_back(Json{{"id", kSemitrailerId}, {"plate", "CB 4444 EP"}, {"type", "semitrailer"},
                              {"axles", 3}, {"length_cm", 1360}, {"width_cm", 255}});
    // The coupling is set even when nothing is boarded, so boarding this truck later without
    // naming a trailer brings trailer 21 along.
    m_coupled.insert(kTruckId, kTrailerId);
    m_otherDriver.insert(kOtherTruckId, QStringLiteral("Георги Иванов"));
    if (!m_options.nothingBoarded) {
        m_boardedVehicle = kTruckId;
        m_boardedTrailer = kTrailerId;
    }
}

void DemoCompany::routeVehicles()
{
    // This route answers with the bare array, the next one with the same list under "data".
    authed("GET", QStringLiteral("/v1/my/vehicles"), [this](const RecordedRequest &) { return Reply::json(fleet()); });
    authed("GET", QStringLiteral("/v1/vehicles"),
           [this](const RecordedRequest &) { return Reply::json(Json{{"data", fleet()}}); });
    authed("GET", QStringLiteral("/v1/my/vehicle"),
           [this](const RecordedRequest &) { return Reply::json(Json{{"assignment", assignment()}}); });
    authed("POST", QStringLiteral("/v1/my/vehicle"), [this](const RecordedRequest &r) {
        const Json body = r.json().value_or(Json::object());
        // A vehicle_id wins; the tachograph name is looked at only without one. An empty name is
        // never compared, so it cannot pick a vehicle that has no tachograph.
        std::optional<std::int64_t> id = json::optInt(body, "vehicle_id");
        if (!id) {
            const QString tacho = json::stringOr(body, "tachograph_name");
            for (const Json &v : m_vehicles)
                if (!tacho.isEmpty() && json::stringOr(v, "tachograph_name") == tacho)
                    id = json::requireInt(v, "id");
            if (!id)
                return Reply::json(Json{{"message", "Няма превозно средство с този тахограф в гаража."}}, 422);
        }
        // The last check before anything changes: a refused boarding leaves the current vehicle,
        // trailer and couplings as they were.
        if (!id || vehicle(*id).is_null())
            return Reply::json(notFound(), 422);
        m_boardedVehicle = id;
        // Boarding takes the vehicle over from its other driver, so vehicle() stops reporting a
        // current_assignment for it.
        m_otherDriver.remove(*id);
        // A trailer_id found in the body decides: an integer couples that trailer, any other value
        // uncouples. Without the key the existing coupling stays and its trailer is boarded too.
        if (const Json *t = json::member(body, "trailer_id")) {
            m_boardedTrailer = t->is_number_integer() ? std::optional(t->get<std::int64_t>()) : std::nullopt;
            couple(*id, m_boardedTrailer);
        } else {
            m_boardedTrailer = m_coupled.contains(*id) ? std::optional(m_coupled.value(*id)) : std::nullopt;
        }
        return Reply::json(Json{{"assignment", assignment()}});
    });
    // Leaving the vehicle keeps its coupling in m_coupled, so boarding it again without a
    // trailer_id brings the same trailer back.
    authed("DELETE", QStringLiteral("/v1/my/vehicle"), [this](const RecordedRequest &) {
        m_boardedVehicle.reset();
        m_boardedTrailer.reset();
        return Reply::json(Json{{"assignment", nullptr}});
    });
    authed("PUT", QStringLiteral("/v1/my/vehicle/trailer"), [this](const RecordedRequest &r) {
        const Json body = r.json().value_or(Json::object());
        const Json *t = json::member(body, "trailer_id");
        // Unlike when boarding, a missing trailer_id means no trailer here. The coupling follows
        // only while a vehicle is boarded.
        m_boardedTrailer = t && t->is_number_integer() ? std::optional(t->get<std::int64_t>()) : std::nullopt;
        if (m_boardedVehicle)
            couple(*m_boardedVehicle, m_boardedTrailer);
        return Reply::json(Json{{"assignment", assignment()}});
    });

    // The garage: create, update the data, couple and remove.
    authed("POST", QStringLiteral("/v1/vehicles"), [this](const RecordedRequest &r) {
        const Json body = r.json().value_or(Json::object());
        const QString plate = json::stringOr(body, "plate").trimmed();
        const QString type = json::stringOr(body, "type");
        // Counted after trimming, so " AB1 " has three characters and is refused.
        if (plate.size() < 4)
            return Reply::json(Json{{"message", "Въведи регистрационния номер."}}, 422);
        for (const Json &v : m_vehicles)
            if (json::stringOr(v, "plate").remove(QLatin1Char(' ')) == plate)
                return Reply::json(Json{{"message", "Този номер вече е в гаража."}}, 422);
        // The id is taken only after the checks, so a refused request uses none up.
        Json record{{"id", m_nextVehicle++}, {"plate", json::str(plate)}, {"type", json::str(type)}};
        if (const auto name = json::optString(body, "tachograph_name"))
            record["tachograph_name"] = json::str(*name);
        // Only the listed keys are copied from the body; any others are dropped.
        for (const char *key : kSpecKeys)
            if (const Json *value = json::member(body, key))
                record[key] = *value;
        m_vehicles.push_back(record);
        return Reply::json(record, 201);
    });
    authed("PUT", QStringLiteral("/v1/vehicles/*"), [this](const RecordedRequest &r) {
        // Without the empty parts, "/v1/vehicles/12/trailer" splits into four, with the id at
        // index 2; an id that is not a number reads as 0.
        const QStringList parts = r.path.split(QLatin1Char('/'), Qt::SkipEmptyParts); // v1 vehicles <id> [trailer]
        const std::int64_t id = parts.size() >= 3 ? parts[2].toLongLong() : 0;
        Json *record = findVehicle(id);
        if (!record)
            return Reply::json(notFound(), 404);
        const Json body = r.json().value_or(Json::object());
        if (parts.size() == 4 && parts[3] == u"trailer") {
            const Json *t = json::member(body, "trailer_id");
            const std::optional<std::int64_t> trailer =
                t && t->is_number_integer() ? std::optional(t->get<std::int64_t>()) : std::nullopt;
            if (trailer && vehicle(*trailer).is_null())
                return Reply::json(notFound(), 422);
            couple(id, trailer);
            // Keeps the boarded trailer in step when the vehicle being coupled is the boarded one;
            // with nothing boarded the comparison is false.
            if (m_boardedVehicle == id)
                m_boardedTrailer = trailer;
            return Reply::json(vehicle(id));
        }
        for (const char *key : kSpecKeys) {
            // A key left out keeps its stored value, and a body that is no object changes nothing.
            // The check also guards body[key], which must not be read for a missing key on a const
            // object.
            if (!body.is_object() || !body.contains(key))
                continue;
            if (body[key].is_null()) // an emptied optional figure
                record->erase(key);
            else
                (*record)[key] = body[key];
        }
        return Reply::json(vehicle(id));
    });
    authed("DELETE", QStringLiteral("/v1/vehicles/*"), [this](const RecordedRequest &r) {
        const std::int64_t id = r.path.section(QLatin1Char('/'), -1).toLongLong();
        if (!findVehicle(id))
            return Reply::json(notFound(), 404);
        for (auto it = m_vehicles.begin(); it != m_vehicles.end(); ++it)
            if ((*it)["id"] == id) {
                // Erasing invalidates the iterator, so the loop has to stop here.
                m_vehicles.erase(it);
                break;
            }
        // The id may be either side of a coupling: the key when a vehicle goes, the value when a
        // trailer does. Both are cleared so that no coupling points to a removed record.
        m_coupled.remove(id);
        for (auto it = m_coupled.begin(); it != m_coupled.end();)
            it = it.value() == id ? m_coupled.erase(it) : std::next(it);
        if (m_boardedVehicle == id) {
            m_boardedVehicle.reset();
            m_boardedTrailer.reset();
        }
        if (m_boardedTrailer == id)
            m_boardedTrailer.reset();
        return Reply::empty(204);
    });
}

// Keeps couplings one to one. The trailer is first taken from whichever vehicle has it, then
// inserted, replacing the vehicle's previous one: couple(12, 21) moves trailer 21 from the truck
// to the van. Inserting first would let the loop erase the new entry. Without a trailer the
// vehicle is uncoupled.
void DemoCompany::couple(std::int64_t vehicleId, std::optional<std::int64_t> trailerId)
{
    for (auto it = m_coupled.begin(); it != m_coupled.end();)
        it = trailerId && it.value() == *trailerId ? m_coupled.erase(it) : std::next(it);
    if (trailerId)
        m_coupled.insert(vehicleId, *trailerId);
    else
        m_coupled.remove(vehicleId);
}

// The pointer leads into m_vehicles, so use it before a record is added or removed.
Json *DemoCompany::findVehicle(std::int64_t id)
{
    for (Json &v : m_vehicles)
        if (v["id"] == id)
            return &v;
    return nullptr;
}

// Returns a null Json for an unknown id, which callers test with is_null().
Json DemoCompany::vehicle(std::int64_t id) const
{
    for (const Json &v : m_vehicles) {
        if (v["id"] != id)
            continue;
        Json out = v;
        if (m_coupled.contains(id)) {
            // The partner is given as a short summary rather than through vehicle(), which would
            // call itself back and forth between the two.
            for (const Json &t : m_vehicles)
                if (t["id"] == m_coupled.value(id))
                    out["coupled_trailer"] = Json{{"id", t["id"]}, {"plate", t["plate"]}, {"type", t["type"]}};
        }
        // The same coupling seen from the trailer: m_coupled is keyed by the pulling vehicle, so
        // the trailer's side needs a search by value.
        for (auto it = m_coupled.begin(); it != m_coupled.end(); ++it)
            if (it.value() == id)
                for (const Json &m : m_vehicles)
                    if (m["id"] == it.key())
                        out["coupled_to"] = Json{{"id", m["id"]}, {"plate", m["plate"]}};
        if (m_otherDriver.contains(id))
            out["current_assignment"] = Json{{"driver", {{"name", json::str(m_otherDriver.value(id))}}}};
        return out;
    }
    return Json();
}

Json DemoCompany::fleet() const
{
    Json out = Json::array();
    for (const Json &v : m_vehicles)
        out.push_back(vehicle(json::requireInt(v, "id")));
    return out;
}

// Null when nothing is boarded; otherwise "trailer" is always present, and null without one.
Json DemoCompany::assignment() const
{
    if (!m_boardedVehicle)
        return Json();
    Json a{{"vehicle", vehicle(*m_boardedVehicle)}};
    a["trailer"] = m_boardedTrailer ? vehicle(*m_boardedTrailer) : Json();
    return a;
}

} // namespace corvane::demo
