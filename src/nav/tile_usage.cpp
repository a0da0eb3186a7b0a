/*
 * Counts answered tile requests and hands the counts over in batches. The two providers' signals
 * raise the counters on the event loop, and a timer started by startWith() calls flush(), which
 * takes a batch out, awaits the report and puts the batch back on failure. m_sending keeps two
 * reports from overlapping.
 */
#include "nav/tile_usage.h"

#include "core/clock.h"
#include "nav/log.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace corvane::nav {

TileUsage::TileUsage(QObject *parent)
    : QObject(parent)
    , m_base(new map::NetworkTileProvider(kRetries, this))
    , m_traffic(new map::NetworkTileProvider(kRetries, this))
{
    connect(m_base, &map::NetworkTileProvider::responded, this, [this](int status) {
        if (status == 200) {
            ++m_tiles;
            emit changed();
        }
    });
    connect(m_traffic, &map::NetworkTileProvider::responded, this, [this](int status) {
        if (status == 200) {
            ++m_trafficTiles;
            emit changed();
        }
    });
}

TileUsage::~TileUsage() = default;

namespace {
TileUsage *g_usage = nullptr;
}

void TileUsage::setInstance(TileUsage *usage) { g_usage = usage; }

TileUsage &TileUsage::instance()
{
    if (g_usage)
        return *g_usage;
    // Made without a parent and never deleted, so it stays valid during static destruction.
    static TileUsage *usage = new TileUsage();
    return *usage;
}

void TileUsage::startWith(Report report)
{
    m_report = std::move(report);
    // A later call replaces the report but keeps the running timer, so there is no second periodic
    // flush.
    if (m_timer)
        return;
    m_timer = Clock::instance().every(kPeriod, this, [this] { flush(); });
}

QCoro::Task<void> TileUsage::flush()
{
    if (m_sending || !m_report || (m_tiles == 0 && m_trafficTiles == 0))
        co_return;
    const std::int64_t tiles = std::min(m_tiles, kMaxBatch);
    const std::int64_t traffic = std::min(m_trafficTiles, kMaxBatch);
    // The batch is taken out before the wait, so tiles counted meanwhile stay apart from it. With
    // 250000 counted, 200000 go out and 50000 remain.
    m_tiles -= tiles;
    m_trafficTiles -= traffic;
    m_sending = true;
    emit changed();
    // The object may be destroyed while the report is awaited; no member may be touched afterwards
    // until this is checked.
    QPointer<TileUsage> self(this);
    bool sent = false;
    try {
        co_await m_report(tiles, traffic);
        sent = true;
    } catch (const std::exception &e) {
        qCInfo(lcNav) << "map usage not reported:" << e.what();
    } catch (...) {
        qCInfo(lcNav) << "map usage not reported";
    }
    if (!self)
        co_return;
    if (!sent) {
        // Added, not assigned, because the counters may have grown during the wait.
        m_tiles += tiles;
        m_trafficTiles += traffic;
    }
    m_sending = false;
    emit changed();
}

} // namespace corvane::nav
