/*
 * Keeps a limited number of parkings by stop id and refreshes their occupancy in batches. Wishes
 * gather in want(), a short timer turns them into one request in askNow(), and the answer is
 * written into the cached records, after which listeners are notified once. The wish list works
 * with parking ids and the cache with stop ids, so an answer is matched through the parking id of
 * each record. The static ParkingInfo functions act on the single shared instance.
 */
#include "parking/parking_cache.h"

#include "parking/log.h"

namespace corvane::parking {

ParkingCache &ParkingCache::instance()
{
    static ParkingCache cache;
    return cache;
}

void ParkingCache::put(const ParkingInfo &info)
{
    auto it = m_byStop.find(info.id);
    // A known stop is replaced where it is and keeps its place in m_order, so eviction goes by
    // first arrival, not by last use, and no id is listed twice.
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

// A request already under way is not cancelled; its answer reaches only stops that are in the
// cache when it arrives.
void ParkingCache::reset()
{
    m_byStop.clear();
    m_order.clear();
    fetcher = nullptr;
    m_wantOrder.clear();
    m_wanted.clear();
    m_asked.clear();
    m_count = 0;
    delete m_timer.data();
}

void ParkingCache::want(const QString &stopId, std::chrono::seconds maxAge)
{
    const auto info = get(stopId);
    if (!info || !info->parkingId || !info->official() || !fetcher)
        return;
    const std::int64_t id = *info->parkingId;
    // Age counts from the last request, not the last answer: a parking asked about 40 s ago is
    // skipped with a maxAge of 60 s and queued again with 30 s.
    if (auto asked = m_asked.find(id);
        asked != m_asked.end() && Clock::instance().now() - asked->second < maxAge)
        return;
    if (m_wanted.insert(id).second)
        m_wantOrder.push_back(id);
    // A running timer is not restarted, so further wishes join its batch without delaying it.
    if (!m_timer)
        startTimer();
}

void ParkingCache::startTimer()
{
    m_timer = Clock::instance().singleShot(debounce, this, [this] {
        // Must be cleared first: askNow() deletes whatever m_timer points to, which would be the
        // timer whose callback is running.
        m_timer.clear();
        askNow(); // catches its own failures
    });
}

QCoro::Task<void> ParkingCache::askNow()
{
    delete m_timer.data();
    std::vector<std::int64_t> batch;
    while (!m_wantOrder.empty() && int(batch.size()) < batchSize) {
        batch.push_back(m_wantOrder.front());
        m_wanted.erase(m_wantOrder.front());
        m_wantOrder.pop_front();
    }
    if (fetcher && !batch.empty()) {
        // Recorded before the request, so a failed one is not repeated before maxAge.
        const auto now = Clock::instance().now();
        for (auto id : batch)
            m_asked[id] = now;
        try {
            auto request = fetcher(batch);
            const OccupancyMap answer = co_await std::move(request);
            bool replaced = false;
            const auto stops = m_order; // the cache may change while this runs
            for (const QString &stop : stops) {
                // A stop evicted during the request is passed over; one whose parking is missing
                // from the answer keeps its old occupancy.
                auto it = m_byStop.find(stop);
                if (it == m_byStop.end() || !it->parkingId)
                    continue;
                const auto found = answer.find(*it->parkingId);
                if (found == answer.end())
                    continue;
                ParkingInfo copy = *it;
                copy.occupancy = found->second;
                *it = std::move(copy);
                replaced = true;
            }
            if (replaced)
                raise();
        } catch (const std::exception &e) {
            qCInfo(lcParking) << "occupancy not loaded:" << e.what();
        }
    }
    // Ids beyond one batch wait for another round. want() may have started a timer during the
    // request, and then that one serves them.
    if (!m_wantOrder.empty() && !m_timer)
        startTimer();
}

void ParkingInfo::remember(const Json &stops)
{
    if (!stops.is_array())
        return;
    // A malformed stop is left out; the others of the answer are still kept.
    std::vector<ParkingInfo> read;
    for (const Json &s : stops) {
        if (!json::member(s, "id"))
            continue;
        try {
            read.push_back(fromJson(s));
        } catch (const json::JsonError &e) {
            qCWarning(lcParking) << "stop skipped:" << e.what();
        }
    }
    // Listeners are not notified here, unlike in update().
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

// Wishes made while no fetcher is set are dropped, not queued, so this has to come before the
// first wantOccupancy() that should count.
void ParkingInfo::setOccupancyFetcher(OccupancyFetcher fetcher)
{
    ParkingCache::instance().fetcher = std::move(fetcher);
}

const OccupancyFetcher &ParkingInfo::occupancyFetcher() { return ParkingCache::instance().fetcher; }

void ParkingInfo::wantOccupancy(const QString &stopId, std::chrono::seconds maxAge)
{
    ParkingCache::instance().want(stopId, maxAge);
}

// Sends one batch without waiting for the timer; what is left over follows by timer.
QCoro::Task<void> ParkingInfo::askOccupancyNow() { return ParkingCache::instance().askNow(); }

} // namespace corvane::parking
