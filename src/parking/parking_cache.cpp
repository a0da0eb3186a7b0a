#include "parking/parking_cache.h"

namespace corvane::parking {

ParkingCache &ParkingCache::instance()
{
    static ParkingCache cache;
    return cache;
}

void ParkingCache::put(const ParkingInfo &info)
{
    auto it = m_byStop.find(info.id);
    if (it != m_byStop.end()) {
        *it = info;
        return;
    }
    m_byStop.insert(info.id, info);
    m_order.push_back(info.id);
    while (int(m_order.size()) > capacity) {
        m_byStop.remove(m_order.front());
        m_order.pop_front();
    }
}

std::optional<ParkingInfo> ParkingCache::get(const QString &stopId) const
{
    auto it = m_byStop.constFind(stopId);
    if (it == m_byStop.constEnd())
        return std::nullopt;
    return *it;
}

void ParkingCache::raise()
{
    ++m_count;
    notifyChanged();
}

void ParkingCache::reset()
{
    m_byStop.clear();
    m_order.clear();
    fetcher = nullptr;
}

void ParkingInfo::remember(const Json &stops)
{
    if (!stops.is_array())
        return;
    // Read every stop first, so a malformed one leaves the cache as it was.
    std::vector<ParkingInfo> read;
    for (const Json &s : stops) {
        if (json::member(s, "id"))
            read.push_back(fromJson(s));
    }
    auto &cache = ParkingCache::instance();
    for (const auto &info : read)
        cache.put(info);
}

std::optional<ParkingInfo> ParkingInfo::forStop(const QString &stopId) { return ParkingCache::instance().get(stopId); }

void ParkingInfo::update(const ParkingInfo &info)
{
    auto &cache = ParkingCache::instance();
    cache.put(info);
    cache.raise();
}

ParkingCache &ParkingInfo::changes() { return ParkingCache::instance(); }

void ParkingInfo::setOccupancyFetcher(OccupancyFetcher fetcher)
{
    ParkingCache::instance().fetcher = std::move(fetcher);
}

const OccupancyFetcher &ParkingInfo::occupancyFetcher() { return ParkingCache::instance().fetcher; }

} // namespace corvane::parking
