/*
 * Answers tile lookups from a stack of patches over a base file. The first patch, from the newest
 * down, that mentions an id settles the lookup, whether it changes the tile or deletes it; the
 * base is asked only when none does. Stored and decoded lookups follow the same order.
 */
#include "offline/layered_map.h"

#include "offline/tile_id.h"

namespace corvane::offline {

LayeredMap::LayeredMap(PmTilesFile base, std::vector<std::unique_ptr<MapPatch>> patches)
    : m_base(std::move(base))
    , m_patches(std::move(patches))
{
}

QCoro::Task<std::optional<QByteArray>> LayeredMap::tile(int z, qint64 x, qint64 y) const
{
    if (m_patches.empty())
        co_return co_await m_base.tile(z, x, y);
    const auto id = tileIdOnGrid(z, x, y);
    if (!id)
        co_return std::nullopt;
    co_return co_await tileById(*id);
}

QCoro::Task<std::optional<QByteArray>> LayeredMap::tileById(quint64 tileId) const
{
    // A tile changed in an older patch and deleted in a newer one is gone, because the newer patch
    // ends the search.
    for (auto it = m_patches.rbegin(); it != m_patches.rend(); ++it) {
        const MapPatch &patch = **it;
        if (const auto k = patch.changedEntryOf(tileId))
            co_return patch.changedData(*k);
        if (patch.deletes(tileId))
            co_return std::nullopt;
    }
    co_return co_await m_base.tileById(tileId);
}

QCoro::Task<std::optional<QByteArray>> LayeredMap::vectorTile(int z, qint64 x, qint64 y) const
{
    // Not a coroutine itself: it hands on the chosen task, which spares a frame per tile.
    if (m_patches.empty())
        return m_base.vectorTile(z, x, y);
    return vectorTileOfPatches(z, x, y);
}

QCoro::Task<std::optional<QByteArray>> LayeredMap::vectorTileOfPatches(int z, qint64 x, qint64 y) const
{
    const auto id = tileIdOnGrid(z, x, y);
    if (!id)
        co_return std::nullopt;
    // Patch entries are decoded by the base file's compression.
    const quint8 compression = m_base.header().tileCompression;
    for (auto it = m_patches.rbegin(); it != m_patches.rend(); ++it) {
        const MapPatch &patch = **it;
        if (const auto k = patch.changedEntryOf(*id))
            co_return patch.decodedData(*k, compression);
        if (patch.deletes(*id))
            co_return std::nullopt;
    }
    co_return co_await m_base.vectorTileById(*id);
}

void LayeredMap::close()
{
    for (auto &p : m_patches)
        p->close();
    m_base.close();
}

} // namespace corvane::offline
