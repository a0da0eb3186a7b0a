/*
 * Opens a patch file and serves tile data from it. Opening reads the header and the whole index
 * into parallel tables, where one position describes one run, and checks them before the patch is
 * handed out. Lookups then search the tables in memory, and only fetching a run's data touches the
 * file, through the mapping if there is one and by reading otherwise.
 */
#include "offline/map_patch.h"

#include "offline/log.h"
#include "offline/map_error.h"
#include "offline/patch_format.h"
#include "offline/pmtiles_file.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace corvane::offline {

namespace {

[[noreturn]] void refuse(const char *why)
{
    throw MapError(MapError::Reason::format, QString::fromLatin1(why));
}

// Last entry whose first id is not above `tileId`, when its run holds the id.
std::optional<std::size_t> runHolding(const std::vector<quint64> &ids, const std::vector<qint32> &runs, quint64 tileId)
{
    // With ids 10 and 20 and runs 3 and 1, id 12 finds entry 0, as 12 - 10 is below 3, while id 13
    // falls in the gap and gives none. A run of 0 holds nothing. The search relies on the order
    // that checkTable enforces.
    auto it = std::upper_bound(ids.begin(), ids.end(), tileId);
    if (it == ids.begin())
        return std::nullopt;
    const std::size_t k = std::size_t(std::prev(it) - ids.begin());
    if (runs[k] > 0 && tileId - ids[k] < quint64(runs[k]))
        return k;
    return std::nullopt;
}

// Runs of one table must be non-negative, in ascending order and must not overlap.
void checkTable(const std::vector<quint64> &ids, const std::vector<qint32> &runs)
{
    quint64 end = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (runs[i] < 0)
            refuse("negative run");
        // Keeps the sum below from wrapping round, which would let a later overlap pass.
        if (ids[i] > std::numeric_limits<quint64>::max() - quint64(runs[i]))
            refuse("run beyond the last tile id");
        // Both tests are needed: after id 10 with run 3 the next id must be at least 13, and after
        // id 10 with run 0 only the first test refuses a second 10.
        if (i > 0 && (ids[i] <= ids[i - 1] || ids[i] < end))
            refuse("runs out of order or overlapping");
        end = ids[i] + quint64(runs[i]);
    }
}

} // namespace

QCoro::Task<Opened<MapPatch>> MapPatch::open(QString path)
{
    using namespace patchformat;
    const QFileInfo info(path);
    if (!info.isFile())
        co_return MapError(MapError::Reason::io, QStringLiteral("no such file"));
    if (info.size() < kHeaderSize)
        co_return MapError(MapError::Reason::format, info.size() == 0 ? QStringLiteral("empty file") : QStringLiteral("cut header"));

    MapPatch p;
    p.m_path = path;
    p.m_bytes = DiskBytes::open(path); // a file that cannot be opened throws
    std::optional<MapError> refusal;
    // A MapError thrown from here on, a failed read included, becomes a refusal returned to the
    // caller; one from opening the file above passes through as an exception.
    try {
        const qint64 fileSize = *p.m_bytes->size();
        p.m_fileSize = fileSize;
        const QByteArray head = co_await p.m_bytes->read(0, kHeaderSize);
        if (head.size() != kHeaderSize)
            refuse("cut header");
        if (!head.startsWith(kMagic))
            refuse("not a patch file");
        if (quint8(head[4]) != kVersion)
            throw MapError(MapError::Reason::unsupported, QStringLiteral("version %1 is not supported").arg(quint8(head[4])));
        p.m_fromBuild = QString::fromLatin1(head.mid(5, kStateSize)).trimmed();
        p.m_toBuild = QString::fromLatin1(head.mid(13, kStateSize)).trimmed();
        p.m_reserved = quint8(head[21]);
        const quint32 n = qFromLittleEndian<quint32>(head.constData() + 22);
        const quint32 m = qFromLittleEndian<quint32>(head.constData() + 26);

        // Checked against the file's size before the index is read or any table allocated.
        const qint64 indexSize = kChangedEntrySize * n + kDeletedEntrySize * m;
        if (fileSize < kHeaderSize + indexSize)
            refuse("index larger than the file");
        const QByteArray index = co_await p.m_bytes->read(kHeaderSize, indexSize);
        if (index.size() != indexSize)
            refuse("cut index");

        p.m_changedIds.resize(n);
        p.m_changedRuns.resize(n);
        p.m_changedLengths.resize(n);
        p.m_changedOffsets.resize(n);
        const char *at = index.constData();
        qint64 dataOffset = kHeaderSize + indexSize;
        for (quint32 i = 0; i < n; ++i, at += kChangedEntrySize) {
            p.m_changedIds[i] = qFromLittleEndian<quint64>(at);
            p.m_changedRuns[i] = qFromLittleEndian<qint32>(at + 8);
            p.m_changedLengths[i] = qFromLittleEndian<qint32>(at + 12);
            if (p.m_changedLengths[i] < 0)
                refuse("negative data length");
            // Offsets are not stored but summed from the lengths: if the data starts at 100,
            // lengths 40, 0 and 25 give offsets 100, 140 and 140, and an end of 165 that must
            // equal the file size.
            p.m_changedOffsets[i] = quint64(dataOffset);
            dataOffset += p.m_changedLengths[i]; // at most 2^32 × 2^31: no overflow
        }
        if (dataOffset != fileSize)
            refuse("file length does not match its index");

        p.m_deletedIds.resize(m);
        p.m_deletedRuns.resize(m);
        // The deleted entries follow the changed ones directly, so the pointer carries on from
        // where the first loop left it.
        for (quint32 i = 0; i < m; ++i, at += kDeletedEntrySize) {
            p.m_deletedIds[i] = qFromLittleEndian<quint64>(at);
            p.m_deletedRuns[i] = qFromLittleEndian<qint32>(at + 8);
        }
        // Must pass before the patch is returned, since the binary search gives wrong answers on
        // unordered or overlapping runs.
        checkTable(p.m_changedIds, p.m_changedRuns);
        checkTable(p.m_deletedIds, p.m_deletedRuns);
        co_return std::move(p);
    } catch (const MapError &e) {
        refusal = e;
    }
    qCInfo(lcOffline) << "patch file refused:" << path << refusal->message();
    p.close();
    co_return *refusal;
}

std::optional<std::size_t> MapPatch::changedEntryOf(quint64 tileId) const
{
    return runHolding(m_changedIds, m_changedRuns, tileId);
}

bool MapPatch::deletes(quint64 tileId) const
{
    return runHolding(m_deletedIds, m_deletedRuns, tileId).has_value();
}

QCoro::Task<std::optional<QByteArray>> MapPatch::tile(quint64 tileId) const
{
    const auto k = changedEntryOf(tileId);
    if (!k)
        co_return std::nullopt;
    co_return changedData(*k);
}

QByteArray MapPatch::changedData(std::size_t k) const
{
    // The local handle keeps the mapping alive while the bytes are copied out, so the result does
    // not depend on the file staying open.
    if (const MappedBytes mapped = m_bytes->mapping())
        return mappedData(*mapped, k).toByteArray();
    return readData(m_changedOffsets[k], m_changedLengths[k]);
}

// Returns a view, not a copy: it is valid only while the caller holds the mapping that `file` came
// from.
QByteArrayView MapPatch::mappedData(const QByteArrayView &file, std::size_t k) const
{
    const QByteArrayView bytes = mappedRange(file, qint64(m_changedOffsets[k]), m_changedLengths[k]);
    // The range comes back shorter when it runs past the mapping's end, so a size mismatch means
    // missing data.
    if (bytes.size() != m_changedLengths[k])
        throw MapError(MapError::Reason::io, QStringLiteral("%1: file shorter than its index").arg(m_path));
    return bytes;
}

QByteArray MapPatch::decodedData(std::size_t k, quint8 compression) const
{
    if (const MappedBytes mapped = m_bytes->mapping())
        return PmTilesFile::inflate(mappedData(*mapped, k), compression);
    return PmTilesFile::inflate(changedData(k), compression);
}

QByteArray MapPatch::readData(quint64 offset, qint64 length) const
{
    QByteArray bytes = m_bytes->readNow(qint64(offset), length);
    if (bytes.size() != length)
        throw MapError(MapError::Reason::io, QStringLiteral("%1: file shorter than its index").arg(m_path));
    return bytes;
}

// The tables stay in memory, so changedEntryOf and deletes still answer after this. The pointer is
// null in a patch that was moved from.
void MapPatch::close()
{
    if (m_bytes)
        m_bytes->close();
}

} // namespace corvane::offline
