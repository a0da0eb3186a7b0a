#include "offline/gzip.h"

#include "offline/map_error.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace corvane::offline {

namespace {
constexpr int kGzipWindow = 15 + 16; // zlib's flag for a gzip wrapper
constexpr int kChunk = 64 * 1024;

[[noreturn]] void corrupt(const QString &why)
{
    throw MapError(MapError::Reason::format, QStringLiteral("gzip: %1").arg(why));
}

// One inflate state kept for the thread's lifetime: map tiles are small, and setting up and
// tearing down a decoder for each one would cost more than decoding it.
class Inflater {
public:
    Inflater() { m_ready = inflateInit2(&m_zs, kGzipWindow) == Z_OK; }
    ~Inflater()
    {
        if (m_ready)
            inflateEnd(&m_zs);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // The decoder, reset for a new stream.
    z_stream &fresh()
    {
        if (!m_ready || inflateReset(&m_zs) != Z_OK)
            corrupt(QStringLiteral("cannot start the decoder"));
        return m_zs;
    }

private:
    z_stream m_zs{};
    bool m_ready = false;
};

// A first guess of the decoded size: the stream's trailer states it (modulo 2^32), but the bytes
// are untrusted, so the guess never passes what deflate can produce from this input (1032:1).
qint64 sizeGuess(QByteArrayView data, qint64 limit)
{
    constexpr qint64 kMaxRatio = 1032;
    qint64 guess = 4 * data.size();
    if (data.size() >= 18)
        guess = qFromLittleEndian<quint32>(data.data() + data.size() - 4);
    return std::clamp<qint64>(guess, 1, std::min(limit, kMaxRatio * data.size() + 1));
}

} // namespace

QByteArray gunzip(QByteArrayView data, qint64 maxOutput)
{
    thread_local Inflater inflater;
    z_stream &zs = inflater.fresh();
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = uInt(data.size());

    // One byte beyond the cap tells a stream that exceeds it from one that just fills it.
    const qint64 limit = maxOutput + 1;
    QByteArray out(sizeGuess(data, limit), Qt::Uninitialized);
    qint64 produced = 0;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(std::min<qint64>(out.size() - produced, std::numeric_limits<uInt>::max()));
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced = reinterpret_cast<char *>(zs.next_out) - out.data();
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            corrupt(QStringLiteral("corrupt data"));
        if (zs.avail_out != 0)
            corrupt(QStringLiteral("truncated data")); // it stopped for want of input
        if (out.size() >= limit)
            corrupt(QStringLiteral("data inflates beyond %1 bytes").arg(maxOutput));
        out.resize(std::min(limit, 2 * out.size()));
    }
    if (produced > maxOutput)
        corrupt(QStringLiteral("data inflates beyond %1 bytes").arg(maxOutput));
    out.truncate(produced);
    return out;
}

QByteArray gzip(const QByteArray &data)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw MapError(MapError::Reason::format, QStringLiteral("gzip: cannot start the encoder"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[kChunk];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = kChunk;
        rc = deflate(&zs, Z_FINISH);
        out.append(buffer, kChunk - zs.avail_out);
    }
    deflateEnd(&zs);
    return out;
}

} // namespace corvane::offline
