#pragma once

#include "core/clock.h"
#include "core/json.h"

#include <QString>

#include <optional>

namespace corvane {

// Where a position came from: the computer's own geolocation or the tachograph's GNSS.
enum class FixSource { Phone, Tacho };

// "phone" or "tacho", the words the uploads carry.
QString fixSourceName(FixSource source);

// One accepted position. Made by the position service, never changed afterwards.
struct Fix {
    double lat = 0; // degrees
    double lng = 0; // degrees
    std::optional<double> speedKmh;
    std::optional<double> heading; // degrees
    std::optional<double> accuracyM;
    FixSource source = FixSource::Phone;
    TimePoint recordedAt; // when the service built the fix, not the source's own time stamp

    // The position upload's object: "lat", "lng", "speed_kmh", "heading", "accuracy_m", "source",
    // "recorded_at" (UTC, milliseconds and "Z"; microseconds follow when not zero). Absent values are null.
    Json toJson() const;

    bool operator==(const Fix &) const = default;
};

// "2025-03-12T08:30:00.000Z", or "2025-03-12T08:30:00.000250Z" when the microseconds are not zero.
QString writeUtcMicros(TimePoint t);

} // namespace corvane
