#pragma once

#include "offline/pm_header.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace corvane::offline {

struct PmTileInput {
    quint64 tileId = 0;
    QByteArray data; // the tile's content before tile compression
};

struct PmWriteOptions {
    quint8 internalCompression = pmCompressionGzip;
    quint8 tileCompression = pmCompressionGzip;
    quint8 tileType = pmTileTypeMvt;
    std::optional<quint8> minZoom = {}; // default: the lowest zoom of the tiles
    std::optional<quint8> maxZoom = {}; // default: the highest zoom of the tiles
    double minLon = -180, minLat = -85.05, maxLon = 180, maxLat = 85.05;
    // A directory with more entries than this moves into leaf directories of `leafEntries` each.
    std::size_t maxRootEntries = 4096;
    std::size_t leafEntries = 1024;
};

// Writes a country file (PMTiles version 3) of the given tiles: equal neighbours share one run,
// equal contents one copy of the bytes. Tiles must be in ascending, distinct id order (else
// MapError(argument)).
QByteArray writePmTiles(const std::vector<PmTileInput> &tiles, const PmWriteOptions &options = {});
// The same, written atomically to `path`; throws MapError(io) when it cannot be written.
void writePmTilesFile(const QString &path, const std::vector<PmTileInput> &tiles, const PmWriteOptions &options = {});

} // namespace corvane::offline
