#pragma once

#include "offline/byte_source.h"
#include "offline/lru_cache.h"
#include "offline/pm_directory.h"
#include "offline/pm_header.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace corvane {
class Clock;
}

namespace corvane::offline {

// One open country file (PMTiles version 3, vector tiles): walks its directories to the bytes of
// a tile. Copies share the file and its leaf cache. Event-loop thread only.
class PmTilesFile {
public:
    static constexpr std::size_t kMaxCachedLeaves = 64;
    static constexpr int kMaxDirectoryDepth = 4; // the root and at most three levels of leaves

    // Opens a local file. None when it is not a version 3 file of vector tiles or its root
    // directory cannot be read; throws MapError(io) when the file cannot be opened at all.
    static QCoro::Task<std::optional<PmTilesFile>> open(QString path);
    // Opens a file on a server through 64 KiB range requests made with `client`. None on any failure.
    static QCoro::Task<std::optional<PmTilesFile>> openUrl(QUrl url, QNetworkAccessManager *client, Clock &clock);
    // Opens a file over any byte source (a remote one, or one a test provides). None on any failure;
    // the source is closed then.
    static QCoro::Task<std::optional<PmTilesFile>> openSource(QString path, std::unique_ptr<ByteSource> source);

    void close();

    const QString &path() const { return m_d->path; }
    const PmHeader &header() const { return m_d->header; }
    const std::vector<PmEntry> &root() const { return m_d->root; }
    std::size_t cachedLeaves() const { return m_d->leafCache.size(); }

    // The tile's bytes as stored (still compressed), or none. Throws MapError(argument) for a zoom
    // above 26; read failures of the source pass on.
    QCoro::Task<std::optional<QByteArray>> tile(int z, qint64 x, qint64 y) const;
    QCoro::Task<std::optional<QByteArray>> tileById(quint64 tileId) const;
    // The tile gzip-decoded when the file's tiles are gzip-compressed, or none.
    QCoro::Task<std::optional<QByteArray>> vectorTile(int z, qint64 x, qint64 y) const;
    // Whether the tile can be in this file: inside its zoom range and bounds.
    bool covers(int z, qint64 x, qint64 y) const;

    // Decodes bytes stored under `compression` (gzip for 2; other codes give the bytes unchanged).
    static QByteArray inflate(const QByteArray &bytes, quint8 compression);

private:
    struct State {
        QString path;
        std::unique_ptr<ByteSource> source;
        PmHeader header;
        std::vector<PmEntry> root;
        LruCache<quint64, std::shared_ptr<const std::vector<PmEntry>>> leafCache;
    };
    explicit PmTilesFile(std::shared_ptr<State> d)
        : m_d(std::move(d))
    {
    }
    static QCoro::Task<std::optional<QByteArray>> lookup(std::shared_ptr<State> d, quint64 tileId);

    std::shared_ptr<State> m_d;
};

} // namespace corvane::offline
