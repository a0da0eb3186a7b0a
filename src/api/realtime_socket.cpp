#include "api/realtime_socket.h"

#include "net/liveness.h"

#include <QAbstractSocket>
#include <QWebSocket>

namespace corvane {

QtRealtimeSocket::QtRealtimeSocket(QObject *parent)
    : RealtimeSocket(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    m_socket->setMaxAllowedIncomingMessageSize(quint64(maxIncomingMessage));
    m_socket->setMaxAllowedIncomingFrameSize(quint64(maxIncomingMessage));
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeSocket::textReceived);
    connect(m_socket, &QWebSocket::disconnected, this, &RealtimeSocket::ended);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { emit failed(m_socket->errorString()); });
}

QtRealtimeSocket::~QtRealtimeSocket()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

void QtRealtimeSocket::open(const QUrl &url)
{
    m_socket->open(url);
    // The system watches the link as it does the HTTP connections: a path that a change of network
    // took away is given up within seconds, where the ping would find it only after minutes; a busy
    // server's system still answers. The WebSocket's own TCP socket is its child.
    for (QAbstractSocket *tcp : m_socket->findChildren<QAbstractSocket *>(Qt::FindDirectChildrenOnly)) {
        connect(tcp, &QAbstractSocket::connected, this, [tcp] { net::liveness::watch(tcp->socketDescriptor()); });
    }
}

bool QtRealtimeSocket::sendText(const QString &text)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return m_socket->sendTextMessage(text) > 0 || text.isEmpty();
}

void QtRealtimeSocket::close() { m_socket->close(); }

RealtimeSocketFactory QtRealtimeSocket::factory()
{
    return [] { return std::make_unique<QtRealtimeSocket>(); };
}

} // namespace corvane
