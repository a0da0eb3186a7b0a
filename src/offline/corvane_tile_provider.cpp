/*
 * Looks for a tile in the installed layers, then in the remote files of countries that reach it,
 * and returns the first bytes found. A source that covers the tile but has no bytes for it passes
 * the search on. The cache key follows the same split between installed and remote sources.
 */
#include "offline/corvane_tile_provider.h"

#include "offline/offline_maps.h"

#include <QPointer>

namespace corvane::offline {

CorvaneTileProvider::CorvaneTileProvider(OfflineMaps &maps, QObject *parent)
    : map::VectorTileProvider(parent)
    , maps(maps)
{
}

QCoro::Task<QByteArray> CorvaneTileProvider::provide(int z, int x, int y)
{
    QPointer<OfflineMaps> store(&maps);
    if (maps.enabled()) {
        // A copy: layers closed and reopened meanwhile leave this walk alone.
        const auto layers = maps.layers();
        for (const auto &layer : layers) {
            if (!layer->base().covers(z, x, y))
                continue;
            if (auto bytes = co_await layer->vectorTile(z, x, y))
                co_return *bytes;
        }
    }
    // The store may have been destroyed during an await, which leaves the `maps` reference
    // dangling; the guarded pointer is tested before `maps` is used again.
    if (!store)
        throw map::TileProviderError("no tile", 404);
    const std::vector<OfflineCountry> countries = maps.countries();
    for (const OfflineCountry &country : countries) {
        if (!store)
            break;
        if (!OfflineMaps::_reaches(country, z, x, y))
            continue;
        // Its installed layer was already asked above.
        if (maps.enabled() && maps.installedMap(country.code))
            continue;
        const std::optional<PmTilesFile> file = co_await maps._remoteFile(country);
        if (!file || !file->covers(z, x, y))
            continue;
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await file->vectorTile(z, x, y);
        } catch (const std::exception &e) {
            // A failed read ends the search with 503, kept apart from the 404 that says no source
            // had the tile.
            throw map::TileProviderError(std::string("online tile: ") + e.what(), 503);
        }
        if (bytes)
            co_return *bytes;
    }
    throw map::TileProviderError("no tile", 404);
}

QString CorvaneTileProvider::cacheKey(int z, int x, int y) const
{
    // Only tiles from server files go to the disk cache; installed ones are on disk already.
    if (maps.enabled()) {
        for (const auto &layer : maps.layers()) {
            if (layer->base().covers(z, x, y))
                return {};
        }
    }
    if (!maps.serverBase() || !maps.manifestBuild())
        return {};
    // Names the server and build rather than the tile, so a new build changes the key.
    return *maps.serverBase() + QLatin1Char('|') + *maps.manifestBuild();
}

} // namespace corvane::offline
