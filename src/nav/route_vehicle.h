#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace corvane::nav {

// The note shown when the server had to assume parts of the truck's profile for a route.
class RouteVehicle {
public:
    // The note for the route reply's "vehicle" profile, or none unless it is a truck profile with
    // assumed fields. `isIndividual`: the driver keeps their own garage (else the office does).
    static std::optional<QString> note(const Json &reply, bool isIndividual);
};

} // namespace corvane::nav
