/*
 * Reads a price from JSON, giving none without a numeric amount; a missing currency or period
 * keeps the defaults EUR and night.
 */
#include "parking/parking_price.h"

namespace corvane::parking {

std::optional<ParkingPrice> ParkingPrice::fromJson(const Json &value)
{
    const auto amount = json::optNumber(value, "amount");
    if (!amount)
        return std::nullopt;
    ParkingPrice p;
    p.amount = *amount;
    p.currency = json::stringOr(value, "currency", p.currency);
    p.per = json::stringOr(value, "per", p.per);
    return p;
}

} // namespace corvane::parking
