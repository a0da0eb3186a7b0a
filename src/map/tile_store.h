#pragma once

#include "map/tile_cache.h"
#include "map/tile_image.h"
#include "map/tile_provider.h"

#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSet>

#include "core/clock.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace corvane::map {

// How one raster layer gets its tiles.
struct TileSourceConfig {
    QString urlTemplate;   // {z}, {x}, {y}
    QByteArray userAgent;
    ImageFilter filter;    // applied once per tile, off the event loop
    QString filterKey;     // names the filter; images are cached per template and filter
    // Null: the store's own network provider. A provider given and deleted later leaves the
    // layer without tiles until the next configuration (its loads under way are dropped).
    QPointer<TileProvider> provider;
    std::shared_ptr<DiskTileCache> diskCache;   // may be null
};

// The tiles of one raster layer: loads what the view wants (memory cache, then disk cache, then
// the provider), decodes off the event loop and announces each tile that is ready. A change of
// source drops every answer still under way. Event-loop thread only.
class TileStore : public QObject {
    Q_OBJECT
public:
    explicit TileStore(QObject *parent = nullptr);
    ~TileStore() override;

    void setConfig(TileSourceConfig config);
    const TileSourceConfig &config() const { return m_config; }

    // The tiles the view wants now, most wanted first (wrapped ids). Tiles not yet loading are
    // queued in that order; tiles queued before and no longer wanted are dropped from the queue.
    void want(const std::vector<TileId> &tiles);
    // The image of a tile when it is in memory.
    const QImage *image(const TileId &tile);
    bool hasImage(const TileId &tile) const;

    void setMemoryLimit(qint64 bytes) { m_memory.setLimit(bytes); }
    void setMaxConcurrent(int n) { m_maxConcurrent = std::max(1, n); }
    int loading() const { return int(m_loading.size()); }
    // How long a tile that failed is left alone before it is asked for again.
    static constexpr Millis kRetryAfter{30000};
    // Puts an image straight into memory (tests, benchmarks, pre-rendered tiles).
    void insert(const TileId &tile, const QImage &image);
    // The key of a tile's bytes in a disk cache (wrapped id): one file per template and tile, for
    // every reader of that cache.
    static QString cacheKey(const QString &urlTemplate, const TileId &tile);

signals:
    void tileReady(const corvane::map::TileId &tile);
    // Every tile has been loaded or given up on.
    void idle();

private:
    QString key(const TileId &t) const;
    QString memoryKey(const TileId &t) const;
    void pump();
    QCoro::Task<void> fetch(TileId tile, quint64 generation);
    // Null when the provider given has been deleted.
    TileProvider *provider();
    void dropLoads();

    TileSourceConfig m_config;
    quint64 m_generation = 0;
    MemoryTileCache m_memory;
    std::deque<TileId> m_queue;
    QSet<QString> m_loading;
    QHash<QString, TimePoint> m_failed; // when each failed; asked again after a pause
    // A screen's worth at once: the transport keeps to six connections per tile server, and over
    // HTTP/2 one carries them all.
    int m_maxConcurrent = 24;
    NetworkTileProvider *m_ownProvider = nullptr;
    bool m_providerGiven = false;
    QMetaObject::Connection m_providerGone;
};

} // namespace corvane::map
