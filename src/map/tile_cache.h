#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>

namespace corvane::map {

// Decoded tile images kept in memory, least recently used dropped first once the images together
// take more than the limit. Event-loop thread only.
class MemoryTileCache {
public:
    explicit MemoryTileCache(qint64 limitBytes = 96ll << 20) : m_limit(limitBytes) {}

    const QImage *find(const QString &key); // marks it used
    bool contains(const QString &key) const { return m_index.contains(key); }
    void insert(const QString &key, const QImage &image);
    void clear();
    void setLimit(qint64 bytes);

    int count() const { return int(m_index.size()); }
    qint64 bytes() const { return m_bytes; }

private:
    struct Entry {
        QString key;
        QImage image;
    };
    void trim();

    qint64 m_limit;
    qint64 m_bytes = 0;
    std::list<Entry> m_order; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

// Tile bytes as fetched, kept on disk under a folder, one file per tile named by a hash of its key.
// Files are written atomically. Thread-safe: reads and writes run on worker threads.
class DiskTileCache {
public:
    DiskTileCache(QString dir, qint64 limitBytes);

    std::optional<QByteArray> read(const QString &key) const;
    // Keeps the bytes of a tile; false (logged) when they could not be written whole, and then
    // the tile's file holds what it held before.
    bool write(const QString &key, const QByteArray &bytes);
    // Removes what cut writes left, and the least recently written files until the folder holds
    // at most the limit.
    void trim();

    QString dir() const { return m_dir; }
    QString pathFor(const QString &key) const;

private:
    const QString m_dir;
    const qint64 m_limit;
    mutable QMutex m_mutex;
    qint64 m_writtenSinceTrim = 0;
};

// Reads and writes of a disk cache on worker threads.
QFuture<std::optional<QByteArray>> readAsync(std::shared_ptr<DiskTileCache> cache, QString key);
void writeAsync(std::shared_ptr<DiskTileCache> cache, QString key, QByteArray bytes);

} // namespace corvane::map
