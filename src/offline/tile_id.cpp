/*
 * Converts between a tile's zoom, column and row and its single id, in both directions. The two
 * loops undo each other: one goes from the largest square down to single tiles, the other back up.
 */
#include "offline/tile_id.h"

#include "offline/map_error.h"

#include <utility>

namespace corvane::offline {

namespace {
// Number of tiles on all zoom levels below z: (4^z - 1) / 3.
quint64 tilesBelow(int z) { return ((quint64(1) << (2 * z)) - 1) / 3; }
} // namespace

quint64 zxyToTileId(int z, quint32 x, quint32 y)
{
    if (z < 0 || z > kMaxTileZoom)
        throw MapError(MapError::Reason::argument, QStringLiteral("zoom %1").arg(z));
    quint64 d = 0;
    quint64 tx = x;
    quint64 ty = y;
    // At zoom 1 the order is (0,0), (0,1), (1,1), (1,0): the last gives d = 3 and, after the one
    // tile of zoom 0, id 4.
    for (quint64 s = z > 0 ? quint64(1) << (z - 1) : 0; s > 0; s >>= 1) {
        const quint64 rx = (tx & s) ? 1 : 0;
        const quint64 ry = (ty & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                // tx is at least s here, so this wraps; later rounds test only lower bits, which
                // come out right.
                tx = s - 1 - tx;
                ty = s - 1 - ty;
            }
            std::swap(tx, ty);
        }
    }
    return tilesBelow(z) + d;
}

std::optional<TileXyz> tileIdToZxy(quint64 id)
{
    for (int z = 0; z <= kMaxTileZoom; ++z) {
        // Id 4 is below tilesBelow(2) = 5, hence zoom 1 with t = 3.
        if (id >= tilesBelow(z + 1))
            continue;
        quint64 t = id - tilesBelow(z);
        quint64 x = 0;
        quint64 y = 0;
        const quint64 n = quint64(1) << z;
        for (quint64 s = 1; s < n; s <<= 1) {
            const quint64 rx = 1 & (t / 2);
            const quint64 ry = 1 & (t ^ rx);
            if (ry == 0) {
                if (rx == 1) {
                    x = s - 1 - x;
                    y = s - 1 - y;
                }
                std::swap(x, y);
            }
            x += s * rx;
            y += s * ry;
            t /= 4;
        }
        return TileXyz{z, quint32(x), quint32(y)};
    }
    return std::nullopt;
}

std::optional<quint64> tileIdOnGrid(int z, qint64 x, qint64 y)
{
    if (z < 0 || z > kMaxTileZoom)
        throw MapError(MapError::Reason::argument, QStringLiteral("zoom %1").arg(z));
    const qint64 n = qint64(1) << z;
    // Checked before narrowing to 32 bits, where column 2^32 would turn into 0.
    if (x < 0 || y < 0 || x >= n || y >= n)
        return std::nullopt;
    return zxyToTileId(z, quint32(x), quint32(y));
}

} // namespace corvane::offline
