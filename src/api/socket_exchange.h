#pragma once

#include "api/http_exchange.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QCoroTask>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace corvane {

class HttpAnswerReader;

// The bytes of an HTTP/1.1 request for `url`. `keepAlive` false asks the server to close after it.
QByteArray httpRequestBytes(const QByteArray &method, const QUrl &url, const RawHeaders &headers,
                            const QByteArray &body, bool keepAlive);

// A socket (TLS for https, certificates checked) on its way to `url`'s host. It takes at most
// `window` bytes from the system ahead of its reader: the window is in place before it connects,
// so on any schedule of the reading thread a server that sends faster than it is read is stopped by
// TCP flow control, not buffered here.
QTcpSocket *openSocket(const QUrl &url, qint64 window, QObject *parent);
// The window of the readers of answers up to some MiB (API calls, tiles, map ranges, the maps list):
// it takes what one turn of the reading thread's loop reads, and a window of 1 MiB or more would let
// a server of answers near their bound fill memory faster than they are read.
inline constexpr qint64 kSocketReadWindow = 256 * 1024;

// What became of one exchange on a socket.
struct SocketOutcome {
    std::optional<HttpAnswer> answer; // the complete answer; else `error` holds an ApiError
    std::exception_ptr error;
    bool answerBegun = false; // a byte of the answer came
    bool reusable = false;    // the connection may carry another request (takeSocket())
};

// One request and its answer on a socket made by openSocket (connecting, or kept from an earlier
// exchange), read on the socket's thread a window at a time and bounded by `maxBody`. An answer
// over the bound, bytes that are not HTTP, the connection's end before a complete answer or abort()
// end it; the socket is then aborted, unless the outcome is reusable and the owner takes it back.
// Thread: the socket's.
class SocketExchange : public QObject {
public:
    using Done = std::function<void(SocketOutcome)>;
    // Takes `socket` as its child. `sent` (may be empty) is told once the request has gone out.
    SocketExchange(QTcpSocket *socket, qint64 maxBody, Done done, std::function<void()> sent = {},
                   QObject *parent = nullptr);
    ~SocketExchange() override;

    // Sets what is told of the outcome, before send().
    void setDone(Done done) { m_done = std::move(done); }
    // Told once, with the status and headers (no body), as soon as the final answer's head is in,
    // before any check of its body; it may abort(). Before send().
    void setHeadRead(std::function<void(const HttpAnswer &)> headRead) { m_headRead = std::move(headRead); }
    // Told whenever bytes of the answer arrive. Before send().
    void setReceived(std::function<void()> received) { m_received = std::move(received); }
    void send(const QByteArray &request);
    // Ends the exchange with `error` (when it has not ended yet), closing the connection at once.
    void abort(const std::exception_ptr &error);
    // The socket of a reusable outcome, no longer a child.
    QTcpSocket *takeSocket();

private:
    void read();
    void closedByPeer();
    void sentSome();
    // A failed exchange cuts its connection; a complete answer closes it unless it may be kept.
    void end(SocketOutcome outcome);
    void fail(const std::exception_ptr &error);
    void tellHead();

    QTcpSocket *m_socket;
    std::unique_ptr<HttpAnswerReader> m_reader;
    Done m_done;
    std::function<void()> m_sent;
    std::function<void(const HttpAnswer &)> m_headRead;
    std::function<void()> m_received;
    bool m_ended = false;
    bool m_closed = false;
    bool m_readQueued = false;
    bool m_begun = false;
};

// Bounds of one exchange on a connection of its own (exchangeOnSocket).
struct SocketLimits {
    qint64 window;  // bytes taken from the system ahead of the reader, and read in one turn
    qint64 maxBody; // the largest body; beyond it ApiError(BadAnswer)
    // From the moment the request is handed over until the answer's head, and on to its end when
    // `afterHead` is unset.
    Millis timeout;
    // From the head to the end of the answer; with `sinceLastBytes`, from the latest bytes that came.
    std::optional<Millis> afterHead;
    bool sinceLastBytes = false;
};

// What the caller of exchangeOnSocket wants to hear of, on the calling thread (both may be empty).
struct SocketWatch {
    std::function<void()> sent; // the request has gone out
    // The final answer's head (status and headers): an error returned ends the exchange with it,
    // before its body is read or checked.
    std::function<std::exception_ptr(const HttpAnswer &head)> headRead;
    // The exchange ends with ApiError(NoConnection) when this goes (may be null). Same thread.
    QObject *context = nullptr;
};

// Sends `request` (httpRequestBytes) to `url`'s host on a connection of its own, opened with
// openSocket and closed afterwards, and reads the answer on the calling thread within `limits`.
// Raises ApiError(TimedOut) when a time-out passes on `clock`, ApiError(BadAnswer) for a body over
// the bound, ApiError(NoConnection) when no complete answer came, or what `watch.headRead` returned.
QCoro::Task<HttpAnswer> exchangeOnSocket(Clock &clock, QUrl url, QByteArray request, SocketLimits limits,
                                         SocketWatch watch = {});

// A GET of `url` with `headers` on connections of their own (exchangeOnSocket each), following
// at most `maxRedirects` redirects to the same or a safer scheme (never from https to plain http).
// `watch.headRead` hears only the final answer's head. Raises as exchangeOnSocket does, and
// ApiError(BadAnswer) for a redirect it does not follow.
QCoro::Task<HttpAnswer> getOnSocket(Clock &clock, QUrl url, RawHeaders headers, SocketLimits limits,
                                    SocketWatch watch = {}, int maxRedirects = 5);

} // namespace corvane
