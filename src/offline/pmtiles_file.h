#pragma once

#include "offline/byte_source.h"
#include "offline/lru_cache.h"
#include "offline/opened.h"
#include "offline/pm_directory.h"
#include "offline/pm_header.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>


namespace corvane {
class Clock;
}

namespace corvane::offline {

// One open country file (PMTiles version 3, vector tiles): walks its directories to the bytes of
// a tile. Copies share the file and its leaf cache. Event-loop thread only.
class PmTilesFile {
public:
    static constexpr std::size_t kMaxCachedLeaves = 64;
    // The entries of the cached leaves together take at most this much memory.
    static constexpr std::size_t kMaxCachedLeafBytes = 64 * 1024 * 1024;
    static constexpr int kMaxDirectoryDepth = 4; // the root and at most three levels of leaves

    // Opens a local file, read through a memory mapping where it can be mapped. Refused (with the
    // reason) when it is not a version 3 file of vector tiles or its root directory cannot be read;
    // throws MapError(io) when the file cannot be opened at all.
    static QCoro::Task<Opened<PmTilesFile>> open(QString path);
    // Opens a file on a server through 64 KiB range requests made while `owner` lives. Refused on any
    // failure, a failed request included.
    static QCoro::Task<Opened<PmTilesFile>> openUrl(QUrl url, QObject *owner, Clock &clock);
    // Opens a file over any byte source (a remote one, or one a test provides). Refused on any
    // failure; the source is closed then.
    static QCoro::Task<Opened<PmTilesFile>> openSource(QString path, std::unique_ptr<ByteSource> source);

    void close();

    const QString &path() const { return m_d->path; }
    const PmHeader &header() const { return m_d->header; }
    const std::vector<PmEntry> &root() const { return m_d->root; }
    std::size_t cachedLeaves() const { return m_d->leafCache.size(); }
    // The memory the entries of the cached leaves take.
    std::size_t cachedLeafBytes() const { return m_d->leafBytes; }

    // The tile's bytes as stored (still compressed), or none. Throws MapError(argument) for a zoom
    // above 26; read failures of the source pass on.
    QCoro::Task<std::optional<QByteArray>> tile(int z, qint64 x, qint64 y) const;
    QCoro::Task<std::optional<QByteArray>> tileById(quint64 tileId) const;
    // The tile gzip-decoded when the file's tiles are gzip-compressed, or none. From a mapped file
    // the tile is decoded straight out of the mapping.
    QCoro::Task<std::optional<QByteArray>> vectorTile(int z, qint64 x, qint64 y) const;
    QCoro::Task<std::optional<QByteArray>> vectorTileById(quint64 tileId) const;
    // Whether the tile can be in this file: inside its zoom range and bounds.
    bool covers(int z, qint64 x, qint64 y) const;

    // Decodes bytes stored under `compression` (gzip for 2; other codes give the bytes unchanged).
    static QByteArray inflate(const QByteArray &bytes, quint8 compression);
    static QByteArray inflate(QByteArrayView bytes, quint8 compression);

private:
    struct State {
        QString path;
        std::unique_ptr<ByteSource> source;
        PmHeader header;
        std::vector<PmEntry> root;
        LruCache<quint64, std::shared_ptr<const std::vector<PmEntry>>> leafCache;
        std::size_t leafBytes = 0; // of the entries in leafCache
    };
    explicit PmTilesFile(std::shared_ptr<State> d)
        : m_d(std::move(d))
    {
    }
    // A tile asked for by its place on the grid, or by its id when `z` is negative.
    struct Ask {
        int z = -1;
        qint64 x = 0;
        qint64 y = 0;
        quint64 id = 0;
    };
    // One coroutine for the whole lookup: from a mapped file it never suspends.
    static QCoro::Task<std::optional<QByteArray>> lookup(std::shared_ptr<State> d, Ask ask, bool decode);
    static std::shared_ptr<const std::vector<PmEntry>> parseLeaf(const State &d, QByteArrayView raw);

    std::shared_ptr<State> m_d;
};

} // namespace corvane::offline
