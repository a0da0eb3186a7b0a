#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvane::parking {

// The crowd's latest observation of how full a parking is.
struct ParkingOccupancy {
    QString status;                   // "free", "almost_full" or "full"
    std::optional<std::int64_t> free; // free places, when counted
    QDateTime at;                     // when it was observed, in UTC

    // An occupancy only when "status" is one of the three words and "at" reads as a time.
    static std::optional<ParkingOccupancy> fromJson(const Json &value);

    // Observed less than 45 minutes before `nowUtc`.
    bool fresh(const QDateTime &nowUtc) const;
    bool fresh() const;

    friend bool operator==(const ParkingOccupancy &, const ParkingOccupancy &) = default;
};

} // namespace corvane::parking
