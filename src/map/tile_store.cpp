/*
 * Keeps a raster layer's tiles in memory and loads those that are wanted, a bounded number at a
 * time. want() rebuilds the queue, pump() starts loads while there is room, and each fetch() that
 * ends under the current configuration records its result and pumps again. A generation number
 * ties a load to the configuration it began under. Loads from an earlier generation run on, but
 * leave the store's state alone when they resume.
 */
#include "map/tile_store.h"

#include "map/map_log.h"

#include <QCoroFuture>
#include <QThreadPool>

namespace corvane::map {

TileStore::TileStore(QObject *parent) : QObject(parent) {}

TileStore::~TileStore() = default;

void TileStore::setConfig(TileSourceConfig config)
{
    m_config = std::move(config);
    m_memory.clear();
    m_failed.clear();
    dropLoads();
    // Without this, deleting the previous provider later would drop the loads of the new source.
    disconnect(m_providerGone);
    m_providerGiven = !m_config.provider.isNull();
    if (m_providerGiven) {
        // Its loads under way may never end once it is gone: they would hold their places.
        m_providerGone = connect(m_config.provider, &QObject::destroyed, this, [this] {
            dropLoads();
            emit idle();
        });
    }
}

void TileStore::dropLoads()
{
    // fetch() compares this number after its waits. Clearing m_loading frees the places at once,
    // so new loads may start beside old ones that are still finishing.
    ++m_generation;
    m_queue.clear();
    m_loading.clear();
}

QString TileStore::cacheKey(const QString &urlTemplate, const TileId &t)
{
    return urlTemplate + QLatin1Char('|') + QString::number(t.z) + QLatin1Char('/') + QString::number(t.wrappedX())
        + QLatin1Char('/') + QString::number(t.y);
}

QString TileStore::key(const TileId &t) const { return cacheKey(m_config.urlTemplate, t); }

// Memory holds filtered images and the disk unfiltered bytes, so only this key carries the filter.
// For template T and filter F, tile z 2, x 5, y 1 wraps to x 1 and gives "T|2/1/1|F".
QString TileStore::memoryKey(const TileId &t) const { return key(t) + QLatin1Char('|') + m_config.filterKey; }

const QImage *TileStore::image(const TileId &tile) { return m_memory.find(memoryKey(tile)); }

bool TileStore::hasImage(const TileId &tile) const { return m_memory.contains(memoryKey(tile)); }

void TileStore::insert(const TileId &tile, const QImage &image)
{
    m_memory.insert(memoryKey(tile), image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TileProvider *TileStore::provider()
{
    if (m_config.provider)
        return m_config.provider;
    // Tells a provider that was deleted from one never given; only the latter falls back to the
    // store's own.
    if (m_providerGiven)
        return nullptr;
    if (!m_ownProvider)
        m_ownProvider = new NetworkTileProvider(3, this);
    return m_ownProvider;
}

void TileStore::want(const std::vector<TileId> &tiles)
{
    m_queue.clear();
    for (const TileId &t : tiles) {
        const TileId w = t.wrapped();
        const QString mk = memoryKey(w);
        if (m_memory.contains(mk) || m_loading.contains(mk))
            continue;
        if (const auto failed = m_failed.constFind(mk); failed != m_failed.cend()) {
            // No timer asks again: a failed tile is queued by the first want() that names it 30 s
            // or more after the failure.
            if (Clock::instance().now() - failed.value() < kRetryAfter)
                continue;
            m_failed.erase(failed);
        }
        m_queue.push_back(w);
    }
    pump();
}

void TileStore::pump()
{
    while (!m_queue.empty() && int(m_loading.size()) < m_maxConcurrent) {
        const TileId t = m_queue.front();
        m_queue.pop_front();
        const QString mk = memoryKey(t);
        // Checked again because the queue can hold a tile twice, as when two copies of the world
        // in view wrap to the same id.
        if (m_memory.contains(mk) || m_loading.contains(mk))
            continue;
        // Must come before fetch(), which runs at once up to its first wait and may even finish
        // there; added afterwards, the key would stay and hold a place for good.
        m_loading.insert(mk);
        fetch(t, m_generation); // runs on by itself; its end calls pump() again
    }
}

QCoro::Task<void> TileStore::fetch(TileId tile, quint64 generation)
{
    QPointer<TileStore> self(this);
    // Copied because setConfig() may replace m_config during a wait; the copy also keeps the disk
    // cache alive.
    const TileSourceConfig config = m_config;
    const QString diskKey = key(tile);
    const QString mk = memoryKey(tile);
    QImage image;
    try {
        std::optional<QByteArray> bytes;
        if (config.diskCache) {
            bytes = co_await readAsync(config.diskCache, diskKey);
            if (!self || generation != m_generation)
                co_return;
        }
        if (!bytes) {
            const auto url = tileUrl(config.urlTemplate, tile);
            std::optional<TileData> data;
            TileProvider *source = provider();
            if (url && source) {
                // A named request: brace temporaries inside co_await are destroyed twice by GCC 12.
                TileRequest request{tile, *url, config.userAgent};
                data = co_await source->load(request);
            }
            else if (!url)
                qCWarning(lcMap) << "tile template is not an absolute http(s) URL";
            if (!self || generation != m_generation)
                co_return;
            if (data && !data->image.isNull()) {
                image = co_await filterTileAsync(data->image, config.filter);
            } else if (data) {
                bytes = data->bytes;
                if (config.diskCache && data->cacheable && !bytes->isEmpty())
                    writeAsync(config.diskCache, diskKey, *bytes);
            }
        }
        if (bytes && image.isNull())
            image = co_await decodeTileAsync(*bytes, config.filter);
    } catch (const std::exception &e) {
        // Nobody awaits this task, so exceptions stop here and the tile goes on to be recorded as
        // failed, which frees its place.
        qCWarning(lcMap) << "tile load failed:" << e.what();
    } catch (...) {
        qCWarning(lcMap) << "tile load failed";
    }
    if (!self || generation != m_generation)
        co_return;
    m_loading.remove(mk);
    if (image.isNull()) {
        m_failed.insert(mk, Clock::instance().now());
    } else {
        // Stored before the signal, so that a slot can already get the tile from image().
        m_memory.insert(mk, image);
        emit tileReady(tile);
    }
    pump();
    if (m_loading.isEmpty() && m_queue.empty())
        emit idle();
}

} // namespace corvane::map
