#include "offline/gzip.h"

#include "offline/map_error.h"

#include <zlib.h>

#include <algorithm>

namespace corvane::offline {

namespace {
constexpr int kGzipWindow = 15 + 16; // zlib's flag for a gzip wrapper
constexpr int kChunk = 64 * 1024;
} // namespace

QByteArray gunzip(const QByteArray &data, qint64 maxOutput)
{
    z_stream zs{};
    if (inflateInit2(&zs, kGzipWindow) != Z_OK)
        throw MapError(MapError::Reason::format, QStringLiteral("gzip: cannot start the decoder"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());

    QByteArray out;
    char buffer[kChunk];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = kChunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw MapError(MapError::Reason::format, QStringLiteral("gzip: corrupt data"));
        }
        const qint64 produced = kChunk - zs.avail_out;
        if (out.size() + produced > maxOutput) {
            inflateEnd(&zs);
            throw MapError(MapError::Reason::format, QStringLiteral("gzip: data inflates beyond %1 bytes").arg(maxOutput));
        }
        out.append(buffer, produced);
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
            inflateEnd(&zs);
            throw MapError(MapError::Reason::format, QStringLiteral("gzip: truncated data"));
        }
    }
    inflateEnd(&zs);
    return out;
}

QByteArray gzip(const QByteArray &data)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw MapError(MapError::Reason::format, QStringLiteral("gzip: cannot start the encoder"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[kChunk];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = kChunk;
        rc = deflate(&zs, Z_FINISH);
        out.append(buffer, kChunk - zs.avail_out);
    }
    deflateEnd(&zs);
    return out;
}

} // namespace corvane::offline
