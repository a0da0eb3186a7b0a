#include "api/realtime_socket.h"

#include "net/liveness.h"

#include <QWebSocket>

namespace corvane {

namespace liveness = net::liveness;

QtRealtimeSocket::QtRealtimeSocket(QObject *parent)
    : RealtimeSocket(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
    , m_sentWatch(new QTimer(this))
{
    m_socket->setMaxAllowedIncomingMessageSize(quint64(maxIncomingMessage));
    m_socket->setMaxAllowedIncomingFrameSize(quint64(maxIncomingMessage));
    m_sentWatch->setSingleShot(true);
    m_sentWatch->setInterval(liveness::kCall.bound + liveness::kCall.interval);
    connect(m_sentWatch, &QTimer::timeout, this, &QtRealtimeSocket::boundSent);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeSocket::textReceived);
    connect(m_socket, &QWebSocket::disconnected, this, &RealtimeSocket::ended);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                // The system ends a connection it gave up with a time-out; before the connection was
                // made, a time-out is only a connection that could not be made.
                if (error == QAbstractSocket::SocketTimeoutError && m_tcp)
                    emit pathLost();
                emit failed(m_socket->errorString());
            });
}

QtRealtimeSocket::~QtRealtimeSocket()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

void QtRealtimeSocket::open(const QUrl &url)
{
    m_socket->open(url);
    // The system watches the link at a gentle pace (see liveness::kLink): a path that a change of
    // network took away is given up within seconds of the probes going unanswered, where the ping
    // would find it only after minutes; a busy server's system still answers. The WebSocket's own
    // TCP socket is its child.
    for (QAbstractSocket *tcp : m_socket->findChildren<QAbstractSocket *>(Qt::FindDirectChildrenOnly)) {
        connect(tcp, &QAbstractSocket::connected, this, [this, tcp] {
            m_tcp = tcp;
            liveness::watch(tcp->socketDescriptor(), liveness::kLink, true);
        });
    }
}

bool QtRealtimeSocket::sendText(const QString &text)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // A frame that goes into a path already gone is found as soon as a call's would be: the link's
    // longer bound, which leaves room for lost probes, holds again once the frame was acknowledged.
    if (m_tcp && liveness::bound(m_tcp->socketDescriptor(), liveness::kCall.bound))
        m_sentWatch->start();
    return m_socket->sendTextMessage(text) > 0 || text.isEmpty();
}

void QtRealtimeSocket::boundSent()
{
    if (!m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState)
        return;
    const qintptr fd = m_tcp->socketDescriptor();
    const auto state = liveness::stateOf(fd);
    // Still going out (a slow link): looked at again later; the system ends it if it never goes.
    if (m_tcp->bytesToWrite() > 0 || (state && state->written > state->acknowledged)) {
        m_sentWatch->start();
        return;
    }
    liveness::bound(fd, liveness::kLink.bound);
}

bool QtRealtimeSocket::pathInDoubt() const
{
    if (!m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState)
        return false;
    const auto state = liveness::stateOf(m_tcp->socketDescriptor());
    return state && liveness::inDoubt(*state, liveness::kLink);
}

void QtRealtimeSocket::close() { m_socket->close(); }

RealtimeSocketFactory QtRealtimeSocket::factory()
{
    return [] { return std::make_unique<QtRealtimeSocket>(); };
}

} // namespace corvane
