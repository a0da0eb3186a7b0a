#pragma once

#include "offline/disk_bytes.h"
#include "offline/opened.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace corvane::offline {

// One open patch file: its whole index in memory, its tile data read from disk on demand.
// Event-loop thread only.
class MapPatch {
public:
    // Refused, with the reason, for a file that is missing, too short or malformed (wrong magic or
    // version, an index or data that does not fit the file exactly, negative runs or lengths, runs
    // out of order or overlapping). Throws MapError(io) when the file exists but cannot be opened.
    // The file is read through a memory mapping where it can be mapped.
    static QCoro::Task<Opened<MapPatch>> open(QString path);

    MapPatch(MapPatch &&) = default;
    MapPatch &operator=(MapPatch &&) = default;

    // Writes the one patch file with the same effect as the chain `patches` (oldest first) to
    // `path`, through `path` + ".part". Throws MapError(argument) "nothing to merge" for an empty
    // chain and passes read and write failures on with their cause ("No space left on device"),
    // removing the ".part" file and leaving `path` untouched.
    // Memory stays bounded by the chain's indexes, whatever the number of tiles its runs cover.
    static QCoro::Task<void> merge(std::vector<const MapPatch *> patches, QString path);
    // The same merge without a coroutine, for a worker thread: the patches must not be used
    // elsewhere until it returns.
    static void mergeNow(const std::vector<const MapPatch *> &patches, const QString &path);

    const QString &path() const { return m_path; }
    // The file's length when it was opened.
    qint64 fileSize() const { return m_fileSize; }
    const QString &fromBuild() const { return m_fromBuild; }
    const QString &toBuild() const { return m_toBuild; }
    quint8 reserved() const { return m_reserved; }

    const std::vector<quint64> &changedIds() const { return m_changedIds; }
    const std::vector<qint32> &changedRuns() const { return m_changedRuns; }
    const std::vector<qint32> &changedLengths() const { return m_changedLengths; }
    const std::vector<quint64> &changedOffsets() const { return m_changedOffsets; }
    const std::vector<quint64> &deletedIds() const { return m_deletedIds; }
    const std::vector<qint32> &deletedRuns() const { return m_deletedRuns; }

    // Index of the changed run holding the id, if any.
    std::optional<std::size_t> changedEntryOf(quint64 tileId) const;
    // Whether a deleted run holds the id.
    bool deletes(quint64 tileId) const;

    // The data of the changed run holding the id, or none.
    QCoro::Task<std::optional<QByteArray>> tile(quint64 tileId) const;
    // The data of changed entry `k` (from the mapping when the file is mapped); throws
    // MapError(io) when the file does not hold all of it.
    QByteArray changedData(std::size_t k) const;
    // Reads `length` bytes of the file itself at `offset` (for bulk copies); throws MapError(io)
    // when the file no longer holds them.
    QByteArray readData(quint64 offset, qint64 length) const;
    // The data of changed entry `k` decoded under `compression` (the country file's tile
    // compression), straight out of the mapping when the file is mapped.
    QByteArray decodedData(std::size_t k, quint8 compression) const;

    void close();

private:
    MapPatch() = default;
    QByteArrayView mappedData(const QByteArrayView &file, std::size_t k) const;

    QString m_path;
    QString m_fromBuild;
    QString m_toBuild;
    quint8 m_reserved = 0;
    qint64 m_fileSize = 0;
    std::vector<quint64> m_changedIds;
    std::vector<qint32> m_changedRuns;
    std::vector<qint32> m_changedLengths;
    std::vector<quint64> m_changedOffsets;
    std::vector<quint64> m_deletedIds;
    std::vector<qint32> m_deletedRuns;
    std::unique_ptr<DiskBytes> m_bytes;
};

} // namespace corvane::offline
