#include "offline/disk_bytes.h"

#include "offline/map_error.h"

#include <algorithm>

namespace corvane::offline {

DiskBytes::DiskBytes(const QString &path)
    : m_file(path)
{
}

std::unique_ptr<DiskBytes> DiskBytes::open(const QString &path)
{
    std::unique_ptr<DiskBytes> d(new DiskBytes(path));
    if (!d->m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw MapError(MapError::Reason::io, QStringLiteral("%1: %2").arg(path, d->m_file.errorString()));
    d->m_size = d->m_file.size();
    return d;
}

QCoro::Task<QByteArray> DiskBytes::read(qint64 offset, qint64 length)
{
    co_return readNow(offset, length);
}

QByteArray DiskBytes::readNow(qint64 offset, qint64 length)
{
    if (!m_file.isOpen())
        throw MapError(MapError::Reason::closed, QStringLiteral("%1: file closed").arg(m_file.fileName()));
    if (offset < 0 || length < 0)
        throw MapError(MapError::Reason::argument, QStringLiteral("negative read range"));
    // Clamp to what the file holds so that a length taken from the file itself never makes a
    // huge allocation.
    const qint64 available = std::max<qint64>(0, m_size - offset);
    const qint64 wanted = std::min(length, available);
    if (wanted == 0)
        return {};
    if (!m_file.seek(offset))
        throw MapError(MapError::Reason::io, QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString()));
    QByteArray bytes(wanted, Qt::Uninitialized);
    const qint64 got = m_file.read(bytes.data(), wanted);
    if (got < 0)
        throw MapError(MapError::Reason::io, QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString()));
    bytes.truncate(got);
    return bytes;
}

void DiskBytes::close()
{
    m_file.close();
}

std::optional<qint64> DiskBytes::size() const
{
    if (!m_file.isOpen())
        return std::nullopt;
    return m_size;
}

} // namespace corvane::offline
