#pragma once

#include "core/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvane {

// A vehicle or trailer as the server lists it.
struct VehicleRef {
    std::int64_t id = 0;
    QString plate;
    QString type; // "tractor", "truck", "van", "car", "semitrailer" or "trailer"
    std::optional<QString> tachographName;
    std::optional<QString> driverName;
    std::optional<std::int64_t> maxWeightKg;
    std::optional<std::int64_t> axles;
    std::optional<std::int64_t> heightCm;
    std::optional<std::int64_t> widthCm;
    std::optional<std::int64_t> lengthCm;
    std::optional<QString> emissionClass;
    // True: maxWeightKg already covers the whole combination with the trailer.
    std::optional<bool> specsCombined;
    std::optional<std::int64_t> coupledTrailerId;
    std::optional<QString> coupledTrailerPlate;
    std::optional<QString> coupledTrailerType;
    std::optional<QString> coupledToPlate;

    // Raises json::JsonError when "id", "plate" or "type" is missing or of another type.
    static VehicleRef fromJson(const Json &object);

    // A car, or a van of at most 3500 kg (or of unknown weight).
    bool isLight() const;
    bool towed() const;
    // Light, or every measure routing needs is known.
    bool specsOk() const;

    friend bool operator==(const VehicleRef &, const VehicleRef &) = default;
};

// The driver's boarding: a vehicle and perhaps a coupled trailer.
struct Assignment {
    VehicleRef vehicle;
    std::optional<VehicleRef> trailer;

    static Assignment fromJson(const Json &object);

    // "CA1234AB" or "CA1234AB + CA5678XX".
    QString label() const;

    friend bool operator==(const Assignment &, const Assignment &) = default;
};

} // namespace corvane
