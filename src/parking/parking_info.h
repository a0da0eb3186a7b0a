#pragma once

#include "core/json.h"
#include "parking/amenity.h"
#include "parking/parking_occupancy.h"
#include "parking/parking_price.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace corvane::parking {

class ParkingCache;

// Answer of an occupancy request: parking id to its occupancy, or none to clear it.
using OccupancyMap = std::map<std::int64_t, std::optional<ParkingOccupancy>>;
using OccupancyFetcher = std::function<QCoro::Task<OccupancyMap>(std::vector<std::int64_t>)>;

// The facts of one parking place as the server sends them with a road stop. Never edited:
// a change produces a new record that replaces the old one in the cache.
struct ParkingInfo {
    QString id; // the stop id
    std::optional<std::int64_t> parkingId;
    QString name;
    QString kind = QStringLiteral("truck_parking");
    QString source = QStringLiteral("osm");
    std::optional<double> lat;
    std::optional<double> lng;
    Amenities amenities;
    std::optional<bool> fee;
    std::optional<ParkingPrice> price;
    std::optional<QString> charge;
    std::optional<std::int64_t> capacity;
    std::optional<QString> openingHours;
    bool pending = false;
    bool unconfirmed = false;
    bool reported = false;
    std::optional<std::int64_t> distanceM;
    std::optional<QString> road;
    std::optional<QString> direction;
    std::optional<ParkingOccupancy> occupancy;
    QStringList dataBy;

    // Raises json::JsonError when a member has another JSON type than the record allows.
    static ParkingInfo fromJson(const Json &object);

    bool official() const { return !dataBy.isEmpty(); }
    bool hasDetails() const { return !amenities.empty() || fee || capacity || openingHours; }
    std::optional<QString> roadText() const;
    // The occupancy while it is fresh.
    std::optional<ParkingOccupancy> occupancyNow() const;

    // The process-wide cache of the stops seen along routes, keyed by stop id.
    // Stores every stop of a stops-along answer that has an id; a malformed stop is logged and left out.
    static void remember(const Json &stops);
    static std::optional<ParkingInfo> forStop(const QString &stopId);
    // Replaces the cached record of info.id and raises changes.
    static void update(const ParkingInfo &info);
    static ParkingCache &changes();
    static void setOccupancyFetcher(OccupancyFetcher fetcher);
    static const OccupancyFetcher &occupancyFetcher();
    // Asks for the occupancy of an official parking soon (debounced, in batches of at most 60),
    // unless it was asked less than maxAge ago. Returns at once.
    static void wantOccupancy(const QString &stopId, std::chrono::seconds maxAge = std::chrono::seconds(300));
    // Handles one batch now; normally run by the debounce timer.
    static QCoro::Task<void> askOccupancyNow();

    friend bool operator==(const ParkingInfo &, const ParkingInfo &) = default;
};

} // namespace corvane::parking
