#pragma once

#include "core/clock.h"
#include "map/tile_cache.h"
#include "map/tile_math.h"
#include "map/vector_provider.h"
#include "map/vector_tile_builder.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <set>

namespace corvane::map {

// The tiles of one vector layer: asks the provider for the tiles the view wants, decodes and
// builds them on worker threads, keeps the bytes so that a new style zoom or theme builds again
// without asking again, and announces each tile built. Stale builds (an older theme or zoom) are
// dropped when they come back. Event-loop thread only.
class VectorTileStore : public QObject {
    Q_OBJECT
public:
    explicit VectorTileStore(QObject *parent = nullptr);
    ~VectorTileStore() override;

    void setProvider(VectorTileProvider *provider);
    void setTheme(std::shared_ptr<const Theme> theme);
    // Keeps the tiles the provider names a cache key for (tiles from server files) on disk.
    void setDiskCache(std::shared_ptr<DiskTileCache> cache) { m_disk = std::move(cache); }
    const std::shared_ptr<const Theme> &theme() const { return m_theme; }

    // The tiles wanted now (wrapped ids), most wanted first, for `styleZoom`.
    void want(const std::vector<TileId> &tiles, double styleZoom);
    // The tile as last built (possibly for another style zoom), or null.
    std::shared_ptr<const BuiltVectorTile> tile(const TileId &tile) const;
    int loading() const { return int(m_loading.size()); }
    int building() const { return m_building; }
    // Puts the bytes of a tile straight in (tests, benchmarks).
    void insertBytes(const TileId &tile, QByteArray bytes);

    // Forgets the tiles that failed, so that they are asked for again (new data behind the provider).
    void retryFailed() { m_failed.clear(); }
    int failedCount() const { return int(m_failed.size()); }
    VectorTileProvider *provider() const { return m_provider; }
    // How long a tile that failed (none there, or a read error) is left alone.
    static constexpr Millis kRetryAfter{30000};
    static constexpr size_t kMaxBytesTiles = 256;
    static constexpr size_t kMaxBuiltTiles = 160;

signals:
    void tileReady();

private:
    QCoro::Task<void> fetch(TileId tile, quint64 generation);
    void build(const TileId &tile, double styleZoom);
    void trim();

    QPointer<VectorTileProvider> m_provider;
    std::shared_ptr<const Theme> m_theme;
    std::shared_ptr<DiskTileCache> m_disk;
    quint64 m_generation = 0;    // bumped by a new provider
    quint64 m_themeGeneration = 0;
    std::map<TileId, std::shared_ptr<const QByteArray>> m_bytes;
    std::map<TileId, std::shared_ptr<const BuiltVectorTile>> m_built;
    std::set<TileId> m_loading;
    std::map<TileId, double> m_buildingFor; // the style zoom being built
    std::map<TileId, TimePoint> m_failed; // when each failed; asked again after a pause
    std::vector<TileId> m_order; // last wanted
    int m_building = 0;
};

} // namespace corvane::map
