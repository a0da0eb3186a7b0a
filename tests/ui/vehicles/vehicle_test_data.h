#pragma once

#include "core/json.h"

namespace corvane::test {

inline Json vehicleRecord(std::int64_t id, const char *plate, const char *type = "truck")
{
    return Json{{"id", id}, {"plate", plate}, {"type", type}};
}

// A garage: a truck with its data and a coupled trailer, a van of 3 t, and the trailer.
inline Json garageRecords()
{
    Json truck = vehicleRecord(1, "CA1234AB");
    truck.update(Json{{"max_weight_kg", 18000}, {"axles", 2}, {"height_cm", 400}, {"width_cm", 255},
                      {"length_cm", 600}, {"emission_class", "euro6"}});
    truck["coupled_trailer"] = Json{{"id", 9}, {"plate", "CB5678XX"}, {"type", "trailer"}};
    Json van = vehicleRecord(2, "CA5555BB", "van");
    van.update(Json{{"max_weight_kg", 3000}, {"emission_class", "euro5"}});
    Json trailer = vehicleRecord(9, "CB5678XX", "trailer");
    trailer["coupled_to"] = Json{{"plate", "CA1234AB"}};
    return Json{{"data", Json::array({truck, van, trailer})}};
}

// The vehicles a driver may board: a tractor, a truck another driver has, and a semitrailer.
inline Json pickerRecords()
{
    Json other = vehicleRecord(2, "CA2222BB");
    other["current_assignment"] = Json{{"driver", {{"name", "Петър"}}}};
    other["tachograph_name"] = "DTCO 2";
    return Json::array({vehicleRecord(1, "CA1234AB", "tractor"), other, vehicleRecord(9, "CB5678XX", "semitrailer")});
}

} // namespace corvane::test
