/*
 * Turns an accepted position into the JSON object of an upload, with its time written in UTC down
 * to the microsecond where needed.
 */
#include "location/fix.h"

#include "core/iso_time.h"

namespace corvane {

QString fixSourceName(FixSource source)
{
    switch (source) {
    case FixSource::Phone:
        return QStringLiteral("phone");
    case FixSource::Tacho:
        return QStringLiteral("tacho");
    }
    return {};
}

QString writeUtcMicros(TimePoint t)
{
    // Whole milliseconds first (rounded down, also before 1970), then the microseconds left over.
    const auto ms = std::chrono::floor<Millis>(t);
    // Not negative, thanks to the floor: 250 µs before 1970 splits into -1 ms and 750 µs.
    const auto us = (t - ms).count();
    QString s = iso::writeUtc(TimePoint(ms));
    // Goes in before the closing "Z", padded to three digits: 5 becomes 005.
    if (us != 0)
        s.insert(s.size() - 1, QStringLiteral("%1").arg(us, 3, 10, QLatin1Char('0')));
    return s;
}

Json Fix::toJson() const
{
    const auto orNull = [](const std::optional<double> &v) { return v ? Json(*v) : Json(nullptr); };
    Json j = Json::object();
    j["lat"] = lat;
    j["lng"] = lng;
    j["speed_kmh"] = orNull(speedKmh);
    j["heading"] = orNull(heading);
    j["accuracy_m"] = orNull(accuracyM);
    j["source"] = json::str(fixSourceName(source));
    j["recorded_at"] = json::str(writeUtcMicros(recordedAt));
    return j;
}

} // namespace corvane
