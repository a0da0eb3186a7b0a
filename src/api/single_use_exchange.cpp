#include "api/single_use_exchange.h"

#include "api/api_error.h"
#include "api/api_log.h"
#include "core/completer.h"

#include <QBuffer>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <utility>

namespace corvane {

namespace {

[[noreturn]] void garbled(const char *what)
{
    throw ApiError(ApiFailure::NoConnection, QStringLiteral("the server's answer is not HTTP: %1").arg(what));
}

// Bounds on what is not body: an answer's head and a line of the chunked framing.
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxLine = 4 * 1024;
// Bytes of an answer read in one turn of the event loop.
constexpr qint64 kReadPiece = 64 * 1024;

// The socket, the bytes received and the outcome of one exchange.
class Exchange : public QObject {
public:
    Exchange(Clock &clock, bool tls) : m_timer(clock.createTimer(this))
    {
        m_socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &Timer::timeout, this,
                [this] { fail(ApiError(ApiFailure::TimedOut, QStringLiteral("no answer in time")), true); });
        connect(m_socket, &QTcpSocket::readyRead, this, &Exchange::read);
        connect(m_socket, &QTcpSocket::disconnected, this, &Exchange::closedByPeer);
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError) {
                closedByPeer();
            } else {
                fail(ApiError(ApiFailure::NoConnection, m_socket->errorString()), true);
            }
        });
    }

    void start(const QUrl &url, const QByteArray &request, Millis timeout)
    {
        m_timer->start(timeout);
        const bool tls = url.scheme() == u"https";
        const quint16 port = quint16(url.port(tls ? 443 : 80));
        if (auto *ssl = qobject_cast<QSslSocket *>(m_socket))
            ssl->connectToHostEncrypted(url.host(), port);
        else
            m_socket->connectToHost(url.host(), port);
        // Written once; the socket sends it when the connection (and its TLS) is up.
        m_socket->write(request);
    }

    Completer<HttpAnswer> outcome;

private:
    void closedByPeer()
    {
        m_closed = true;
        read();
    }

    // Reads one piece of what has arrived; a further piece waits for the next turn of the event loop,
    // so that no turn is long however much is waiting and however finely it is chunked.
    void read()
    {
        m_readQueued = false;
        if (!outcome.isPending())
            return;
        try {
            std::optional<HttpAnswer> answer = m_reader.feed(m_socket->read(kReadPiece));
            const bool more = m_socket->bytesAvailable() > 0;
            if (!answer && !more && m_closed)
                answer = m_reader.close();
            if (answer) {
                finish();
                outcome.complete(std::move(*answer));
            } else if (more) {
                if (!m_readQueued) {
                    m_readQueued = true;
                    QMetaObject::invokeMethod(this, &Exchange::read, Qt::QueuedConnection);
                }
            } else if (m_closed) {
                fail(ApiError(ApiFailure::NoConnection, QStringLiteral("the connection was closed before an answer")),
                     false);
            }
        } catch (const ApiError &e) {
            fail(e, true);
        }
    }

    void fail(const ApiError &e, bool abort)
    {
        if (!outcome.isPending())
            return;
        finish(abort);
        outcome.fail(std::make_exception_ptr(e));
    }

    void finish(bool abort = false)
    {
        m_timer->stop();
        m_socket->disconnect(this);
        if (abort)
            m_socket->abort();
        else
            m_socket->close();
    }

    QTcpSocket *m_socket;
    Timer *m_timer;
    HttpAnswerReader m_reader;
    bool m_closed = false;
    bool m_readQueued = false;
};

} // namespace

HttpAnswerReader::HttpAnswerReader(qint64 maxBody) : m_maxBody(maxBody) {}

std::optional<HttpAnswer> HttpAnswerReader::feed(QByteArrayView bytes)
{
    if (m_stage == Stage::Given)
        return std::nullopt;
    while (!bytes.isEmpty() && m_stage != Stage::Done) {
        switch (m_stage) {
        case Stage::Head: {
            // Only the new bytes and the three before them can complete the blank line.
            const qsizetype from = std::max<qsizetype>(0, m_line.size() - 3);
            const qsizetype take = std::min(bytes.size(), kMaxHead - m_line.size() + 1);
            m_line.append(bytes.first(take));
            const qsizetype end = m_line.indexOf("\r\n\r\n", from);
            if (end < 0) {
                if (m_line.size() > kMaxHead)
                    garbled("the head is too long");
                bytes = bytes.sliced(take);
                break;
            }
            // What follows the head goes back to the stream.
            const qsizetype rest = m_line.size() - (end + 4);
            bytes = bytes.sliced(take - rest);
            m_line.truncate(end);
            readHead();
            break;
        }
        case Stage::Body:
            takeBody(bytes, m_remaining);
            if (m_remaining == 0)
                m_stage = Stage::Done;
            break;
        case Stage::UntilClosed:
            takeBody(bytes, bytes.size());
            break;
        case Stage::ChunkSize: {
            QByteArrayView line;
            if (!takeLine(bytes, line))
                break;
            bool ok = false;
            const qsizetype extension = line.indexOf(';');
            m_remaining = line.first(extension < 0 ? line.size() : extension).trimmed().toLongLong(&ok, 16);
            if (!ok || m_remaining < 0)
                garbled("bad chunk size");
            if (m_remaining > m_maxBody - m_answer.body.size())
                throw answerTooLarge(m_maxBody);
            m_stage = m_remaining == 0 ? Stage::Trailer : Stage::ChunkData;
            break;
        }
        case Stage::ChunkData:
            takeBody(bytes, m_remaining);
            if (m_remaining == 0)
                m_stage = Stage::ChunkEnd;
            break;
        case Stage::ChunkEnd:
            // The line break that closes a chunk's data.
            if (QByteArrayView line; takeLine(bytes, line))
                m_stage = Stage::ChunkSize;
            break;
        case Stage::Trailer:
            if (QByteArrayView line; takeLine(bytes, line) && line.trimmed().isEmpty())
                m_stage = Stage::Done;
            break;
        case Stage::Done:
        case Stage::Given:
            break;
        }
    }
    if (m_stage == Stage::Done)
        return finish();
    return std::nullopt;
}

std::optional<HttpAnswer> HttpAnswerReader::close()
{
    if (m_stage == Stage::UntilClosed || m_stage == Stage::Done)
        return finish();
    return std::nullopt;
}

void HttpAnswerReader::readHead()
{
    const QList<QByteArray> lines = m_line.split('\n');
    m_line.clear();
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.size() >= 2 ? statusLine[1].toInt(&ok) : 0;
    if (!statusLine.first().startsWith("HTTP/1.") || !ok || status < 100 || status > 999)
        garbled("bad status line");
    if (status < 200) // an interim answer: the final one follows
        return;
    std::optional<qint64> length;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            length = value.toLongLong(&ok);
            if (!ok || *length < 0)
                garbled("bad length");
        } else if (name == "transfer-encoding") {
            chunked = value.toLower().contains("chunked");
        }
    }
    m_answer.status = status;
    if (status == 204 || status == 304) {
        m_stage = Stage::Done;
    } else if (chunked) {
        m_stage = Stage::ChunkSize;
    } else if (length) {
        if (*length > m_maxBody)
            throw answerTooLarge(m_maxBody);
        m_answer.body.reserve(*length);
        m_remaining = *length;
        m_stage = m_remaining == 0 ? Stage::Done : Stage::Body;
    } else {
        m_stage = Stage::UntilClosed;
    }
}

bool HttpAnswerReader::takeLine(QByteArrayView &bytes, QByteArrayView &line)
{
    if (m_lineTaken) {
        m_line.clear();
        m_lineTaken = false;
    }
    const qsizetype end = bytes.first(std::min(bytes.size(), kMaxLine + 1)).indexOf('\n');
    const qsizetype take = end < 0 ? bytes.size() : end + 1;
    if (m_line.size() + take > kMaxLine)
        garbled("a line of the chunked body is too long");
    if (end >= 0 && m_line.isEmpty()) {
        // The whole line is at hand: no copy.
        line = bytes.first(take);
        bytes = bytes.sliced(take);
        return true;
    }
    m_line.append(bytes.first(take));
    bytes = bytes.sliced(take);
    if (end < 0)
        return false;
    line = m_line;
    m_lineTaken = true;
    return true;
}

void HttpAnswerReader::takeBody(QByteArrayView &bytes, qint64 count)
{
    const qsizetype take = qsizetype(std::min<qint64>(count, bytes.size()));
    if (m_answer.body.size() + take > m_maxBody)
        throw answerTooLarge(m_maxBody);
    m_answer.body.append(bytes.first(take));
    bytes = bytes.sliced(take);
    if (m_stage != Stage::UntilClosed)
        m_remaining -= take;
}

HttpAnswer HttpAnswerReader::finish()
{
    m_stage = Stage::Given;
    return std::exchange(m_answer, HttpAnswer{});
}

SentOnceBody::SentOnceBody(std::unique_ptr<QIODevice> source, std::shared_ptr<bool> handedOut, QObject *parent)
    : QIODevice(parent), m_source(source.release()), m_handedOut(std::move(handedOut))
{
    m_source->setParent(this);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

SentOnceBody::SentOnceBody(const QByteArray &bytes, QObject *parent)
    : SentOnceBody(
          [&bytes] {
              auto buffer = std::make_unique<QBuffer>();
              buffer->setData(bytes);
              buffer->open(QIODevice::ReadOnly);
              return buffer;
          }(),
          std::make_shared<bool>(false), parent)
{
}

qint64 SentOnceBody::size() const { return m_source->size(); }

bool SentOnceBody::seek(qint64 pos)
{
    // Going back over what was read would send it again.
    if (*m_handedOut && pos < this->pos())
        return false;
    return m_source->seek(pos) && QIODevice::seek(pos);
}

qint64 SentOnceBody::readData(char *data, qint64 maxSize)
{
    const qint64 read = m_source->read(data, maxSize);
    if (read > 0)
        *m_handedOut = true;
    return read;
}

QCoro::Task<HttpAnswer> exchangeOnce(Clock &clock, QByteArray method, QUrl url, RawHeaders headers, QByteArray body,
                                     Millis timeout, QString label)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    // Released with deleteLater: the outcome completes inside the socket's and the timer's signals.
    std::unique_ptr<Exchange, void (*)(Exchange *)> exchange(new Exchange(clock, url.scheme() == u"https"),
                                                            [](Exchange *e) { e->deleteLater(); });
    exchange->start(url, request, timeout);
    const Completer<HttpAnswer> outcome = exchange->outcome;
    try {
        HttpAnswer answer = co_await outcome;
        qCDebug(lcApi).noquote() << label << "->" << answer.status;
        co_return answer;
    } catch (const ApiError &e) {
        qCInfo(lcApi).noquote() << label << "failed:" << json::quoted(e.message());
        if (e.reason() == ApiFailure::TimedOut)
            throw ApiError(ApiFailure::TimedOut, QStringLiteral("%1: no answer in time").arg(label));
        throw;
    }
}

} // namespace corvane
