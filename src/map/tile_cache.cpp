/*
 * Keeps map tiles in two stores: decoded images in memory and fetched bytes in files. The memory
 * store pairs a list ordered by use with an index of list iterators, and both change together
 * along with the byte count. The disk store writes a file per key, counts the bytes written and
 * now and then walks its folder to drop the oldest files. The async functions run the disk store
 * on the global thread pool and share ownership of it until their task is done.
 */
#include "map/tile_cache.h"

#include "core/whole_file.h"
#include "map/map_log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace corvane::map {

namespace {

qint64 imageBytes(const QImage &image) { return image.sizeInBytes(); }

} // namespace

// Moves the entry to the front of the list; splice leaves its iterator in the index valid. The
// pointer returned lasts only until the entry is replaced, trimmed or cleared, so copy the image
// to keep it across an insert().
const QImage *MemoryTileCache::find(const QString &key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return nullptr;
    m_order.splice(m_order.begin(), m_order, it.value());
    return &it.value()->image;
}

void MemoryTileCache::insert(const QString &key, const QImage &image)
{
    // An entry with the same key is taken out whole first, so its bytes aren't counted twice.
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_bytes -= imageBytes(it.value()->image);
        m_order.erase(it.value());
        m_index.erase(it);
    }
    m_order.push_front({key, image});
    m_index.insert(key, m_order.begin());
    m_bytes += imageBytes(image);
    trim();
}

void MemoryTileCache::clear()
{
    m_order.clear();
    m_index.clear();
    m_bytes = 0;
}

// A lower limit takes effect at once.
void MemoryTileCache::setLimit(qint64 bytes)
{
    m_limit = bytes;
    trim();
}

void MemoryTileCache::trim()
{
    // The newest entry always stays, even when it alone is above the limit.
    while (m_bytes > m_limit && m_order.size() > 1) {
        const Entry &last = m_order.back();
        m_bytes -= imageBytes(last.image);
        // The key lives in the list entry, so the index entry has to go before pop_back() destroys
        // it.
        m_index.remove(last.key);
        m_order.pop_back();
    }
}

DiskTileCache::DiskTileCache(QString dir, qint64 limitBytes) : m_dir(std::move(dir)), m_limit(limitBytes)
{
    QDir().mkpath(m_dir);
}

// A SHA-1 hash has 40 hex digits: the first 2 name the folder, the other 38 the file. Any key
// gives a valid file name this way, whatever characters it holds.
QString DiskTileCache::pathFor(const QString &key) const
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    // Two levels keep folders small.
    return m_dir + QLatin1Char('/') + QString::fromLatin1(hash.left(2)) + QLatin1Char('/')
        + QString::fromLatin1(hash.mid(2)) + QStringLiteral(".tile");
}

std::optional<QByteArray> DiskTileCache::read(const QString &key) const
{
    QFile file(pathFor(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // An empty file counts as a miss.
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

bool DiskTileCache::write(const QString &key, const QByteArray &bytes)
{
    const QString path = pathFor(key);
    // The folder of the first two digits may not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    try {
        writeWholeFile(path, bytes, FileAccess::Shared);
    } catch (const FileWriteError &e) {
        qCWarning(lcMap).noquote() << "tile cache:" << e.what();
        return false;
    }
    bool due = false;
    {
        // Guards the counter only and is released before trim(), which locks the same
        // non-recursive mutex and would otherwise block forever. Resetting the counter under the
        // lock lets just one of several writers start the trim. With a limit of 100 MB that
        // happens once more than 5 MB have been written.
        QMutexLocker lock(&m_mutex);
        m_writtenSinceTrim += bytes.size();
        // Trimming walks the folder: do it after every 5 % of the limit written.
        due = m_writtenSinceTrim > m_limit / 20;
        if (due)
            m_writtenSinceTrim = 0;
    }
    if (due)
        trim();
    return true;
}

void DiskTileCache::trim()
{
    QMutexLocker lock(&m_mutex);
    struct File {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    std::vector<File> files;
    qint64 total = 0;
    const QStringList tiles{QStringLiteral("*.tile")};
    QDirIterator it(m_dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (QDir::match(tiles, info.fileName())) {
            files.push_back({info.filePath(), info.size(), info.lastModified()});
            total += info.size();
        } else if (const QString of = leftoverOf(info.fileName(), tiles); !of.isEmpty()) {
            // What a cut write left is never served: it goes whatever the room.
            if (!removeSaveLeftover(info.filePath(), QDir(info.path()).filePath(of)))
                total += info.size();
        }
    }
    if (total <= m_limit)
        return;
    // Reading a tile doesn't change its modified time, so age here means time since the write, not
    // since the last use.
    std::sort(files.begin(), files.end(), [](const File &a, const File &b) { return a.modified < b.modified; });
    for (const File &f : files) {
        if (total <= m_limit)
            break;
        // A file that can't be removed still takes room and stays in the total, so the loop goes
        // on to the next one.
        if (QFile::remove(f.path))
            total -= f.size;
    }
}

// A miss arrives as an empty optional in a finished future. QPromise can't be copied, so the task
// and this function share it through a pointer.
QFuture<std::optional<QByteArray>> readAsync(std::shared_ptr<DiskTileCache> cache, QString key)
{
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    auto future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, cache = std::move(cache), key = std::move(key)] {
        promise->addResult(cache->read(key));
        promise->finish();
    });
    return future;
}

// The result of the write is dropped here; a failure shows only in the log.
void writeAsync(std::shared_ptr<DiskTileCache> cache, QString key, QByteArray bytes)
{
    QThreadPool::globalInstance()->start([cache = std::move(cache), key = std::move(key), bytes = std::move(bytes)] {
        cache->write(key, bytes);
    });
}

} // namespace corvane::map
