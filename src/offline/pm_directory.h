#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

namespace corvane::offline {

// One directory entry of a country file. `runLength` 0 marks a pointer to a leaf directory, whose
// `offset` counts from the leaf directories' start; a tile's counts from the tile data's start.
struct PmEntry {
    quint64 tileId = 0;
    quint64 offset = 0;
    quint64 length = 0;
    quint64 runLength = 0;
    friend bool operator==(const PmEntry &, const PmEntry &) = default;
};

// Most entries one directory may hold: many times the entries of a leaf of any real country
// file, few enough that a directory read stays within 32 MiB.
inline constexpr quint64 kMaxDirectoryEntries = 1 << 20;

// Decodes one (already decompressed) directory of varint columns. Throws MapError(format) on a
// truncated or inconsistent directory.
std::vector<PmEntry> parseDirectory(const QByteArray &bytes);
// Encodes a directory; an entry placed right behind the previous one gets the offset code 0.
QByteArray serializeDirectory(std::span<const PmEntry> entries);

// The entry holding `tileId`, or the leaf pointer whose range may hold it, or none.
std::optional<PmEntry> findEntry(std::span<const PmEntry> entries, quint64 tileId);

} // namespace corvane::offline
