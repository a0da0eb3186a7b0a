#pragma once

#include "offline/byte_source.h"

#include <QFile>

#include <memory>

namespace corvane::offline {

// Random access to one local file. Lookups take their bytes from a read-only memory mapping where
// the platform can map the file (`mapping()`); `read` and `readNow` read the file itself, so a bulk
// copy notices a file cut short since it was opened. Reads complete in the order they were asked;
// a read never allocates more than the bytes the file still holds. Map files are never changed in
// place (a new version is renamed over the old), so the mapping always shows the whole file as it
// was opened.
class DiskBytes final : public ByteSource {
public:
    enum class Access {
        mapped, // map the file, or read it when it cannot be mapped
        reads,  // read it with seek and read
    };

    // Opens `path` for reading; throws MapError(io) with the file system's message when it cannot.
    static std::unique_ptr<DiskBytes> open(const QString &path, Access access = Access::mapped);

    QCoro::Task<QByteArray> read(qint64 offset, qint64 length) override;
    // The same read without a coroutine frame, for callers that stream many pieces.
    QByteArray readNow(qint64 offset, qint64 length);
    void close() override;
    std::optional<qint64> size() const override;
    MappedBytes mapping() const override;
    bool isOpen() const { return m_handle != nullptr; }
    bool isMapped() const { return m_handle && m_handle->mapped; }

private:
    // The open file and its mapping; lookups under way may hold it a moment past close().
    struct Handle {
        QFile file;
        qint64 size = 0; // taken at open: the file is only read, and a file cut short later reads short
        bool mapped = false;
        QByteArrayView bytes; // the mapping, when mapped
    };

    explicit DiskBytes(const QString &path);
    QString m_path;
    std::shared_ptr<Handle> m_handle;
};

// The bytes of [offset, offset + length) that the mapping holds (fewer at its end, none past it).
// Pages of a range of several that are not in memory yet are asked for at once.
QByteArrayView mappedRange(const QByteArrayView &bytes, qint64 offset, qint64 length);

} // namespace corvane::offline
