/*
 * Accepts an occupancy observation only when its status, time and numeric members all pass, and
 * judges its age against a given time or the app clock. A rejected value gives none.
 */
#include "parking/parking_occupancy.h"

#include "core/clock.h"
#include "core/iso_time.h"
#include "parking/json_text.h"

namespace corvane::parking {

std::optional<ParkingOccupancy> ParkingOccupancy::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const QString status = json::stringOr(value, "status");
    if (status != u"free" && status != u"almost_full" && status != u"full")
        return std::nullopt;
    // contains() comes first because operator[] on a const JSON object requires the key to exist.
    const auto at = value.contains("at") ? iso::parse(textOf(value["at"]), QTimeZone::utc()) : std::nullopt;
    if (!at)
        return std::nullopt;
    // "free", "vehicles" and "percent" are numbers or null; anything else is not an occupancy.
    for (const char *key : {"free", "vehicles", "percent"}) {
        const Json *m = json::member(value, key);
        if (m && !m->is_number())
            return std::nullopt;
    }
    return ParkingOccupancy{status, json::optNumberAsInt(value, "free"), at->toUTC()};
}

// The limit is 2,700,000 ms: exactly 45 minutes is already stale, while a time ahead of nowUtc
// gives a negative age and counts as fresh.
bool ParkingOccupancy::fresh(const QDateTime &nowUtc) const { return at.msecsTo(nowUtc) < 45LL * 60 * 1000; }

bool ParkingOccupancy::fresh() const { return fresh(Clock::instance().nowUtc()); }

} // namespace corvane::parking
