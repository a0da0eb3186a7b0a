#include "offline/map_transfer.h"

#include "core/completer.h"
#include "core/whole_file.h"
#include "offline/map_error.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corvane::offline {

namespace {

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
        const auto mode = QIODevice::WriteOnly | QIODevice::Unbuffered | (append ? QIODevice::Append : QIODevice::Truncate);
        if (!m_file.open(mode))
            throw MapError(MapError::Reason::io, QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString()));
        m_length = m_file.size();
    }

    void write(const QByteArray &bytes) override
    {
        const qint64 done = writeAll(m_file, bytes.constData(), bytes.size());
        if (done == bytes.size()) {
            m_length += done;
            return;
        }
        const QString reason = m_file.errorString();
        const bool full = m_file.error() == QFileDevice::ResourceError; // what Qt makes of ENOSPC
        m_file.resize(m_length); // a torn write is cut back, so the file stays a clean prefix
        throw MapError(full ? MapError::Reason::noSpace : MapError::Reason::io,
                       QStringLiteral("write to %1 failed: %2").arg(m_file.fileName(), reason));
    }

    void finish() override
    {
        const bool synced = syncHandle(m_file);
        m_file.close();
        if (!synced)
            throw MapError(MapError::Reason::io, QStringLiteral("cannot sync %1").arg(m_file.fileName()));
    }

private:
    QFile m_file;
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

BodyStream::BodyStream(QNetworkAccessManager &client, QNetworkRequest request, Clock &clock)
    : m_clock(clock)
{
    // Byte ranges count in the file itself, never in a compressed transfer of it.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = client.get(request);
    m_reply->setReadBufferSize(kBufferBytes);
}

BodyStream::~BodyStream()
{
    if (m_reply) {
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString BodyStream::where() const { return m_reply ? m_reply->url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) : QString(); }

QCoro::Task<bool> BodyStream::waitFor(std::function<bool()> ready, Millis limit)
{
    if (!m_reply || ready() || m_reply->isFinished())
        co_return true;
    Completer<void> woke;
    QNetworkReply *r = m_reply;
    auto wake = [woke, ready, r]() mutable {
        if (ready() || r->isFinished())
            woke.complete();
    };
    const auto a = QObject::connect(r, &QNetworkReply::readyRead, r, wake);
    const auto b = QObject::connect(r, &QNetworkReply::metaDataChanged, r, wake);
    const auto c = QObject::connect(r, &QNetworkReply::finished, r, [woke]() mutable { woke.complete(); });
    const auto d = QObject::connect(r, &QObject::destroyed, [woke]() mutable { woke.complete(); });
    const bool inTime = co_await woke.waitFor(m_clock, limit);
    QObject::disconnect(a);
    QObject::disconnect(b);
    QObject::disconnect(c);
    QObject::disconnect(d);
    co_return inTime;
}

QCoro::Task<int> BodyStream::head(Millis limit)
{
    auto hasStatus = [this] { return m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); };
    const bool inTime = co_await waitFor(hasStatus, limit);
    if (!m_reply)
        throw MapError(MapError::Reason::http, QStringLiteral("request dropped"));
    if (!inTime) {
        m_reply->abort();
        throw MapError(MapError::Reason::timeout,
                       QStringLiteral("no answer within %1 s from %2").arg(limit.count() / 1000).arg(where()));
    }
    if (!hasStatus())
        throw MapError(MapError::Reason::http, QStringLiteral("%1 (%2)").arg(m_reply->errorString(), where()));
    co_return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

std::optional<qint64> BodyStream::rangeStart() const
{
    if (!m_reply)
        return std::nullopt;
    const QByteArray value = m_reply->rawHeader("Content-Range").trimmed();
    const qsizetype dash = value.indexOf('-');
    if (!value.startsWith("bytes ") || dash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 start = value.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(start) : std::nullopt;
}

std::optional<qint64> BodyStream::contentLength() const
{
    if (!m_reply)
        return std::nullopt;
    bool ok = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    return ok ? std::optional<qint64>(length) : std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> BodyStream::next(Millis silence)
{
    auto hasData = [this] { return m_reply && m_reply->bytesAvailable() > 0; };
    const bool inTime = co_await waitFor(hasData, silence);
    if (!m_reply)
        throw MapError(MapError::Reason::http, QStringLiteral("request dropped"));
    if (m_reply->bytesAvailable() > 0)
        co_return m_reply->read(kChunkBytes);
    if (!inTime) {
        m_reply->abort();
        throw MapError(MapError::Reason::timeout,
                       QStringLiteral("no data for %1 s from %2").arg(silence.count() / 1000).arg(where()));
    }
    if (m_reply->error() != QNetworkReply::NoError)
        throw MapError(MapError::Reason::http, QStringLiteral("%1 (%2)").arg(m_reply->errorString(), where()));
    co_return std::nullopt;
}

} // namespace corvane::offline
