#include "offline/disk_bytes.h"

#include "offline/log.h"
#include "offline/map_error.h"

#include <algorithm>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace corvane::offline {

namespace {

#if defined(Q_OS_UNIX)
const qint64 kPageSize = ::sysconf(_SC_PAGESIZE);

// Lookups jump about the file: a page that is not in memory yet is read alone rather than with a
// read-ahead window around it (which may be megabytes).
void expectRandomAccess(QByteArrayView mapping)
{
    ::madvise(const_cast<char *>(mapping.data()), size_t(mapping.size()), MADV_RANDOM);
}

// A range of several pages is read in one request instead of one page fault after another.
void prefetch(QByteArrayView range)
{
    const auto begin = quintptr(range.data());
    const auto end = begin + quintptr(range.size());
    const quintptr first = begin & ~quintptr(kPageSize - 1);
    if (end - first <= quintptr(kPageSize))
        return;
    ::madvise(reinterpret_cast<void *>(first), size_t(end - first), MADV_WILLNEED);
}
#else
void expectRandomAccess(QByteArrayView) {}
void prefetch(QByteArrayView) {}
#endif

} // namespace

DiskBytes::DiskBytes(const QString &path)
    : m_path(path)
{
}

std::unique_ptr<DiskBytes> DiskBytes::open(const QString &path, Access access)
{
    std::unique_ptr<DiskBytes> d(new DiskBytes(path));
    auto handle = std::make_shared<Handle>();
    handle->file.setFileName(path);
    if (!handle->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw MapError(MapError::Reason::io, QStringLiteral("%1: %2").arg(path, handle->file.errorString()));
    handle->size = handle->file.size();
    // An empty file has nothing to map; it reads as empty either way.
    if (access == Access::mapped && handle->size > 0) {
        if (const uchar *p = handle->file.map(0, handle->size)) {
            handle->mapped = true;
            handle->bytes = QByteArrayView(p, handle->size);
            expectRandomAccess(handle->bytes);
        } else {
            qCDebug(lcOffline) << "reading without a mapping:" << path << handle->file.errorString();
        }
    }
    d->m_handle = std::move(handle);
    return d;
}

QCoro::Task<QByteArray> DiskBytes::read(qint64 offset, qint64 length)
{
    co_return readNow(offset, length);
}

QByteArray DiskBytes::readNow(qint64 offset, qint64 length)
{
    if (!m_handle)
        throw MapError(MapError::Reason::closed, QStringLiteral("%1: file closed").arg(m_path));
    if (offset < 0 || length < 0)
        throw MapError(MapError::Reason::argument, QStringLiteral("negative read range"));
    // Clamp to what the file holds so that a length taken from the file itself never makes a
    // huge allocation.
    QFile &file = m_handle->file;
    const qint64 available = std::max<qint64>(0, m_handle->size - offset);
    const qint64 wanted = std::min(length, available);
    if (wanted == 0)
        return {};
    if (!file.seek(offset))
        throw MapError(MapError::Reason::io, QStringLiteral("%1: %2").arg(m_path, file.errorString()));
    QByteArray bytes(wanted, Qt::Uninitialized);
    const qint64 got = file.read(bytes.data(), wanted);
    if (got < 0)
        throw MapError(MapError::Reason::io, QStringLiteral("%1: %2").arg(m_path, file.errorString()));
    bytes.truncate(got);
    return bytes;
}

void DiskBytes::close()
{
    m_handle.reset();
}

std::optional<qint64> DiskBytes::size() const
{
    if (!m_handle)
        return std::nullopt;
    return m_handle->size;
}

MappedBytes DiskBytes::mapping() const
{
    // Shares the handle: the mapping is released with the last of the file and its holders.
    if (!m_handle || !m_handle->mapped)
        return nullptr;
    return MappedBytes(m_handle, &m_handle->bytes);
}

QByteArrayView mappedRange(const QByteArrayView &bytes, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || offset >= bytes.size())
        return {};
    const QByteArrayView range = bytes.sliced(offset, std::min(length, bytes.size() - offset));
    prefetch(range);
    return range;
}

} // namespace corvane::offline
