/*
 * Loads vector tiles and builds them for the current theme and zoom, keeping raw bytes and built
 * geometry in separate caches. want() drives both stages: a tile without bytes is fetched, one
 * with bytes is built on the thread pool, and tileReady follows each stage. Bytes arriving do not
 * start a build by themselves; the next want() does. Pool jobs work on copies and post their
 * result to the event loop, where the store's members are changed. Two generation counters, for
 * provider and theme, let late results be recognised and dropped.
 */
#include "map/vector_tile_store.h"

#include "map/map_log.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QThreadPool>

namespace corvane::map {

VectorTileStore::VectorTileStore(QObject *parent)
    : QObject(parent)
{
}

VectorTileStore::~VectorTileStore() = default;

void VectorTileStore::setProvider(VectorTileProvider *provider)
{
    if (m_provider == provider)
        return;
    m_provider = provider;
    // Loads still running carry the old number and end without storing anything. They also leave
    // m_loading alone, so it has to be emptied here or their tiles could not be requested again.
    ++m_generation;
    m_bytes.clear();
    m_built.clear();
    m_loading.clear();
    m_failed.clear();
}

void VectorTileStore::setTheme(std::shared_ptr<const Theme> theme)
{
    if (m_theme == theme)
        return;
    // A theme of the same layers in other colours keeps the geometry.
    bool sameLayers = m_theme && theme && m_theme->layers.size() == theme->layers.size();
    // Ids must match position by position, because buckets and labels refer to their layer by
    // index.
    for (size_t i = 0; sameLayers && i < theme->layers.size(); ++i)
        sameLayers = m_theme->layers[i].id == theme->layers[i].id;
    // and builds the same of them (a fill left out in the ground's colour).
    sameLayers = sameLayers && groundColouredFills(*m_theme) == groundColouredFills(*theme);
    m_theme = std::move(theme);
    if (!sameLayers) {
        // Builds under way for the old theme are dropped when they land. The raw bytes stay, so a
        // new theme needs no new download.
        ++m_themeGeneration;
        m_built.clear();
        m_buildingFor.clear();
    }
}

void VectorTileStore::want(const std::vector<TileId> &tiles, double styleZoom)
{
    // Kept for trim(), which spares these tiles.
    m_order = tiles;
    if (!m_theme)
        return;
    for (const TileId &t : tiles) {
        const auto bytes = m_bytes.find(t);
        if (bytes == m_bytes.end()) {
            if (const auto failed = m_failed.find(t); failed != m_failed.end()) {
                if (Clock::instance().now() - failed->second < kRetryAfter)
                    continue;
                m_failed.erase(failed);
            }
            // At most eight loads run at once. Tiles early in the list get the free places; the
            // others wait for a later call.
            if (!m_loading.contains(t) && m_provider && m_loading.size() < 8) {
                m_loading.insert(t);
                fetch(t, m_generation);
            }
            continue;
        }
        const auto built = m_built.find(t);
        const auto pending = m_buildingFor.find(t);
        const bool current = built != m_built.end() && built->second->styleZoom == styleZoom;
        const bool underWay = pending != m_buildingFor.end() && pending->second == styleZoom;
        // Limits the queue to twice the pool's threads, so a change of zoom does not wait behind a
        // long row of outdated builds.
        if (!current && !underWay && m_building < QThreadPool::globalInstance()->maxThreadCount() * 2)
            build(t, styleZoom);
    }
    trim();
}

// May return geometry of an earlier zoom while the wanted one is being built; `styleZoom` of the
// result tells which. The caller's pointer stays valid after trim() drops the tile.
std::shared_ptr<const BuiltVectorTile> VectorTileStore::tile(const TileId &tile) const
{
    const auto it = m_built.find(tile);
    return it == m_built.end() ? nullptr : it->second;
}

void VectorTileStore::insertBytes(const TileId &tile, QByteArray bytes)
{
    // Puts a new array in place instead of changing the old one, which a running build may still
    // be reading.
    m_bytes[tile] = std::make_shared<const QByteArray>(std::move(bytes));
}

// The tile is taken by value because the coroutine outlives the call. After each wait the store
// may be gone or have another provider, hence the repeated checks before members are touched.
QCoro::Task<void> VectorTileStore::fetch(TileId tile, quint64 generation)
{
    QPointer<VectorTileStore> self(this);
    QPointer<VectorTileProvider> provider = m_provider;
    std::optional<QByteArray> bytes;
    // The disk cache is keyed by where the tile comes from (server and data build) and the tile.
    const QString base = m_disk ? provider->cacheKey(tile.z, tile.x, tile.y) : QString();
    const QString diskKey = base.isEmpty() ? QString() : base + QStringLiteral("|%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y);
    if (!diskKey.isEmpty())
        bytes = co_await readAsync(m_disk, diskKey);
    if (!self || generation != m_generation)
        co_return;
    try {
        if (!bytes) {
            if (!provider)
                throw TileProviderError("no provider", 404);
            bytes = co_await provider->provide(tile.z, tile.x, tile.y);
            // Stored even if the provider has changed meanwhile, since the key was made from the
            // provider that delivered the bytes.
            if (self && !diskKey.isEmpty() && m_disk)
                writeAsync(m_disk, diskKey, *bytes);
        }
    } catch (const TileProviderError &e) {
        // A 404 just means there is no such tile, so it is not logged, but it still counts as
        // failed below.
        if (e.status != 404)
            qCInfo(lcMap) << "vector tile" << tile.z << tile.x << tile.y << e.what();
    } catch (const std::exception &e) {
        qCWarning(lcMap) << "vector tile" << tile.z << tile.x << tile.y << e.what();
    }
    if (!self || generation != m_generation)
        co_return;
    // Freed on success and failure alike; otherwise the tile would go on holding one of the eight
    // places.
    m_loading.erase(tile);
    if (!bytes) {
        m_failed[tile] = Clock::instance().now();
        co_return;
    }
    insertBytes(tile, std::move(*bytes));
    emit tileReady();
}

// Needs a theme and the tile's bytes in m_bytes; want() checks both first.
void VectorTileStore::build(const TileId &tile, double styleZoom)
{
    m_buildingFor[tile] = styleZoom;
    ++m_building;
    auto bytes = m_bytes[tile];
    auto theme = m_theme;
    const quint64 generation = m_themeGeneration;
    QPointer<VectorTileStore> self(this);
    QThreadPool::globalInstance()->start([=]() {
        std::shared_ptr<const BuiltVectorTile> built;
        try {
            // Each pool thread reads its tiles into the same arrays.
            thread_local VectorTile decoded;
            decodeVectorTile(std::string_view(bytes->constData(), size_t(bytes->size())), decoded);
            if (!decoded.refusals.empty()) // one line per tile, however many features were left out
                qCWarning(lcMap).noquote() << "vector tile" << tile.z << tile.x << tile.y
                                           << "refused:" << QString::fromStdString(decoded.refusalText());
            auto b = std::make_shared<BuiltVectorTile>(buildVectorTile(decoded, *theme, tile.z, styleZoom));
            b->bytes = size_t(bytes->size());
            built = std::move(b);
        } catch (const std::exception &e) {
            qCWarning(lcMap) << "vector tile" << tile.z << tile.x << tile.y << e.what();
            built = std::make_shared<BuiltVectorTile>();
        }
        // Back on the event loop; the store may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, tile, styleZoom, generation, built]() {
                if (!self)
                    return;
                // Counted down before the theme check, because builds for a dropped theme took a
                // place as well.
                --self->m_building;
                const auto pending = self->m_buildingFor.find(tile);
                // The entry may already name a newer zoom: when 12.25 lands while 12.5 is pending,
                // the entry stays.
                if (pending != self->m_buildingFor.end() && pending->second == styleZoom)
                    self->m_buildingFor.erase(pending);
                if (generation != self->m_themeGeneration)
                    return;
                auto &slot = self->m_built[tile];
                // A later zoom already built stays.
                if (!slot || slot->styleZoom != styleZoom)
                    slot = built;
                emit self->tileReady();
            },
            Qt::QueuedConnection);
    });
}

// The limits are soft: wanted tiles are never dropped, so a cache can stay above its limit. A tile
// that loses only its geometry is rebuilt from its bytes without a fetch.
void VectorTileStore::trim()
{
    const std::set<TileId> wanted(m_order.begin(), m_order.end());
    const auto cut = [&](auto &cache, size_t limit) {
        for (auto it = cache.begin(); it != cache.end() && cache.size() > limit;) {
            if (!wanted.contains(it->first))
                it = cache.erase(it);
            else
                ++it;
        }
    };
    cut(m_bytes, kMaxBytesTiles);
    cut(m_built, kMaxBuiltTiles);
}

} // namespace corvane::map
