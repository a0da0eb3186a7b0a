#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace corvane::parking {

// What a paid parking costs.
struct ParkingPrice {
    double amount = 0;
    QString currency = QStringLiteral("EUR");
    QString per = QStringLiteral("night"); // "night", "day", "hour" or "visit"

    // A price only from an object whose "amount" is a number.
    static std::optional<ParkingPrice> fromJson(const Json &value);

    friend bool operator==(const ParkingPrice &, const ParkingPrice &) = default;
};

} // namespace corvane::parking
