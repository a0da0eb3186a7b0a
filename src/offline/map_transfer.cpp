/*
 * Reads one HTTP GET in chunks and writes chunks to a file that can be continued later. BodyStream
 * starts the request in its constructor, and the request reports through a shared State: the head,
 * a bounded queue of bytes, an error and an end flag. Each report completes wake, on which head()
 * and next() wait through waitFor. rangeStart and contentLength have nothing to give until the
 * head is in. On the file side, write() may be called repeatedly, and finish() comes last because
 * it closes the file.
 */
#include "offline/map_transfer.h"

#include "core/completer.h"
#include "core/error_text.h"
#include "core/whole_file.h"
#include "net/transport.h"
#include "offline/map_error.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corvane::offline {

namespace {

// Where there is no fsync, only Qt's own flush is done.
bool syncHandle(QFile &file)
{
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return file.flush();
#endif
}

class FilePartWriter final : public PartWriter {
public:
    FilePartWriter(const QString &path, bool append)
        : m_file(path)
    {
        // Unbuffered, so a full disk shows up in the write() that hit it and not in some later
        // flush.
        const auto mode = QIODevice::WriteOnly | QIODevice::Unbuffered | (append ? QIODevice::Append : QIODevice::Truncate);
        if (!m_file.open(mode))
            throw MapError(MapError::Reason::io, QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString()));
        // When appending, this is the size already there: a failed first write to a 1000-byte part
        // cuts back to 1000, not to 0.
        m_length = m_file.size();
    }

    void write(const QByteArray &bytes) override
    {
        const qint64 done = writeAll(m_file, bytes.constData(), bytes.size());
        if (done == bytes.size()) {
            m_length += done;
            return;
        }
        // Reason and error kind are read before resize, which can change the file's error state.
        const QString reason = m_file.errorString();
        const bool full = m_file.error() == QFileDevice::ResourceError; // what Qt makes of ENOSPC
        m_file.resize(m_length); // a torn write is cut back, so the file stays a clean prefix
        throw MapError(full ? MapError::Reason::noSpace : MapError::Reason::io,
                       QStringLiteral("write to %1 failed: %2").arg(m_file.fileName(), reason));
    }

    void finish() override
    {
        // The sync needs the open handle, so it comes before close; the throw waits until the file
        // is closed in either case.
        const bool synced = syncHandle(m_file);
        m_file.close();
        if (!synced)
            throw MapError(MapError::Reason::io, QStringLiteral("cannot sync %1").arg(m_file.fileName()));
    }

private:
    QFile m_file;
    // End of the last whole write. It moves only after all bytes of a write are in, so it is a
    // valid place to cut back to.
    qint64 m_length = 0;
};

} // namespace

std::unique_ptr<PartWriter> openPartWriter(const QString &path, bool append)
{
    return std::make_unique<FilePartWriter>(path, append);
}

bool syncFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    // A rename changes the folder and not the file, so syncing the file alone does not cover it.
    // O_DIRECTORY makes the open fail on anything but a folder.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// What the running request has told so far; shared with it, so that it may end after the stream.
struct BodyStream::State {
    std::shared_ptr<net::BodyQueue> queue = std::make_shared<net::BodyQueue>(kBufferBytes);
    std::optional<net::HttpAnswer> head;
    bool ended = false;
    std::exception_ptr error;
    // waitFor puts in a fresh one for each round of waiting.
    Completer<void> wake;

    void tell() { wake.complete(); }
};

namespace {

// A free function that owns its share of State, so it can finish after the BodyStream is gone.
// Nobody awaits it, so an exception is kept in State for head() and next() to report.
QCoro::Task<void> runStream(std::shared_ptr<BodyStream::State> state, Clock *clock, net::HttpRequest request,
                            net::Limits limits, net::Watch watch)
{
    const QString label = QStringLiteral("GET ") + request.url.path();
    try {
        co_await net::HttpTransport::instance().fetch(*clock, std::move(request), limits, std::move(watch), label);
    } catch (...) {
        state->error = std::current_exception();
    }
    // Set after the error and before the wake-up, so a woken reader finds both in place.
    state->ended = true;
    state->tell();
}

} // namespace

BodyStream::BodyStream(QUrl url, net::RawHeaders headers, Clock &clock)
    : m_clock(clock), m_url(std::move(url)), m_state(std::make_shared<State>()), m_owner(std::make_unique<QObject>())
{
    // Byte ranges count in the file itself, never in a compressed transfer of it.
    headers.append({QByteArray("Accept-Encoding"), QByteArray("identity")});
    net::Limits limits;
    // The stream times its answer itself; the transfer only ends with it.
    limits.timeout = std::chrono::hours(24 * 365);
    // The body goes through the bounded queue and is not collected whole, so its total size needs
    // no cap.
    limits.maxBody = std::numeric_limits<qint64>::max();
    limits.maxRedirects = 5;
    net::Watch watch;
    watch.context = m_owner.get();
    watch.body = m_state->queue;
    // Holds State weakly, so the callback does not keep it alive. The empty exception lets the
    // transfer go on whatever the status is; judging the status is left to the caller of head().
    watch.headRead = [state = std::weak_ptr<State>(m_state)](const net::HttpAnswer &head) {
        if (const auto s = state.lock()) {
            s->head = head;
            s->tell();
        }
        return std::exception_ptr();
    };
    watch.received = [state = std::weak_ptr<State>(m_state)] {
        if (const auto s = state.lock())
            s->tell();
    };
    // Not awaited: a QCoro task starts at once and runs on after its handle is dropped.
    runStream(m_state, &m_clock, net::HttpRequest{"GET", m_url, std::move(headers), {}, {}}, limits, std::move(watch));
}

BodyStream::~BodyStream() = default;

// The address for error messages, without user info or query.
QString BodyStream::where() const { return m_url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery); }

// True also when the answer ended without ready holding, so callers look at the state again. The
// loop is needed because the head, new data and the end share one wake.
QCoro::Task<bool> BodyStream::waitFor(std::function<bool()> ready, Millis limit)
{
    std::shared_ptr<State> state = m_state;
    while (!ready() && !state->ended) {
        Completer<void> woke;
        // Nothing suspends between the test above and this line, so on the one event-loop thread
        // no report can slip in between.
        state->wake = woke;
        if (!co_await woke.waitFor(m_clock, limit))
            co_return ready() || state->ended;
    }
    co_return true;
}

QCoro::Task<int> BodyStream::head(Millis limit)
{
    const bool inTime = co_await waitFor([this] { return m_state->head.has_value(); }, limit);
    // Looked at before time and error: a head that came counts even if the connection broke
    // afterwards.
    if (m_state->head)
        co_return m_state->head->status;
    if (!inTime) {
        m_owner.reset();
        throw MapError(MapError::Reason::timeout,
                       QStringLiteral("no answer within %1 s from %2").arg(limit.count() / 1000).arg(where()));
    }
    throw MapError(MapError::Reason::http, QStringLiteral("%1 (%2)").arg(errorText(m_state->error), where()));
}

std::optional<qint64> BodyStream::rangeStart() const
{
    if (!m_state->head)
        return std::nullopt;
    const QByteArray value = m_state->head->header("Content-Range").trimmed();
    const qsizetype dash = value.indexOf('-');
    if (!value.startsWith("bytes ") || dash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 start = value.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(start) : std::nullopt;
}

std::optional<qint64> BodyStream::contentLength() const
{
    if (!m_state->head)
        return std::nullopt;
    bool ok = false;
    const qint64 length = m_state->head->header("Content-Length").trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(length) : std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> BodyStream::next(Millis silence)
{
    const bool inTime = co_await waitFor([this] { return m_state->queue->available() > 0; }, silence);
    // Bytes still queued are handed out before a timeout, an error or the end is reported, so a
    // broken connection does not cost what had already arrived.
    if (m_state->queue->available() > 0)
        co_return m_state->queue->take(kChunkBytes);
    if (!inTime) {
        m_owner.reset();
        throw MapError(MapError::Reason::timeout,
                       QStringLiteral("no data for %1 s from %2").arg(silence.count() / 1000).arg(where()));
    }
    if (m_state->error)
        throw MapError(MapError::Reason::http, QStringLiteral("%1 (%2)").arg(errorText(m_state->error), where()));
    co_return std::nullopt;
}

} // namespace corvane::offline
