/*
 * Carries HTTP exchanges over plain or TLS sockets, driven by the event loop. A SocketExchange
 * owns its socket, feeds what arrives to an HttpAnswerReader and reports one SocketOutcome through
 * m_done; m_ended then turns later reads and failures into no-ops. exchangeOnSocket wraps this in
 * a coroutine with a timer, and getOnSocket repeats that for each redirect. The head callback may
 * end an exchange in the middle of a read, so the code after it has to test m_ended again.
 */
#include "api/socket_exchange.h"

#include "api/api_error.h"
#include "api/single_use_exchange.h"
#include "core/completer.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace corvane {

namespace {

// No connection was made at all: the host is unknown, refuses, or the network is down.
bool isConnectFailure(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        return true;
    default:
        return false;
    }
}

} // namespace

// Host, Content-Length and Connection are written here and the caller's headers are added as they
// stand.
QByteArray httpRequestBytes(const QByteArray &method, const QUrl &url, const RawHeaders &headers,
                            const QByteArray &body, bool keepAlive)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without its brackets: "::1" with port 8080 becomes "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    // A POST without a body still says "Content-Length: 0", so the server knows that nothing
    // follows; a GET without one leaves the header out.
    if (!body.isEmpty() || (method != "GET" && method != "HEAD"))
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!keepAlive)
        request += "Connection: close\r\n";
    return request + "\r\n" + body;
}

// Returns while the connection is still being made; a failure to connect shows up later through
// the socket's signals.
QTcpSocket *openSocket(const QUrl &url, qint64 window, QObject *parent)
{
    const bool tls = url.scheme() == u"https";
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls) {
        auto *socket = new QSslSocket(parent);
        socket->setReadBufferSize(window);
        socket->connectToHostEncrypted(url.host(), port);
        // Once more for the plain socket under the TLS layer, which exists from here on and has
        // read nothing yet: neither layer takes more than the window from the system.
        socket->setReadBufferSize(window);
        return socket;
    }
    auto *socket = new QTcpSocket(parent);
    socket->setReadBufferSize(window);
    socket->connectToHost(url.host(), port);
    return socket;
}

SocketExchange::SocketExchange(QTcpSocket *socket, qint64 maxBody, Done done, std::function<void()> sent,
                               QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_reader(std::make_unique<HttpAnswerReader>(maxBody))
    , m_done(std::move(done))
    , m_sent(std::move(sent))
{
    // From here on the socket is deleted with the exchange, unless takeSocket hands it over.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &SocketExchange::read);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &SocketExchange::sentSome);
    connect(m_socket, &QTcpSocket::disconnected, this, &SocketExchange::closedByPeer);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // The peer's close is no failure yet: unread bytes may complete the answer, or the close
        // itself may end it.
        if (e == QAbstractSocket::RemoteHostClosedError)
            closedByPeer();
        else
            fail(std::make_exception_ptr(ApiError(ApiFailure::NoConnection, m_socket->errorString(),
                                                  isConnectFailure(e))));
    });
}

// Defined here, where HttpAnswerReader is a complete type, as deleting it through the unique_ptr
// requires.
SocketExchange::~SocketExchange() = default;

void SocketExchange::send(const QByteArray &request)
{
    // Written once; a socket still connecting sends it when the connection (and its TLS) is up.
    m_socket->write(request);
    // A kept connection may hold what the server sent since (its close): read it now.
    if (m_socket->bytesAvailable() > 0 || m_socket->state() == QAbstractSocket::UnconnectedState)
        QMetaObject::invokeMethod(this, [this] {
            // Tested again, since the state may have changed while this call was queued.
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                closedByPeer();
            else
                read();
        }, Qt::QueuedConnection);
}

void SocketExchange::abort(const std::exception_ptr &error) { fail(error); }

// Hands the socket to the caller, who then owns it: no parent, and no signals to this exchange. A
// second call gives nullptr.
QTcpSocket *SocketExchange::takeSocket()
{
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    if (socket) {
        socket->disconnect(this);
        socket->setParent(nullptr);
    }
    return socket;
}

void SocketExchange::sentSome()
{
    // A large request may be written in several steps, so this waits for the last one; emptying
    // m_sent keeps it from being told twice.
    if (m_sent && m_socket->bytesToWrite() == 0)
        std::exchange(m_sent, {})();
}

void SocketExchange::closedByPeer()
{
    // Set before reading, so that read() knows no more will come once the waiting bytes are used
    // up. The error and the disconnect may both lead here; m_ended stops the second after an
    // outcome.
    m_closed = true;
    read();
}

// Reads at most one window of what has arrived; a further one waits for the next turn of the
// thread's loop, so that no turn is long however much is waiting and however finely it is chunked.
void SocketExchange::read()
{
    // Cleared on entry, so that this turn can queue the next.
    m_readQueued = false;
    if (m_ended)
        return;
    try {
        const QByteArray bytes = m_socket->read(m_socket->readBufferSize());
        m_begun = m_begun || !bytes.isEmpty();
        if (!bytes.isEmpty() && m_received)
            m_received();
        std::optional<HttpAnswer> answer = m_reader->feed(bytes);
        // The head callback may have aborted the exchange, in which case the outcome is already
        // given.
        tellHead();
        if (m_ended)
            return;
        const bool more = m_socket->bytesAvailable() > 0;
        // The close may end the answer only when nothing is left to read; a body longer than one
        // window needs further turns first.
        if (!answer && !more && m_closed)
            answer = m_reader->close();
        if (answer) {
            // Bytes beyond the answer, or a close already seen, rule out another request on this
            // connection.
            const bool reusable = !m_closed && m_reader->keepsConnection() && m_socket->bytesAvailable() == 0
                                  && m_socket->state() == QAbstractSocket::ConnectedState;
            end(SocketOutcome{std::move(answer), {}, true, reusable});
        } else if (more) {
            if (!m_readQueued) {
                m_readQueued = true;
                QMetaObject::invokeMethod(this, &SocketExchange::read, Qt::QueuedConnection);
            }
        } else if (m_closed) {
            fail(std::make_exception_ptr(ApiError(ApiFailure::NoConnection,
                                                  QStringLiteral("the connection was closed before an answer"))));
        }
    } catch (const ApiError &) {
        // A head whose body is refused is still told first: its status may say more than the refusal.
        const std::exception_ptr error = std::current_exception();
        // If this callback ends the exchange with an error of its own, that one stands and the
        // fail below does nothing.
        tellHead();
        fail(error);
    }
}

void SocketExchange::tellHead()
{
    // Taken out of m_headRead before it runs, so it is told once however many reads follow.
    if (m_headRead && m_reader->head())
        std::exchange(m_headRead, {})(*m_reader->head());
}

void SocketExchange::fail(const std::exception_ptr &error)
{
    if (m_ended)
        return;
    // m_begun tells the receiver whether any byte of an answer had come before the failure.
    end(SocketOutcome{std::nullopt, error, m_begun, false});
}

void SocketExchange::end(SocketOutcome outcome)
{
    // The flag is set and the signals are cut first, because abort and close emit signals that
    // would lead back into closedByPeer. A reusable socket stays open.
    m_ended = true;
    m_socket->disconnect(this);
    if (!outcome.answer)
        m_socket->abort();
    else if (!outcome.reusable)
        m_socket->close();
    // Comes last and is moved out first, since the receiver may release this exchange in response.
    if (m_done)
        std::exchange(m_done, {})(std::move(outcome));
}

QCoro::Task<HttpAnswer> exchangeOnSocket(Clock &clock, QUrl url, QByteArray request, SocketLimits limits,
                                         SocketWatch watch)
{
    Completer<HttpAnswer> outcome;
    auto *socket = openSocket(url, limits.window, nullptr);
    // Released with deleteLater: the outcome completes inside the socket's and the timer's signals.
    std::unique_ptr<SocketExchange, void (*)(SocketExchange *)> exchange(
        new SocketExchange(
            socket, limits.maxBody,
            [outcome](SocketOutcome o) mutable {
                if (o.answer)
                    outcome.complete(std::move(*o.answer));
                else
                    outcome.fail(o.error);
            },
            std::move(watch.sent)),
        [](SocketExchange *e) { e->deleteLater(); });
    SocketExchange *e = exchange.get();
    // A child of the exchange, so it goes away with it.
    Timer *timer = clock.createTimer(e);
    timer->setSingleShot(true);
    QObject::connect(timer, &Timer::timeout, e, [e] {
        e->abort(std::make_exception_ptr(ApiError(ApiFailure::TimedOut, QStringLiteral("no answer in time"))));
    });
    if (watch.context)
        QObject::connect(watch.context, &QObject::destroyed, e, [e] {
            e->abort(std::make_exception_ptr(ApiError(ApiFailure::NoConnection, QStringLiteral("the request was dropped"))));
        });
    auto headIn = std::make_shared<bool>(false);
    e->setHeadRead([e, timer, limits, headIn, headRead = std::move(watch.headRead)](const HttpAnswer &head) {
        *headIn = true;
        // From the head on, afterHead replaces what is left of the first timeout; without it, that
        // timeout covers the whole exchange.
        if (limits.afterHead)
            timer->start(*limits.afterHead);
        // An exception returned by the callback refuses the answer and becomes the error of the
        // call.
        if (headRead)
            if (std::exception_ptr refused = headRead(head))
                e->abort(refused);
    });
    // Each arrival restarts the timer, so afterHead limits a silence and not the whole body.
    // Before the head is in, arriving bytes do not extend the timeout.
    if (limits.sinceLastBytes && limits.afterHead)
        e->setReceived([timer, limits, headIn] {
            if (*headIn)
                timer->start(*limits.afterHead);
        });
    // Started before sending, so the time to connect counts as well. The callbacks above are in
    // place by now.
    timer->start(limits.timeout);
    e->send(request);
    HttpAnswer answer = co_await outcome;
    // The exchange lives on until its deleteLater runs, so the timer is stopped here.
    timer->stop();
    co_return answer;
}

QCoro::Task<HttpAnswer> getOnSocket(Clock &clock, QUrl url, RawHeaders headers, SocketLimits limits,
                                    SocketWatch watch, int maxRedirects)
{
    for (int redirects = 0;; ++redirects) {
        std::optional<QUrl> next;
        // The references point into this coroutine, which waits for the hop to end. watch.sent is
        // copied, not moved, because each hop needs it and tells it again.
        SocketWatch hop{watch.sent, [&next, &url, &watch](const HttpAnswer &head) -> std::exception_ptr {
            const QByteArray location = head.header("Location");
            const bool redirect = head.status == 301 || head.status == 302 || head.status == 303
                                  || head.status == 307 || head.status == 308;
            if (redirect && !location.isEmpty()) {
                // A relative address is resolved against the current hop: "c" at /a/b leads to
                // /a/c.
                next = url.resolved(QUrl::fromEncoded(location));
                // Ends this hop at its head: its body is of no use.
                return std::make_exception_ptr(ApiError(ApiFailure::NoConnection, QStringLiteral("redirected")));
            }
            // Only heads that are not followed reach the caller's callback, among them a redirect
            // status without a Location.
            return watch.headRead ? watch.headRead(head) : std::exception_ptr();
        }, watch.context};
        QByteArray request = httpRequestBytes("GET", url, headers, {}, false);
        try {
            // Each hop opens its own socket and starts the timeout anew.
            co_return co_await exchangeOnSocket(clock, url, std::move(request), limits, std::move(hop));
        } catch (const ApiError &) {
            // next tells the deliberate end at a redirect from a real failure, which is passed on.
            if (!next)
                throw;
        }
        // With maxRedirects 3, three redirects are followed, and a fourth answer that redirects
        // raises the error; with 0 the first one does.
        if (redirects >= maxRedirects)
            throw ApiError(ApiFailure::BadAnswer, QStringLiteral("more than %1 redirects").arg(maxRedirects));
        // https is followed from either scheme but http only from http, so a call begun over TLS
        // does not go on in plain text.
        const bool safe = next->isValid() && (next->scheme() == u"https" || (next->scheme() == u"http" && url.scheme() == u"http"));
        if (!safe)
            throw ApiError(ApiFailure::BadAnswer, QStringLiteral("a redirect to a less safe address is not followed"));
        url = *next;
    }
}

} // namespace corvane
