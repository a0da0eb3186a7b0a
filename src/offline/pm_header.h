#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace corvane::offline {

inline constexpr int kPmHeaderSize = 127;

enum PmCompression : quint8 { pmCompressionUnknown = 0, pmCompressionNone = 1, pmCompressionGzip = 2 };
enum PmTileType : quint8 { pmTileTypeUnknown = 0, pmTileTypeMvt = 1 };

// The fields of a country file's 127-byte header that the reader uses (PMTiles version 3).
struct PmHeader {
    quint64 rootDirOffset = 0;
    quint64 rootDirLength = 0;
    quint64 metadataOffset = 0;
    quint64 metadataLength = 0;
    quint64 leafDirsOffset = 0;
    quint64 leafDirsLength = 0;
    quint64 tileDataOffset = 0;
    quint64 tileDataLength = 0;
    quint8 internalCompression = pmCompressionGzip;
    quint8 tileCompression = pmCompressionGzip;
    quint8 tileType = pmTileTypeMvt;
    quint8 minZoom = 0;
    quint8 maxZoom = 0;
    double minLon = -180;
    double minLat = -85.05;
    double maxLon = 180;
    double maxLat = 85.05;

    // None when fewer than 127 bytes are given, the magic "PMTiles" is missing or the version is not 3.
    static std::optional<PmHeader> parse(const QByteArray &bytes);
    // The 127 header bytes; counts, clustering and centre are written as zero.
    QByteArray serialize() const;
};

} // namespace corvane::offline
