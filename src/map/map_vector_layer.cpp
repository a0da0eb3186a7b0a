/*
 * Ties a vector tile layer to its tile store: themes, providers and disk caches are handed on to
 * the store, and a change that can alter the picture is followed by touch(), so that the map draws
 * the layer again.
 */
#include "map/map_vector_layer.h"

namespace corvane::map {

MapVectorLayer::MapVectorLayer(QQuickItem *parent)
    : MapLayer(parent)
{
    connect(this, &MapVectorLayer::configChanged, this, &MapLayer::touch);
    connect(this, &QQuickItem::opacityChanged, this, &MapLayer::touch);
    connect(&m_store, &VectorTileStore::tileReady, this, &MapLayer::touch);
}

void MapVectorLayer::setTheme(std::shared_ptr<const Theme> theme)
{
    m_store.setTheme(std::move(theme));
    touch();
}

void MapVectorLayer::setProvider(const QString &source, VectorTileProvider *provider)
{
    m_providers[source] = provider;
    // A cache chosen earlier, even a null one, is kept; the shared one is taken only while none
    // has been set.
    if (!m_diskSet)
        setDiskCache(sharedDiskCache());
    // One vector source is drawn.
    m_store.setProvider(provider);
    touch();
}

void MapVectorLayer::setDiskCache(std::shared_ptr<DiskTileCache> cache)
{
    m_diskSet = true;
    m_store.setDiskCache(std::move(cache));
}

void MapVectorLayer::retryFailed()
{
    m_store.retryFailed();
    touch();
}

std::shared_ptr<DiskTileCache> MapVectorLayer::sharedDiskCache()
{
    return sharedDiskCacheIn(QStringLiteral("vector-tile-cache"));
}

} // namespace corvane::map
