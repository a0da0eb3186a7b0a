#pragma once

#include "core/clock.h"
#include "map/tile_provider.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>



namespace corvane::nav {

// Counts the raster tiles fetched over the network (base map and traffic) and reports them to the
// server in batches: every 300 s and whenever the app leaves the foreground. Counting is done on
// the answers of the two providers it owns, so a tile taken from a cache never counts and a tile
// whose request is retried counts once, for the attempt that answered 200. Counts live in memory
// and come back after a failed report. Event-loop thread only.
class TileUsage : public QObject {
    Q_OBJECT
public:
    // Sends two counts; a failure is an exception.
    using Report = std::function<QCoro::Task<void>(std::int64_t tiles, std::int64_t trafficTiles)>;

    static constexpr std::int64_t kMaxBatch = 200000;
    static constexpr Millis kPeriod{300000};
    static constexpr int kRetries = 3;

    explicit TileUsage(QObject *parent = nullptr);
    ~TileUsage() override;

    // The process-wide counter: the one start-up set, else one made on first use.
    static TileUsage &instance();
    static void setInstance(TileUsage *usage);

    std::int64_t tiles() const { return m_tiles; }
    std::int64_t trafficTiles() const { return m_trafficTiles; }
    bool sending() const { return m_sending; }

    // The providers through which every counted tile is loaded.
    map::NetworkTileProvider *baseProvider() const { return m_base; }
    map::NetworkTileProvider *trafficProvider() const { return m_traffic; }

    // Keeps `report` and starts the periodic flush unless it runs already.
    void startWith(Report report);
    // Sends what was counted (at most kMaxBatch of each); nothing while a report is under way,
    // without a report or with nothing counted. Never throws: a failed report puts the batch back.
    QCoro::Task<void> flush();

signals:
    void changed();

private:
    std::int64_t m_tiles = 0;
    std::int64_t m_trafficTiles = 0;
    bool m_sending = false;
    Report m_report;
    Timer *m_timer = nullptr;
    map::NetworkTileProvider *m_base;
    map::NetworkTileProvider *m_traffic;
};

} // namespace corvane::nav
