#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace corvane::offline {

// A whole file held in memory by a read-only mapping. The bytes stay mapped while the pointer is
// held, even after their source was closed, so a lookup under way never reads freed memory.
using MappedBytes = std::shared_ptr<const QByteArrayView>;

// Random read access to the bytes of one map file, local or remote. Event-loop thread only.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `length` bytes at `offset`. A local source gives fewer at the end of the file; a remote
    // one fails with MapError(pastEnd) instead.
    virtual QCoro::Task<QByteArray> read(qint64 offset, qint64 length) = 0;
    // Releases the source; later reads fail with MapError(closed).
    virtual void close() = 0;
    // The source's size when it is known without a request.
    virtual std::optional<qint64> size() const { return std::nullopt; }
    // The whole file in memory when the source maps it; null otherwise, and after close().
    virtual MappedBytes mapping() const { return nullptr; }
};

// One HTTP range request of a remote file: exactly the bytes [offset, offset + length), or fewer
// when the file ends sooner.
using RangeFetch = std::function<QCoro::Task<QByteArray>(qint64 offset, qint64 length)>;

} // namespace corvane::offline
