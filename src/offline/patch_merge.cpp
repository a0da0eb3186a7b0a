#include "core/whole_file.h"
#include "offline/chain_sweep.h"
#include "offline/map_error.h"
#include "offline/map_patch.h"
#include "offline/patch_format.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace corvane::offline {

namespace {

// Writes through a bounded buffer; every failure becomes MapError(io).
class StreamOut {
public:
    explicit StreamOut(const QString &path)
        : m_file(path)
    {
        // Unbuffered: a write the disk refuses fails here, with the system's reason, not later
        // in a flush that only knows that it failed.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            fail();
    }
    ~StreamOut() { m_file.close(); }

    void write(const QByteArray &bytes)
    {
        m_buffer += bytes;
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
    void flush()
    {
        if (writeAll(m_file, m_buffer.constData(), m_buffer.size()) != m_buffer.size())
            fail();
        m_buffer.clear();
    }
    void finish()
    {
        flush();
        if (!m_file.flush())
            fail();
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            fail();
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 20;
    [[noreturn]] void fail()
    {
        const QString why = m_file.errorString();
        m_file.close();
        throw MapError(MapError::Reason::io, QStringLiteral("%1: %2").arg(m_file.fileName(), why));
    }
    QFile m_file;
    QByteArray m_buffer;
};

// Reads one source patch's data with a small read-ahead: the runs of one patch come in the order of
// its entries, so its data is read front to back, mostly in small pieces.
class SourceReader {
public:
    SourceReader(const MapPatch *patch)
        : m_patch(patch)
    {
    }

    QByteArray read(quint64 offset, qint64 length)
    {
        if (offset >= m_start && offset - m_start + quint64(length) <= quint64(m_buffer.size()))
            return m_buffer.mid(qsizetype(offset - m_start), length);
        if (length >= kReadAhead)
            return m_patch->readData(offset, length);
        // A file cut short since it was opened makes readData fail rather than copy less.
        m_buffer = m_patch->readData(offset, std::max(length, std::min<qint64>(kReadAhead, m_patch->fileSize() - qint64(offset))));
        m_start = offset;
        return m_buffer.left(length);
    }

private:
    static constexpr qint64 kReadAhead = 64 * 1024;
    const MapPatch *m_patch;
    quint64 m_start = 0;
    QByteArray m_buffer;
};

QString lastOf(const std::vector<const MapPatch *> &chain) { return chain.back()->toBuild(); }

} // namespace

QCoro::Task<void> MapPatch::merge(std::vector<const MapPatch *> patches, QString path)
{
    mergeNow(patches, path);
    co_return;
}

void MapPatch::mergeNow(const std::vector<const MapPatch *> &patches, const QString &path)
{
    if (patches.empty())
        throw MapError(MapError::Reason::argument, QStringLiteral("nothing to merge"));

    quint64 changedRuns = 0;
    quint64 deletedRuns = 0;
    forEachChangedRun(patches, [&](quint64, qint32, int, std::size_t) { ++changedRuns; });
    forEachDeletedRun(patches, [&](quint64, qint32) { ++deletedRuns; });
    constexpr quint64 kMaxCount = std::numeric_limits<quint32>::max();
    if (changedRuns > kMaxCount || deletedRuns > kMaxCount)
        throw MapError(MapError::Reason::argument, QStringLiteral("too many runs for one patch file"));

    const QString part = path + QStringLiteral(".part");
    try {
        {
            StreamOut out(part);
            out.write(encodePatchHeader({patches.front()->fromBuild(), lastOf(patches), patches.back()->reserved(),
                                         quint32(changedRuns), quint32(deletedRuns)}));
            QByteArray index;
            forEachChangedRun(patches, [&](quint64 first, qint32 run, int p, std::size_t k) {
                appendChangedEntry(index, first, run, patches[p]->changedLengths()[k]);
                if (index.size() >= 64 * 1024) {
                    out.write(index);
                    index.clear();
                }
            });
            forEachDeletedRun(patches, [&](quint64 first, qint32 run) {
                appendDeletedEntry(index, first, run);
                if (index.size() >= 64 * 1024) {
                    out.write(index);
                    index.clear();
                }
            });
            out.write(index);
            // The data, copied from the source files in run order, in pieces of at most 1 MiB.
            constexpr qint64 kPiece = 1 << 20;
            std::vector<SourceReader> sources(patches.begin(), patches.end());
            forEachChangedRun(patches, [&](quint64, qint32, int p, std::size_t k) {
                const quint64 from = patches[p]->changedOffsets()[k];
                const qint64 length = patches[p]->changedLengths()[k];
                for (qint64 at = 0; at < length; at += kPiece)
                    out.write(sources[p].read(from + quint64(at), std::min(kPiece, length - at)));
            });
            out.finish();
        }

        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(part.toStdU16String()), std::filesystem::path(path.toStdU16String()), ec);
        if (ec)
            throw MapError(MapError::Reason::io, QStringLiteral("%1: %2").arg(path, QString::fromStdString(ec.message())));
    } catch (...) {
        // Half a merge is of no use to anyone, and on a full disk it keeps every other save failing.
        QFile::remove(part);
        throw;
    }
}

} // namespace corvane::offline
