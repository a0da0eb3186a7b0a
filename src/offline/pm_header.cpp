/*
 * Reads and writes the fixed 127-byte header through one shared set of byte offsets, so a field
 * moved in parse has to move in serialize too. Integers are little-endian whatever the machine,
 * and the bounds are degrees stored as whole ten-millionths. Values are passed on unchecked apart
 * from length, magic and version.
 */
#include "offline/pm_header.h"

#include <QtEndian>

#include <cmath>

namespace corvane::offline {

namespace {
constexpr char kMagic[] = "PMTiles";
constexpr double kE7 = 10'000'000.0;

quint64 u64(const QByteArray &b, int at) { return qFromLittleEndian<quint64>(b.constData() + at); }
qint32 i32(const QByteArray &b, int at) { return qFromLittleEndian<qint32>(b.constData() + at); }
quint8 u8(const QByteArray &b, int at) { return quint8(b[at]); }

void putU64(QByteArray &b, int at, quint64 v) { qToLittleEndian<quint64>(v, b.data() + at); }
// Rounds instead of truncating, as the product can land just under the whole number. 180 degrees
// becomes 1,800,000,000, which fits a qint32; past about 214.7 degrees it would not.
void putI32(QByteArray &b, int at, double degrees) { qToLittleEndian<qint32>(qint32(std::lround(degrees * kE7)), b.data() + at); }
} // namespace

std::optional<PmHeader> PmHeader::parse(const QByteArray &bytes)
{
    // The size test comes first, so byte 7 and all offsets read below lie inside the array.
    if (bytes.size() < kPmHeaderSize || !bytes.startsWith(kMagic) || u8(bytes, 7) != 3)
        return std::nullopt;
    PmHeader h;
    h.rootDirOffset = u64(bytes, 8);
    h.rootDirLength = u64(bytes, 16);
    h.metadataOffset = u64(bytes, 24);
    h.metadataLength = u64(bytes, 32);
    h.leafDirsOffset = u64(bytes, 40);
    h.leafDirsLength = u64(bytes, 48);
    h.tileDataOffset = u64(bytes, 56);
    h.tileDataLength = u64(bytes, 64);
    h.internalCompression = u8(bytes, 97);
    h.tileCompression = u8(bytes, 98);
    h.tileType = u8(bytes, 99);
    h.minZoom = u8(bytes, 100);
    h.maxZoom = u8(bytes, 101);
    h.minLon = i32(bytes, 102) / kE7;
    h.minLat = i32(bytes, 106) / kE7;
    h.maxLon = i32(bytes, 110) / kE7;
    h.maxLat = i32(bytes, 114) / kE7;
    return h;
}

QByteArray PmHeader::serialize() const
{
    // Bytes 72 to 96 and 118 to 126 are not assigned below and keep this zero fill.
    QByteArray b(kPmHeaderSize, '\0');
    b.replace(0, 7, kMagic);
    b[7] = char(3);
    putU64(b, 8, rootDirOffset);
    putU64(b, 16, rootDirLength);
    putU64(b, 24, metadataOffset);
    putU64(b, 32, metadataLength);
    putU64(b, 40, leafDirsOffset);
    putU64(b, 48, leafDirsLength);
    putU64(b, 56, tileDataOffset);
    putU64(b, 64, tileDataLength);
    b[97] = char(internalCompression);
    b[98] = char(tileCompression);
    b[99] = char(tileType);
    b[100] = char(minZoom);
    b[101] = char(maxZoom);
    putI32(b, 102, minLon);
    putI32(b, 106, minLat);
    putI32(b, 110, maxLon);
    putI32(b, 114, maxLat);
    return b;
}

} // namespace corvane::offline
