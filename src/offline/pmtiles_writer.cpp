/*
 * Builds a complete map file in memory and, if asked, writes it to disk. One pass over the tiles
 * yields directory entries and the tile data they share; the entries then go into the root or into
 * leaves behind it. The header comes last, since its offsets need the final sizes, although it
 * stands first in the output.
 */
#include "offline/pmtiles_writer.h"

#include "core/whole_file.h"
#include "offline/gzip.h"
#include "offline/map_error.h"
#include "offline/pm_directory.h"
#include "offline/tile_id.h"

#include <QHash>

#include <algorithm>

namespace corvane::offline {

namespace {
QByteArray compress(const QByteArray &bytes, quint8 compression)
{
    return compression == pmCompressionGzip ? gzip(bytes) : bytes;
}
} // namespace

QByteArray writePmTiles(const std::vector<PmTileInput> &tiles, const PmWriteOptions &options)
{
    std::vector<PmEntry> entries;
    QByteArray tileData;
    QHash<QByteArray, quint64> offsetOfContent;
    // Both start at the opposite extreme, so the first tile sets them.
    int minZoom = kMaxTileZoom;
    int maxZoom = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const PmTileInput &t = tiles[i];
        if (i > 0 && t.tileId <= tiles[i - 1].tileId)
            throw MapError(MapError::Reason::argument, QStringLiteral("tiles not in ascending id order"));
        if (const auto xyz = tileIdToZxy(t.tileId)) {
            minZoom = std::min(minZoom, xyz->z);
            maxZoom = std::max(maxZoom, xyz->z);
        }
        const QByteArray stored = compress(t.data, options.tileCompression);
        if (!entries.empty()) {
            PmEntry &last = entries.back();
            // Equal tiles 5, 6 and 7 become one entry with tileId 5 and runLength 3; only id 8
            // could extend it. The comparison uses stored bytes, after compression.
            if (last.tileId + last.runLength == t.tileId && tileData.mid(qsizetype(last.offset), qsizetype(last.length)) == stored) {
                ++last.runLength;
                continue;
            }
        }
        // Content seen earlier but not adjacent gets a new entry that points to the old offset.
        auto known = offsetOfContent.constFind(stored);
        quint64 offset;
        if (known != offsetOfContent.cend()) {
            offset = *known;
        } else {
            offset = quint64(tileData.size());
            tileData += stored;
            offsetOfContent.insert(stored, offset);
        }
        entries.push_back(PmEntry{t.tileId, offset, quint64(stored.size()), 1});
    }

    QByteArray root;
    QByteArray leaves;
    if (entries.size() <= options.maxRootEntries) {
        root = compress(serializeDirectory(entries), options.internalCompression);
    } else {
        std::vector<PmEntry> pointers;
        // At least 1, or the loop below would never advance.
        const std::size_t per = std::max<std::size_t>(1, options.leafEntries);
        for (std::size_t at = 0; at < entries.size(); at += per) {
            const std::size_t n = std::min(per, entries.size() - at);
            const QByteArray leaf = compress(serializeDirectory(std::span(entries).subspan(at, n)), options.internalCompression);
            // The pointer carries the leaf's first id and its offset within leaves. By default
            // 5000 entries make four leaves of 1024 and one of 904.
            pointers.push_back(PmEntry{entries[at].tileId, quint64(leaves.size()), quint64(leaf.size()), 0});
            leaves += leaf;
        }
        root = compress(serializeDirectory(pointers), options.internalCompression);
    }

    PmHeader h;
    // With a root of 200 bytes and leaves of 300, the empty metadata and the leaves both start at
    // 327 and the tile data at 627.
    h.rootDirOffset = kPmHeaderSize;
    h.rootDirLength = quint64(root.size());
    h.metadataOffset = h.rootDirOffset + h.rootDirLength;
    h.metadataLength = 0;
    h.leafDirsOffset = h.metadataOffset;
    h.leafDirsLength = quint64(leaves.size());
    h.tileDataOffset = h.leafDirsOffset + h.leafDirsLength;
    h.tileDataLength = quint64(tileData.size());
    h.internalCompression = options.internalCompression;
    h.tileCompression = options.tileCompression;
    h.tileType = options.tileType;
    h.minZoom = options.minZoom.value_or(quint8(tiles.empty() ? 0 : minZoom));
    h.maxZoom = options.maxZoom.value_or(quint8(tiles.empty() ? 0 : maxZoom));
    h.minLon = options.minLon;
    h.minLat = options.minLat;
    h.maxLon = options.maxLon;
    h.maxLat = options.maxLat;
    return h.serialize() + root + leaves + tileData;
}

void writePmTilesFile(const QString &path, const std::vector<PmTileInput> &tiles, const PmWriteOptions &options)
{
    // Stays outside the try: only write failures become io errors, while an order error passes
    // through as it is.
    const QByteArray bytes = writePmTiles(tiles, options);
    try {
        writeWholeFile(path, bytes, FileAccess::Shared);
    } catch (const FileWriteError &e) {
        throw MapError(MapError::Reason::io, QStringLiteral("%1: %2").arg(path, e.reason()));
    }
}

} // namespace corvane::offline
