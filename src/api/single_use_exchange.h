#pragma once

#include "api/http_exchange.h"
#include "api/socket_exchange.h"
#include "core/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

namespace corvane {

// One HTTP/1.1 exchange on a connection of its own that is closed afterwards and never reused, and
// a request that is sent at most once: when the connection ends before a complete answer, the call
// fails and nothing is resent. For calls the server must not see twice (the token calls, whose
// refresh tokens rotate). https is checked like every other call; plain http only where the caller
// allows it.
// Raises ApiError(TimedOut) when `timeout` passes on the Clock and ApiError(NoConnection) when no
// complete answer came. `label` ("POST /auth/refresh") names the exchange in errors and logs. `sent`
// (may be empty) is told once the request has gone out.
QCoro::Task<HttpAnswer> exchangeOnce(Clock &clock, QByteArray method, QUrl url, RawHeaders headers, QByteArray body,
                                     Millis timeout, QString label, std::function<void()> sent = {});

// The body of a request that the server must not see twice. Qt's HTTP layer sends a request again by
// itself when its connection closes after the request went out and before an answer came, and reads
// the body anew from its start to do so. Once a byte of this body has been read, that rewind is
// refused: the request then fails (QNetworkReply::ContentReSendError) instead of reaching the server
// a second time. The bodies of one request may share `handedOut`, so that none of them rewinds once
// any has been read. Random access and unbuffered; reads `source` (open for reading), which becomes
// its child.
class SentOnceBody : public QIODevice {
public:
    SentOnceBody(std::unique_ptr<QIODevice> source, std::shared_ptr<bool> handedOut, QObject *parent = nullptr);
    // A body of these bytes, read once.
    explicit SentOnceBody(const QByteArray &bytes, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_source; // a child
    std::shared_ptr<bool> m_handedOut;
};

// Reads one HTTP/1.1 answer from its bytes as they arrive. Every byte is looked at once, whatever
// the pieces: a chunked body is decoded as it comes, and only the body (at most `maxBody` bytes)
// and a short unfinished line are held.
class HttpAnswerReader {
public:
    explicit HttpAnswerReader(qint64 maxBody = kMaxJsonAnswerBytes);

    // Takes the next bytes: the answer once it is complete (bytes after it are ignored), else nullopt.
    // Raises ApiError(NoConnection) for bytes that are not an HTTP answer, and ApiError(BadAnswer) as
    // soon as the declared or received body exceeds `maxBody`.
    std::optional<HttpAnswer> feed(QByteArrayView bytes);
    // The peer has closed: an answer without a length ends here; nullopt when it is incomplete.
    std::optional<HttpAnswer> close();
    // The connection of a complete answer may carry another request: HTTP/1.1 or asked to be kept,
    // not asked to be closed, and not an answer that ends with the connection.
    bool keepsConnection() const { return m_keepsConnection; }
    // The final answer's status and headers once its head is in (even when its body is then
    // refused); nullptr before.
    const HttpAnswer *head() const { return m_headRead ? &m_head : nullptr; }

private:
    enum class Stage { Head, Body, UntilClosed, ChunkSize, ChunkData, ChunkEnd, Trailer, Done, Given };

    void readHead();
    // Takes a line of the chunked framing from `bytes`; false while it is unfinished. `line` stays
    // valid until the next call.
    bool takeLine(QByteArrayView &bytes, QByteArrayView &line);
    void takeBody(QByteArrayView &bytes, qint64 count);
    HttpAnswer finish();

    qint64 m_maxBody;
    Stage m_stage = Stage::Head;
    QByteArray m_line; // the head, or a line of the chunked framing, so far
    bool m_lineTaken = false; // m_line holds a whole line already given out
    qint64 m_remaining = 0; // of the body or of the current chunk
    HttpAnswer m_answer;
    bool m_keepsConnection = false;
    HttpAnswer m_head;
    bool m_headRead = false;
};

} // namespace corvane
