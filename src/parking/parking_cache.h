#pragma once

#include "core/observable.h"
#include "parking/parking_info.h"

#include "core/clock.h"

#include <QHash>
#include <QPointer>

#include <chrono>
#include <deque>
#include <map>
#include <set>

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

    static constexpr Millis debounce{600};
    static constexpr int batchSize = 60;

    // Asks for the occupancy of the stop's parking soon, unless it was asked less than maxAge ago.
    void want(const QString &stopId, std::chrono::seconds maxAge);
    // Asks the next batch of wanted parkings and stores the answers; failures are swallowed.
    QCoro::Task<void> askNow();
    int waiting() const { return int(m_wantOrder.size()); }

    // Empties the cache, the wants, the counter and the fetcher (tests).
    void reset();

private:
    void startTimer();

    std::deque<std::int64_t> m_wantOrder;
    std::set<std::int64_t> m_wanted;
    std::map<std::int64_t, TimePoint> m_asked;
    QPointer<Timer> m_timer;

    QHash<QString, ParkingInfo> m_byStop;
    std::deque<QString> m_order;
    int m_count = 0;
};

} // namespace corvane::parking
