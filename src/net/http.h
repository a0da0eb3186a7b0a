#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace corvane::net {

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// The status, headers and complete body of one HTTP answer.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    RawHeaders headers; // as sent, in their order; the final answer's only

    // The first header named `name` (any case), empty when there is none.
    QByteArray header(QByteArrayView name) const;
};

// A piece of a request body: these bytes, or the whole of a file read from disk as it is sent.
struct BodyPart {
    QByteArray bytes;
    QString filePath;
};

// One request as a value. A body is sent at most once: should the connection it went on close
// before the answer, the call fails instead of sending it again, unless the peer's system
// acknowledged none of it (then it cannot have reached the server, and goes again on a new
// connection). A request without a body may go once more on a new connection when a kept one turns
// out closed before any answer.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    RawHeaders headers;
    QByteArray body;
    // Sent after `body`, in order (an upload streamed from disk).
    std::vector<BodyPart> parts;
};

// The bounds of one exchange, timed on the caller's Clock from the moment the request is handed over.
struct Limits {
    // Until the final answer's head, and on to the end of the answer unless `afterHead` is set.
    Millis timeout{30000};
    // From the head to the end of the answer; with `sinceLastBytes`, from the latest bytes that came.
    std::optional<Millis> afterHead;
    bool sinceLastBytes = false;
    // Once the request's body has gone out whole, what is left of the exchange gets this instead.
    std::optional<Millis> afterSent;
    // The largest body read: an answer that declares or brings more ends at once.
    qint64 maxBody = 8 * 1024 * 1024;
    // Redirects followed, each to the same or a safer scheme (never from https to plain http).
    int maxRedirects = 0;
    // A connection of its own, closed after the answer, for calls the server must see on a
    // connection nobody else used (token calls).
    bool ownConnection = false;
};

// The body of an answer handed over as it comes, for answers larger than memory should hold (map
// downloads). The transfer thread fills it up to its capacity and then waits, its bytes left in the
// kernel, where TCP stops the server, until the caller takes some. Shared by both threads.
class BodyQueue {
public:
    explicit BodyQueue(qint64 capacity) : m_capacity(capacity) {}

    // Takes up to `max` bytes; empty when none wait.
    QByteArray take(qint64 max);
    qint64 available() const;

    // The transfer's side: takes all of `bytes` or, when full, none (false).
    bool put(QByteArrayView bytes);
    // Called, from take(), once a full queue has room again.
    void setOnRoom(std::function<void()> onRoom);

private:
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    const qint64 m_capacity;
    bool m_full = false;
    std::function<void()> m_onRoom;
};

// What the caller hears of an exchange, on its own thread (each may be empty).
struct Watch {
    // The request has gone out whole.
    std::function<void()> sent;
    // The final answer's head (status and headers, no body): an error returned ends the exchange
    // with it, before its body is read or checked.
    std::function<std::exception_ptr(const HttpAnswer &head)> headRead;
    // How much of the request body has gone out.
    std::function<void(qint64 sent, qint64 total)> progress;
    // Where the final answer's body goes as it comes, instead of into the answer; `received` is
    // told when more of it is there.
    std::shared_ptr<BodyQueue> body;
    std::function<void()> received;
    // The exchange ends with HttpError(Dropped) when this goes (may be null). Caller's thread.
    QObject *context = nullptr;
};

// Why an exchange gave no answer.
class HttpError : public std::runtime_error {
public:
    enum class Reason {
        NoConnection, // refused, reset, cut before the answer was whole, TLS failure
        TimedOut,     // a bound on the Clock passed
        TooLarge,     // the answer declared or brought more than its bound
        Unreadable,   // bytes that are not HTTP, or a redirect that is not followed
        Refused,      // the request itself cannot go: a header with a line break, an unreadable file
        Dropped,      // its owner went, or the transport ended
    };

    // `connectFailed`: no connection could be made at all (host not found, refused, network down).
    HttpError(Reason reason, const QString &message, bool connectFailed = false);
    Reason reason() const { return m_reason; }
    bool connectFailed() const { return m_connectFailed; }
    QString message() const { return m_message; }

private:
    Reason m_reason;
    QString m_message;
    bool m_connectFailed;
};

QString toString(HttpError::Reason reason);

} // namespace corvane::net
