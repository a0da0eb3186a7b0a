#include "offline/pmtiles_file.h"

#include "core/clock.h"
#include "offline/block_cache.h"
#include "offline/disk_bytes.h"
#include "offline/gzip.h"
#include "offline/http_range_fetch.h"
#include "offline/log.h"
#include "offline/map_error.h"
#include "offline/tile_id.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace corvane::offline {

namespace {

// Offset of a piece of the file given by a base and a relative offset from the file itself.
qint64 absoluteOffset(quint64 base, quint64 relative)
{
    constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
    if (base > kMax || relative > kMax - base)
        throw MapError(MapError::Reason::format, QStringLiteral("offset beyond the file"));
    return qint64(base + relative);
}

// A length from the file, checked against the source's size (when known) before it is read.
qint64 checkedLength(const ByteSource &source, qint64 offset, quint64 length)
{
    const auto size = source.size();
    const quint64 limit = size ? quint64(std::max<qint64>(0, *size - std::min(offset, *size)))
                               : quint64(std::numeric_limits<qint64>::max());
    if (length > limit)
        throw MapError(MapError::Reason::format, QStringLiteral("length %1 beyond the end of the file").arg(length));
    return qint64(length);
}

int tileIndex(double v, int n) { return std::clamp(int(std::floor(v)), 0, n - 1); }

int yOfLatitude(double lat, int n)
{
    const double clamped = std::clamp(lat, -85.05, 85.05);
    const double phi = clamped * std::numbers::pi / 180.0;
    const double y = (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0 * n;
    return tileIndex(y, n);
}

} // namespace

QByteArray PmTilesFile::inflate(const QByteArray &bytes, quint8 compression)
{
    return compression == pmCompressionGzip ? gunzip(bytes) : bytes;
}

QCoro::Task<std::optional<PmTilesFile>> PmTilesFile::open(QString path)
{
    std::unique_ptr<ByteSource> source = DiskBytes::open(path); // a file that cannot be opened throws
    co_return co_await openSource(std::move(path), std::move(source));
}

QCoro::Task<std::optional<PmTilesFile>> PmTilesFile::openUrl(QUrl url, QNetworkAccessManager *client, Clock &clock)
{
    if (!url.isValid())
        co_return std::nullopt;
    co_return co_await openSource(url.toString(), std::make_unique<BlockCache>(httpRangeFetch(client, url, clock)));
}

QCoro::Task<std::optional<PmTilesFile>> PmTilesFile::openSource(QString path, std::unique_ptr<ByteSource> source)
{
    auto d = std::make_shared<State>();
    d->path = std::move(path);
    d->source = std::move(source);
    try {
        const auto header = PmHeader::parse(co_await d->source->read(0, kPmHeaderSize));
        if (!header) {
            qCInfo(lcOffline) << "not a map file:" << d->path;
        } else if (header->tileType != pmTileTypeMvt) {
            qCInfo(lcOffline) << "map file of tile type" << header->tileType << "refused:" << d->path;
        } else {
            d->header = *header;
            const qint64 at = absoluteOffset(header->rootDirOffset, 0);
            const qint64 length = checkedLength(*d->source, at, header->rootDirLength);
            const QByteArray raw = co_await d->source->read(at, length);
            d->root = parseDirectory(inflate(raw, header->internalCompression));
            co_return PmTilesFile(std::move(d));
        }
    } catch (const std::exception &e) {
        qCInfo(lcOffline) << "map file refused:" << d->path << e.what();
    }
    d->source->close();
    co_return std::nullopt;
}

void PmTilesFile::close()
{
    m_d->source->close();
    m_d->leafCache.clear();
}

QCoro::Task<std::optional<QByteArray>> PmTilesFile::tile(int z, qint64 x, qint64 y) const
{
    const auto id = tileIdOnGrid(z, x, y);
    if (!id)
        co_return std::nullopt;
    co_return co_await lookup(m_d, *id);
}

QCoro::Task<std::optional<QByteArray>> PmTilesFile::tileById(quint64 tileId) const
{
    return lookup(m_d, tileId);
}

QCoro::Task<std::optional<QByteArray>> PmTilesFile::vectorTile(int z, qint64 x, qint64 y) const
{
    auto d = m_d;
    auto bytes = co_await tile(z, x, y);
    if (!bytes)
        co_return std::nullopt;
    co_return inflate(*bytes, d->header.tileCompression);
}

QCoro::Task<std::optional<QByteArray>> PmTilesFile::lookup(std::shared_ptr<State> d, quint64 tileId)
{
    std::shared_ptr<const std::vector<PmEntry>> leaf;
    const std::vector<PmEntry> *dir = &d->root;
    for (int depth = 0; depth < kMaxDirectoryDepth; ++depth) {
        const auto entry = findEntry(*dir, tileId);
        if (!entry)
            co_return std::nullopt;
        if (entry->runLength > 0) {
            const qint64 at = absoluteOffset(d->header.tileDataOffset, entry->offset);
            co_return co_await d->source->read(at, checkedLength(*d->source, at, entry->length));
        }
        const qint64 at = absoluteOffset(d->header.leafDirsOffset, entry->offset);
        if (auto *cached = d->leafCache.touch(quint64(at))) {
            leaf = *cached;
        } else {
            const QByteArray raw = co_await d->source->read(at, checkedLength(*d->source, at, entry->length));
            leaf = std::make_shared<const std::vector<PmEntry>>(parseDirectory(inflate(raw, d->header.internalCompression)));
            d->leafCache.put(quint64(at), leaf);
            d->leafCache.trim(kMaxCachedLeaves);
        }
        dir = leaf.get();
    }
    co_return std::nullopt;
}

bool PmTilesFile::covers(int z, qint64 x, qint64 y) const
{
    const PmHeader &h = m_d->header;
    if (z < h.minZoom || z > h.maxZoom || z > kMaxTileZoom)
        return false;
    const int n = 1 << z;
    const int xMin = tileIndex((h.minLon + 180.0) / 360.0 * n, n);
    const int xMax = tileIndex((h.maxLon + 180.0) / 360.0 * n, n);
    const int yMin = yOfLatitude(h.maxLat, n);
    const int yMax = yOfLatitude(h.minLat, n);
    return xMin <= x && x <= xMax && yMin <= y && y <= yMax;
}

} // namespace corvane::offline
