#pragma once

#include <QtGlobal>

#include <optional>

namespace corvane::offline {

inline constexpr int kMaxTileZoom = 26;

struct TileXyz {
    int z = 0;
    quint32 x = 0;
    quint32 y = 0;
    friend bool operator==(const TileXyz &, const TileXyz &) = default;
};

// The Hilbert-curve tile id of a country file: the tiles of all lower zooms, then the position of
// (x, y) along the Hilbert curve of zoom z. A zoom above 26 throws MapError(argument) "zoom <z>";
// x and y are used as given.
quint64 zxyToTileId(int z, quint32 x, quint32 y);

// The tile of an id; none for an id beyond zoom 26.
std::optional<TileXyz> tileIdToZxy(quint64 id);

// The id of a tile asked for by a caller: throws MapError(argument) "zoom <z>" above zoom 26, and
// gives none for a column or row off the zoom's grid, which would otherwise land on a tile of
// another zoom.
std::optional<quint64> tileIdOnGrid(int z, qint64 x, qint64 y);

} // namespace corvane::offline
