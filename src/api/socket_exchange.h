#pragma once

#include "api/http_exchange.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace corvane {

class HttpAnswerReader;

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// The bytes of an HTTP/1.1 request for `url`. `keepAlive` false asks the server to close after it.
QByteArray httpRequestBytes(const QByteArray &method, const QUrl &url, const RawHeaders &headers,
                            const QByteArray &body, bool keepAlive);

// A socket (TLS for https, certificates checked) on its way to `url`'s host. It takes at most
// `window` bytes from the system ahead of its reader: the window is in place before it connects,
// so on any schedule of the reading thread a server that sends faster than it is read is stopped by
// TCP flow control, not buffered here.
QTcpSocket *openSocket(const QUrl &url, qint64 window, QObject *parent);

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
    void send(const QByteArray &request);
    // Ends the exchange with `error` (when it has not ended yet), closing the connection at once.
    void abort(const std::exception_ptr &error);
    // The socket of a reusable outcome, no longer a child.
    QTcpSocket *takeSocket();

private:
    void read();
    void closedByPeer();
    void sentSome();
    void end(SocketOutcome outcome, bool keepSocket, bool cut);
    void fail(const std::exception_ptr &error);

    QTcpSocket *m_socket;
    std::unique_ptr<HttpAnswerReader> m_reader;
    Done m_done;
    std::function<void()> m_sent;
    bool m_ended = false;
    bool m_closed = false;
    bool m_readQueued = false;
    bool m_begun = false;
};

} // namespace corvane
