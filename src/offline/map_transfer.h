#pragma once

#include "core/clock.h"
#include "net/http.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>


namespace corvane::offline {

// A file a download writes into. Every write either lands whole or throws MapError(io) with the
// system's reason, leaving the file a clean prefix of what was written before.
class PartWriter {
public:
    virtual ~PartWriter() = default;
    virtual void write(const QByteArray &bytes) = 0;
    // Puts everything written on the disk (fsync) and closes the file; throws MapError(io).
    virtual void finish() = 0;
};

// Opens `path` for writing, from the start or appending; throws MapError(io).
using PartWriterFactory = std::function<std::unique_ptr<PartWriter>(const QString &path, bool append)>;

// The real writer: unbuffered writes to the file, a failed write cut back to the last whole one.
std::unique_ptr<PartWriter> openPartWriter(const QString &path, bool append);

// Puts a folder's entries (a rename into it) on the disk; false where that cannot be done.
bool syncFolder(const QString &path);

// One GET whose body is read in chunks, with time limits on the Clock: the answer's head within
// one limit, and no longer than another between two chunks. The transport keeps at most
// `kBufferBytes` of the body in memory; the rest waits in the socket. The request ends with the
// stream. Event-loop thread only.
class BodyStream {
public:
    static constexpr qint64 kBufferBytes = 256 * 1024;
    static constexpr qint64 kChunkBytes = 64 * 1024;

    // Starts the GET of `url` (redirects followed to the same or a safer scheme, at most 5).
    BodyStream(QUrl url, net::RawHeaders headers, Clock &clock);
    ~BodyStream();
    BodyStream(const BodyStream &) = delete;
    BodyStream &operator=(const BodyStream &) = delete;

    // The answer's status. Throws MapError(timeout) when no head came within `limit`, MapError(http)
    // when the connection failed before it.
    QCoro::Task<int> head(Millis limit);
    // The next chunk of the body, or none at its end. Throws MapError(timeout) after `silence`
    // without data, MapError(http) when the connection broke.
    QCoro::Task<std::optional<QByteArray>> next(Millis silence);

    // Where a 206 answer's body starts in the file ("Content-Range: bytes 100-199/5000" gives 100),
    // or none when the answer does not say.
    std::optional<qint64> rangeStart() const;
    // The length of the body the answer announces, or none when it does not say.
    std::optional<qint64> contentLength() const;

    // What the running request has told so far.
    struct State;

private:
    // Waits until `ready` holds or the answer has ended, at most `limit`; false when the time ran out.
    QCoro::Task<bool> waitFor(std::function<bool()> ready, Millis limit);
    QString where() const;

    Clock &m_clock;
    QUrl m_url;
    std::shared_ptr<State> m_state;
    // The request ends when this goes.
    std::unique_ptr<QObject> m_owner;
};

} // namespace corvane::offline
