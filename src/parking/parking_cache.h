#pragma once

#include "core/observable.h"
#include "parking/parking_info.h"

#include <QHash>

#include <deque>

namespace corvane::parking {

// Process-wide store of the parking facts of the road stops seen along routes, at most
// `capacity` stops; the stop added first leaves first. Its change signal tells screens
// that cached records were replaced. Event-loop thread only.
class ParkingCache : public Observable {
    Q_OBJECT
public:
    static constexpr int capacity = 3000;

    static ParkingCache &instance();

    // Stores under its stop id; a known stop keeps its place in the eviction order.
    void put(const ParkingInfo &info);
    std::optional<ParkingInfo> get(const QString &stopId) const;
    int size() const { return int(m_order.size()); }
    // How often cached records were replaced by an update or an occupancy answer.
    int count() const { return m_count; }
    void raise();

    OccupancyFetcher fetcher;

    // Empties the cache and forgets the fetcher (tests).
    void reset();

private:
    QHash<QString, ParkingInfo> m_byStop;
    std::deque<QString> m_order;
    int m_count = 0;
};

} // namespace corvane::parking
