#include "api/socket_exchange.h"

#include "api/api_error.h"
#include "api/single_use_exchange.h"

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

QByteArray httpRequestBytes(const QByteArray &method, const QUrl &url, const RawHeaders &headers,
                            const QByteArray &body, bool keepAlive)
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
    if (!body.isEmpty() || (method != "GET" && method != "HEAD"))
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!keepAlive)
        request += "Connection: close\r\n";
    return request + "\r\n" + body;
}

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
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &SocketExchange::read);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &SocketExchange::sentSome);
    connect(m_socket, &QTcpSocket::disconnected, this, &SocketExchange::closedByPeer);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            closedByPeer();
        else
            fail(std::make_exception_ptr(ApiError(ApiFailure::NoConnection, m_socket->errorString(),
                                                  isConnectFailure(e))));
    });
}

SocketExchange::~SocketExchange() = default;

void SocketExchange::send(const QByteArray &request)
{
    // Written once; a socket still connecting sends it when the connection (and its TLS) is up.
    m_socket->write(request);
    // A kept connection may hold what the server sent since (its close): read it now.
    if (m_socket->bytesAvailable() > 0 || m_socket->state() == QAbstractSocket::UnconnectedState)
        QMetaObject::invokeMethod(this, [this] {
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                closedByPeer();
            else
                read();
        }, Qt::QueuedConnection);
}

void SocketExchange::abort(const std::exception_ptr &error) { fail(error); }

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
    if (m_sent && m_socket->bytesToWrite() == 0)
        std::exchange(m_sent, {})();
}

void SocketExchange::closedByPeer()
{
    m_closed = true;
    read();
}

// Reads at most one window of what has arrived; a further one waits for the next turn of the
// thread's loop, so that no turn is long however much is waiting and however finely it is chunked.
void SocketExchange::read()
{
    m_readQueued = false;
    if (m_ended)
        return;
    try {
        const QByteArray bytes = m_socket->read(m_socket->readBufferSize());
        m_begun = m_begun || !bytes.isEmpty();
        std::optional<HttpAnswer> answer = m_reader->feed(bytes);
        const bool more = m_socket->bytesAvailable() > 0;
        if (!answer && !more && m_closed)
            answer = m_reader->close();
        if (answer) {
            const bool reusable = !m_closed && m_reader->keepsConnection() && m_socket->bytesAvailable() == 0
                                  && m_socket->state() == QAbstractSocket::ConnectedState;
            end(SocketOutcome{std::move(answer), {}, true, reusable}, reusable, false);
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
        fail(std::current_exception());
    }
}

void SocketExchange::fail(const std::exception_ptr &error)
{
    if (m_ended)
        return;
    end(SocketOutcome{std::nullopt, error, m_begun, false}, false, true);
}

void SocketExchange::end(SocketOutcome outcome, bool keepSocket, bool cut)
{
    m_ended = true;
    m_socket->disconnect(this);
    if (cut)
        m_socket->abort();
    else if (!keepSocket)
        m_socket->close();
    if (m_done)
        std::exchange(m_done, {})(std::move(outcome));
}

} // namespace corvane
