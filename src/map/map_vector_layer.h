#pragma once

#include "map/map_layers.h"
#include "map/vector_tile_store.h"

#include <QHash>

namespace corvane::map {

// Vector tiles drawn in a theme by the map's own renderer: fills and lines as triangles, one node
// per style layer and tile. Providers are named after the theme's sources; the theme can be swapped
// (day, night, muted) without decoding the tiles again. Above the native maximum zoom the tiles of
// that level are over-zoomed.
class MapVectorLayer : public MapLayer {
    Q_OBJECT
    QML_NAMED_ELEMENT(MapVectorLayer)
    Q_PROPERTY(int maxNativeZoom MEMBER m_maxNativeZoom NOTIFY configChanged)
    Q_PROPERTY(int tileBuffer MEMBER m_tileBuffer NOTIFY configChanged)
public:
    explicit MapVectorLayer(QQuickItem *parent = nullptr);

    void setTheme(std::shared_ptr<const Theme> theme);
    const std::shared_ptr<const Theme> &theme() const { return m_store.theme(); }
    // The provider of a source of the theme (the built-in style has one, "protomaps").
    void setProvider(const QString &source, VectorTileProvider *provider);
    // Tiles from server files kept on disk; by default 300 MiB in the app's folder.
    void setDiskCache(std::shared_ptr<DiskTileCache> cache);
    static std::shared_ptr<DiskTileCache> sharedDiskCache();
    // Asks again for the tiles that were missing or failed (the data behind the provider changed).
    Q_INVOKABLE void retryFailed();

    int maxNativeZoom() const { return m_maxNativeZoom; }
    int tileBuffer() const { return m_tileBuffer; }
    VectorTileStore *store() { return &m_store; }

signals:
    void configChanged();

private:
    int m_maxNativeZoom = 14;
    int m_tileBuffer = 0;
    QHash<QString, QPointer<VectorTileProvider>> m_providers;
    bool m_diskSet = false;
    VectorTileStore m_store;
};

} // namespace corvane::map
