#pragma once

#include "offline/map_patch.h"
#include "offline/pmtiles_file.h"

#include <memory>
#include <vector>

namespace corvane::offline {

// An installed country map as served: its country file with its chain of patches laid over it.
// A tile is looked up in the newest patch first, then in older ones, then in the country file.
class LayeredMap {
public:
    // `patches` oldest first; each one's from state is the previous one's to state.
    LayeredMap(PmTilesFile base, std::vector<std::unique_ptr<MapPatch>> patches);

    const PmTilesFile &base() const { return m_base; }
    const std::vector<std::unique_ptr<MapPatch>> &patches() const { return m_patches; }

    // The tile's stored bytes, or none. Throws MapError(argument) for a zoom above 26.
    QCoro::Task<std::optional<QByteArray>> tile(int z, qint64 x, qint64 y) const;
    QCoro::Task<std::optional<QByteArray>> tileById(quint64 tileId) const;
    // The tile gzip-decoded when the country file's tiles are gzip-compressed, or none.
    QCoro::Task<std::optional<QByteArray>> vectorTile(int z, qint64 x, qint64 y) const;

    // Closes every patch, oldest first, and then the country file.
    void close();

private:
    QCoro::Task<std::optional<QByteArray>> vectorTileOfPatches(int z, qint64 x, qint64 y) const;

    PmTilesFile m_base;
    std::vector<std::unique_ptr<MapPatch>> m_patches;
};

} // namespace corvane::offline
