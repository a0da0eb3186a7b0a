#pragma once

#include "offline/byte_source.h"

#include <QFile>

#include <memory>

namespace corvane::offline {

// Random access to one local file. Reads complete in the order they were asked; a read never
// allocates more than the bytes the file still holds.
class DiskBytes final : public ByteSource {
public:
    // Opens `path` for reading; throws MapError(io) with the file system's message when it cannot.
    static std::unique_ptr<DiskBytes> open(const QString &path);

    QCoro::Task<QByteArray> read(qint64 offset, qint64 length) override;
    // The same read without a coroutine frame, for callers that stream many pieces.
    QByteArray readNow(qint64 offset, qint64 length);
    void close() override;
    std::optional<qint64> size() const override;
    bool isOpen() const { return m_file.isOpen(); }

private:
    explicit DiskBytes(const QString &path);
    QFile m_file;
    qint64 m_size = 0; // taken at open: the file is only read, and a file cut short later reads short

};

} // namespace corvane::offline
