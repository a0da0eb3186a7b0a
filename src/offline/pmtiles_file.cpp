/*
 * Opens a map file over some byte source, checks its header and root directory, and then finds
 * tiles by walking from the root through leaf directories to the stored bytes. The ways of opening
 * differ only in the source they build before openSource takes over, and the tile methods all end
 * in one lookup. Copies and running lookups share one State, in which the leaf cache and its byte
 * count must change together. Offsets and lengths taken from the file are checked before they are
 * used for a read.
 */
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
    // The limit is tested by subtraction because base + relative could wrap round in 64 bits;
    // testing base first keeps kMax - base from wrapping as well.
    constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
    if (base > kMax || relative > kMax - base)
        throw MapError(MapError::Reason::format, QStringLiteral("offset beyond the file"));
    return qint64(base + relative);
}

// A length from the file, checked against the source's size (when known) before it is read.
qint64 checkedLength(const ByteSource &source, qint64 offset, quint64 length)
{
    // With a size of 1000, offset 900 leaves a limit of 100. Offset 1200 is cut to 1000 and leaves
    // 0, so only an empty length passes there.
    const auto size = source.size();
    const quint64 limit = size ? quint64(std::max<qint64>(0, *size - std::min(offset, *size)))
                               : quint64(std::numeric_limits<qint64>::max());
    if (length > limit)
        throw MapError(MapError::Reason::format, QStringLiteral("length %1 beyond the end of the file").arg(length));
    return qint64(length);
}

// The most bytes a directory of kMaxDirectoryEntries takes: its count and four 64-bit varints an
// entry. Stored, gzip's framing of bytes that do not shrink may add a little.
constexpr qint64 kMaxDirectoryBytes = 10 + 40 * qint64(kMaxDirectoryEntries);
constexpr qint64 kMaxStoredDirectoryBytes = kMaxDirectoryBytes + 64 * 1024;

// A directory's length from the file, refused before anything is read when no directory a map
// needs is that long (a remote file of unknown size would otherwise be asked for all of it).
qint64 checkedDirectoryLength(const ByteSource &source, qint64 offset, quint64 length)
{
    if (length > quint64(kMaxStoredDirectoryBytes))
        throw MapError(MapError::Reason::format, QStringLiteral("directory of %1 bytes").arg(length));
    return checkedLength(source, offset, length);
}

// The stored length says little about the decoded one, so gunzip is given the directory bound as
// well. Any code but gzip is taken as plain bytes.
std::vector<PmEntry> readDirectory(QByteArrayView stored, quint8 compression)
{
    return parseDirectory(compression == pmCompressionGzip ? gunzip(stored, kMaxDirectoryBytes) : stored.toByteArray());
}

// Counts capacity, the memory really held, not size. Cached leaves are const, so a leaf gives the
// same figure when it is added and when it is taken off again.
std::size_t entryBytes(const std::vector<PmEntry> &entries) { return entries.capacity() * sizeof(PmEntry); }

// A read of bytes the file must hold: a remote file that ends sooner is refused as `cut`.
QCoro::Task<QByteArray> readHeld(ByteSource &source, qint64 at, qint64 length, QString cut)
{
    try {
        co_return co_await source.read(at, length);
    } catch (const MapError &e) {
        // Only the reason for reading past the end is changed; other failures, such as a failed
        // request, keep theirs.
        if (e.reason() == MapError::Reason::pastEnd)
            throw MapError(MapError::Reason::format, cut);
        throw;
    }
}

// The header of a country file, or the reason it is refused.
PmHeader parseHeader(const QByteArray &head)
{
    static const QByteArray kMagic("PMTiles");
    if (head.isEmpty())
        throw MapError(MapError::Reason::format, QStringLiteral("empty file"));
    // Compares only as many bytes as there are: a file holding just "PMT" passes here and is
    // refused further down as a cut header, not as a foreign file.
    if (!kMagic.startsWith(head.left(kMagic.size())))
        throw MapError(MapError::Reason::format, QStringLiteral("not a map file"));
    if (head.size() > kMagic.size() && quint8(head[kMagic.size()]) != 3)
        throw MapError(MapError::Reason::unsupported, QStringLiteral("version %1 is not supported").arg(quint8(head[kMagic.size()])));
    const auto header = PmHeader::parse(head);
    // Magic and version have been checked by now, so parse can fail only on fewer than 127 bytes.
    if (!header)
        throw MapError(MapError::Reason::format, QStringLiteral("cut header"));
    if (header->tileType != pmTileTypeMvt)
        throw MapError(MapError::Reason::unsupported, QStringLiteral("tile type %1 refused").arg(header->tileType));
    return *header;
}

// The clamp maps the far edge, where v equals n, to the last tile. The cast runs before the clamp,
// so v itself must fit an int; header longitudes, at most about 214.7 degrees either way, do at
// every zoom up to 26.
int tileIndex(double v, int n) { return std::clamp(int(std::floor(v)), 0, n - 1); }

// Web Mercator row, counted from the north. At latitude 0 the logarithm is 0 and y is n / 2, so
// row 2 for n = 4. The clamp keeps the formula away from the poles, where it grows without bound.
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

// A view owns nothing, so uncompressed bytes are copied here, while the QByteArray overload can
// hand back the same shared buffer.
QByteArray PmTilesFile::inflate(QByteArrayView bytes, quint8 compression)
{
    return compression == pmCompressionGzip ? gunzip(bytes) : bytes.toByteArray();
}

QCoro::Task<Opened<PmTilesFile>> PmTilesFile::open(QString path)
{
    // Runs outside the catch blocks of openSource, so this failure leaves the task as an exception
    // and not as a refusal.
    std::unique_ptr<ByteSource> source = DiskBytes::open(path); // a file that cannot be opened throws
    co_return co_await openSource(std::move(path), std::move(source));
}

QCoro::Task<Opened<PmTilesFile>> PmTilesFile::openUrl(QUrl url, QObject *owner, Clock &clock)
{
    if (!url.isValid())
        co_return MapError(MapError::Reason::argument, QStringLiteral("not a valid address"));
    co_return co_await openSource(url.toString(), std::make_unique<BlockCache>(httpRangeFetch(owner, url, clock)));
}

QCoro::Task<Opened<PmTilesFile>> PmTilesFile::openSource(QString path, std::unique_ptr<ByteSource> source)
{
    auto d = std::make_shared<State>();
    d->path = std::move(path);
    d->source = std::move(source);
    // The catch blocks only note the refusal, so that logging it and closing the source happen in
    // one place below.
    std::optional<MapError> refusal;
    try {
        d->header = parseHeader(co_await readHeld(*d->source, 0, kPmHeaderSize, QStringLiteral("cut header")));
        const QString cutRoot = QStringLiteral("cut root directory");
        const qint64 at = absoluteOffset(d->header.rootDirOffset, 0);
        // Tested outside the inner try, whose catch would rename an oversized root to a cut one.
        if (d->header.rootDirLength > quint64(kMaxStoredDirectoryBytes))
            throw MapError(MapError::Reason::format, QStringLiteral("root directory of %1 bytes").arg(d->header.rootDirLength));
        qint64 length = 0;
        try {
            length = checkedLength(*d->source, at, d->header.rootDirLength);
        } catch (const MapError &) {
            throw MapError(MapError::Reason::format, cutRoot);
        }
        const QByteArray raw = co_await readHeld(*d->source, at, length, cutRoot);
        // A read that returns too few bytes without throwing also counts as cut, before part of a
        // directory is parsed.
        if (raw.size() < length)
            throw MapError(MapError::Reason::format, cutRoot);
        try {
            d->root = readDirectory(raw, d->header.internalCompression);
        } catch (const MapError &e) {
            throw MapError(MapError::Reason::format, QStringLiteral("damaged root directory (%1)").arg(e.message()));
        }
        if (const MappedBytes mapped = d->source->mapping())
            qCDebug(lcOffline) << "map file mapped:" << d->path << mapped->size() << "bytes";
        co_return PmTilesFile(std::move(d));
    } catch (const MapError &e) {
        refusal = e;
    } catch (const std::exception &e) {
        refusal = MapError(MapError::Reason::format, QString::fromUtf8(e.what()));
    }
    qCInfo(lcOffline) << "map file refused:" << d->path << refusal->message();
    d->source->close();
    co_return *refusal;
}

// Acts on the shared State, so it closes the file for every copy. Path, header and root stay
// readable; leafBytes is reset with the cache it counts.
void PmTilesFile::close()
{
    m_d->source->close();
    m_d->leafCache.clear();
    m_d->leafBytes = 0;
}

// Hands over the shared State itself, so the task stays valid even if this object is destroyed
// before it finishes.
QCoro::Task<std::optional<QByteArray>> PmTilesFile::tile(int z, qint64 x, qint64 y) const
{
    return lookup(m_d, {z, x, y}, false);
}

QCoro::Task<std::optional<QByteArray>> PmTilesFile::tileById(quint64 tileId) const
{
    // Naming only id leaves z at -1, which makes lookup use the id directly.
    return lookup(m_d, {.id = tileId}, false);
}

QCoro::Task<std::optional<QByteArray>> PmTilesFile::vectorTile(int z, qint64 x, qint64 y) const
{
    return lookup(m_d, {z, x, y}, true);
}

QCoro::Task<std::optional<QByteArray>> PmTilesFile::vectorTileById(quint64 tileId) const
{
    return lookup(m_d, {.id = tileId}, true);
}

std::shared_ptr<const std::vector<PmEntry>> PmTilesFile::parseLeaf(const State &d, QByteArrayView raw)
{
    return std::make_shared<const std::vector<PmEntry>>(readDirectory(raw, d.header.internalCompression));
}

// Each round searches one directory: a run entry ends the walk with the tile's bytes, a pointer
// leads to the next leaf, and no entry means no tile. State is taken by value because a remote
// read can suspend the coroutine.
QCoro::Task<std::optional<QByteArray>> PmTilesFile::lookup(std::shared_ptr<State> d, Ask ask, bool decode)
{
    const auto id = ask.z < 0 ? std::optional(ask.id) : tileIdOnGrid(ask.z, ask.x, ask.y);
    if (!id)
        co_return std::nullopt;
    // Held for the whole lookup: a close() meanwhile leaves these bytes mapped until it ends.
    const MappedBytes mapped = d->source->mapping();
    // Owns the leaf that dir points into, so another lookup may evict it from the cache during a
    // read without freeing it here.
    std::shared_ptr<const std::vector<PmEntry>> leaf;
    const std::vector<PmEntry> *dir = &d->root;
    // The bound also ends a chain of pointers that leads back to itself; it then counts as no
    // tile.
    for (int depth = 0; depth < kMaxDirectoryDepth; ++depth) {
        const auto entry = findEntry(*dir, *id);
        if (!entry)
            co_return std::nullopt;
        if (entry->runLength > 0) {
            const qint64 at = absoluteOffset(d->header.tileDataOffset, entry->offset);
            const qint64 length = checkedLength(*d->source, at, entry->length);
            if (mapped) {
                // The result is a decoded or plain copy, so it does not depend on the mapping once
                // the lookup ends.
                const QByteArrayView stored = mappedRange(*mapped, at, length);
                co_return decode ? inflate(stored, d->header.tileCompression) : stored.toByteArray();
            }
            QByteArray stored = co_await d->source->read(at, length);
            co_return decode ? inflate(stored, d->header.tileCompression) : stored;
        }
        const qint64 at = absoluteOffset(d->header.leafDirsOffset, entry->offset);
        // Leaves are keyed by their absolute offset in the file.
        if (auto *cached = d->leafCache.touch(quint64(at))) {
            leaf = *cached;
        } else {
            const qint64 length = checkedDirectoryLength(*d->source, at, entry->length);
            if (mapped)
                leaf = parseLeaf(*d, mappedRange(*mapped, at, length));
            else
                leaf = parseLeaf(*d, co_await d->source->read(at, length));
            // Two lookups can miss the same leaf and both read it. The earlier copy is taken off
            // the count first, or one key would be counted twice.
            if (const auto *earlier = d->leafCache.peek(quint64(at))) // read by a lookup meanwhile
                d->leafBytes -= entryBytes(**earlier);
            d->leafCache.put(quint64(at), leaf);
            d->leafBytes += entryBytes(*leaf);
            // The leaf just read always stays: alone it is within the bytes of the cache.
            while (d->leafCache.size() > kMaxCachedLeaves || (d->leafBytes > kMaxCachedLeafBytes && d->leafCache.size() > 1)) {
                // Taken off before trim, while the leaf can still be reached. Its memory is freed
                // only when no running lookup holds it.
                d->leafBytes -= entryBytes(**d->leafCache.oldest());
                d->leafCache.trim(d->leafCache.size() - 1);
            }
        }
        dir = leaf.get();
    }
    co_return std::nullopt;
}

// Looks at the header alone, so a tile that is covered may still be absent from the directories.
bool PmTilesFile::covers(int z, qint64 x, qint64 y) const
{
    const PmHeader &h = m_d->header;
    // Must precede the shift below: it rejects negative zooms, as minZoom is unsigned, and any too
    // large for an int grid.
    if (z < h.minZoom || z > h.maxZoom || z > kMaxTileZoom)
        return false;
    const int n = 1 << z;
    // At zoom 3, n is 8: longitudes 0 to 45 give columns 4 to 5, both included.
    const int xMin = tileIndex((h.minLon + 180.0) / 360.0 * n, n);
    const int xMax = tileIndex((h.maxLon + 180.0) / 360.0 * n, n);
    // Rows grow southwards, so the northern bound gives the smallest row.
    const int yMin = yOfLatitude(h.maxLat, n);
    const int yMax = yOfLatitude(h.minLat, n);
    return xMin <= x && x <= xMax && yMin <= y && y <= yMax;
}

} // namespace corvane::offline
