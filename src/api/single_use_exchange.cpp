/*
 * Decodes an HTTP/1.x answer fed in pieces, keeps a request body from being read twice, and runs a
 * single exchange on a connection that closes afterwards. exchangeOnce builds the request and
 * leaves the socket work to exchangeOnSocket, which feeds the bytes to an HttpAnswerReader. The
 * reader is a state machine: the head picks a body by length, by chunks or up to the close, and a
 * complete answer is moved out once. m_line serves both the head and the chunk framing, and
 * m_remaining both a whole body and a single chunk, so each stage must leave them ready for the
 * next.
 */
#include "api/single_use_exchange.h"

#include "api/api_error.h"
#include "api/api_log.h"

#include "api/socket_exchange.h"

#include <QBuffer>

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
// Counts the line break too.
constexpr qsizetype kMaxLine = 4 * 1024;
// Bytes of an answer the socket takes in ahead of its reader, and reads in one turn of the event loop.
constexpr qint64 kTokenCallWindow = 64 * 1024;

} // namespace

HttpAnswerReader::HttpAnswerReader(qint64 maxBody) : m_maxBody(maxBody) {}

// Loops because one piece may hold several stages, such as the head, some chunks and the trailer.
// Each turn uses up bytes or changes the stage, otherwise the loop would not end.
std::optional<HttpAnswer> HttpAnswerReader::feed(QByteArrayView bytes)
{
    // The Given case below consumes nothing, so without this return further bytes would keep the
    // loop turning forever.
    if (m_stage == Stage::Given)
        return std::nullopt;
    while (!bytes.isEmpty() && m_stage != Stage::Done) {
        switch (m_stage) {
        case Stage::Head: {
            // Only the new bytes and the three before them can complete the blank line.
            const qsizetype from = std::max<qsizetype>(0, m_line.size() - 3);
            // Goes at most one byte past the limit, enough to notice the excess: with 65000 bytes
            // held, at most 537 more are taken.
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
            // Moves on only by what belonged to the head. With 100 bytes held, 50 taken and the
            // blank line at 120, rest is 150 - 124 = 26, so 24 of the new bytes are used up.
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
        // No byte count ends this stage; only close() does.
        case Stage::UntilClosed:
            takeBody(bytes, bytes.size());
            break;
        case Stage::ChunkSize: {
            QByteArrayView line;
            if (!takeLine(bytes, line))
                break;
            bool ok = false;
            const qsizetype extension = line.indexOf(';');
            // The size is hexadecimal and anything after a semicolon is dropped: "1A;x=1" gives
            // 26. An empty line leaves ok false.
            m_remaining = line.first(extension < 0 ? line.size() : extension).trimmed().toLongLong(&ok, 16);
            if (!ok || m_remaining < 0)
                garbled("bad chunk size");
            // Compared by subtraction, since adding a huge declared size to the body's size could
            // overflow.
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
        // Trailer fields are read and dropped up to the empty line; they do not join the answer's
        // headers.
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

// Reads the head held in m_line, without its blank line, and chooses the next stage. A status
// without a body comes first, then chunks, then a length; with none of these the body runs until
// the close.
void HttpAnswerReader::readHead()
{
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = m_line.split('\n');
    m_line.clear();
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.size() >= 2 ? statusLine[1].toInt(&ok) : 0;
    if (!statusLine.first().startsWith("HTTP/1.") || !ok || status < 100 || status > 999)
        garbled("bad status line");
    // m_line is already empty and the stage is still Head, so feed reads the next head from the
    // bytes that follow.
    if (status < 200) // an interim answer: the final one follows
        return;
    std::optional<qint64> length;
    bool chunked = false;
    // The version sets the default, which a Connection header below may override.
    m_keepsConnection = statusLine.first() != "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // The name keeps its spelling here; the lower-case copy serves only the comparisons.
        m_answer.headers.append({line.left(colon).trimmed(), value});
        if (name == "content-length") {
            length = value.toLongLong(&ok);
            if (!ok || *length < 0)
                garbled("bad length");
        } else if (name == "transfer-encoding") {
            chunked = value.toLower().contains("chunked");
        } else if (name == "connection") {
            const QByteArray options = value.toLower();
            if (options.contains("close"))
                m_keepsConnection = false;
            else if (options.contains("keep-alive"))
                m_keepsConnection = true;
        }
    }
    m_answer.status = status;
    // Copied before the length is checked, so head() still has the status when the body is
    // refused, and after finish() has moved m_answer out.
    m_head = HttpAnswer{status, {}, m_answer.headers};
    m_headRead = true;
    if (status == 204 || status == 304) {
        m_stage = Stage::Done;
    } else if (chunked) {
        m_stage = Stage::ChunkSize;
    } else if (length) {
        // Refused before reserve, so a declared length cannot claim more memory than m_maxBody.
        if (*length > m_maxBody)
            throw answerTooLarge(m_maxBody);
        m_answer.body.reserve(*length);
        m_remaining = *length;
        m_stage = m_remaining == 0 ? Stage::Done : Stage::Body;
    } else {
        // The close marks the end of such a body, so the connection cannot carry another request.
        m_stage = Stage::UntilClosed;
        m_keepsConnection = false;
    }
}

bool HttpAnswerReader::takeLine(QByteArrayView &bytes, QByteArrayView &line)
{
    // Cleared only now, because the line given out last time was a view into m_line.
    if (m_lineTaken) {
        m_line.clear();
        m_lineTaken = false;
    }
    // The search is bounded, so a large piece without a line break is not scanned to its end; its
    // full size then exceeds the limit below.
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
    // Holds a line split between pieces: "1" returns false, then "A\r\n" completes it as "1A\r\n",
    // a chunk size of 26.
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
    // For a body that runs until the close no size was declared, so this is where its limit is
    // kept.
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
    // Unbuffered, so QIODevice does not read ahead from the source, and the flag follows what the
    // reader really took.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

SentOnceBody::SentOnceBody(const QByteArray &bytes, QObject *parent)
    : SentOnceBody(
          [&bytes] {
              // The bytes are set before opening, as QBuffer takes no new data while open.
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
    // Both positions must move together: readData reads at the source's own position, while pos()
    // is QIODevice's. After 10 bytes read, seek(0) was refused above, but seek(10) gets here.
    return m_source->seek(pos) && QIODevice::seek(pos);
}

qint64 SentOnceBody::readData(char *data, qint64 maxSize)
{
    const qint64 read = m_source->read(data, maxSize);
    // The end of the data or an error does not set the flag, so a body that gave nothing can still
    // rewind.
    if (read > 0)
        *m_handedOut = true;
    return read;
}

QCoro::Task<HttpAnswer> exchangeOnce(Clock &clock, QByteArray method, QUrl url, RawHeaders headers, QByteArray body,
                                     Millis timeout, QString label, std::function<void()> sent)
{
    // Named: brace temporaries inside co_await are destroyed twice by GCC 12.
    const SocketLimits limits{kTokenCallWindow, kMaxJsonAnswerBytes, timeout, {}, false};
    SocketWatch watch{std::move(sent), {}, nullptr};
    // The last argument, false, adds "Connection: close".
    QByteArray request = httpRequestBytes(method, url, headers, body, false);
    try {
        HttpAnswer answer = co_await exchangeOnSocket(clock, url, std::move(request), limits, std::move(watch));
        qCDebug(lcApi).noquote() << label << "->" << answer.status;
        co_return answer;
    } catch (const ApiError &e) {
        qCInfo(lcApi).noquote() << label << "failed:" << json::quoted(e.message());
        // Thrown anew so that the message names the call; other failures pass on unchanged.
        if (e.reason() == ApiFailure::TimedOut)
            throw ApiError(ApiFailure::TimedOut, QStringLiteral("%1: no answer in time").arg(label));
        throw;
    }
}

} // namespace corvane
