#include "api/realtime_socket.h"

#include "net/liveness.h"

#include <QWebSocket>

namespace corvane {

namespace liveness = net::liveness;

QtRealtimeSocket::QtRealtimeSocket(QObject *parent)
    : RealtimeSocket(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
    , m_look(new QTimer(this))
{
    m_socket->setMaxAllowedIncomingMessageSize(quint64(maxIncomingMessage));
    m_socket->setMaxAllowedIncomingFrameSize(quint64(maxIncomingMessage));
    constexpr Millis kLookEvery{1'000};
    m_look->setInterval(kLookEvery);
    connect(m_look, &QTimer::timeout, this, &QtRealtimeSocket::look);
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
            m_peer = liveness::peerOf(tcp->socketDescriptor());
            if (liveness::judged())
                m_look->start();
        });
    }
}

bool QtRealtimeSocket::sendText(const QString &text)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // A frame that goes into a path already gone is looked into as soon as a call's would be; what the
    // link owes runs from the first frame since it last owed nothing.
    const auto state = m_tcp ? liveness::stateOf(m_tcp->socketDescriptor()) : std::nullopt;
    if (!state || !liveness::owes(*state))
        m_sentAt = liveness::now();
    return m_socket->sendTextMessage(text) > 0 || text.isEmpty();
}

void QtRealtimeSocket::look()
{
    if (!m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState) {
        m_look->stop();
        delete m_scout;
        return;
    }
    const auto state = liveness::stateOf(m_tcp->socketDescriptor());
    if (!state)
        return;
    const Millis now = liveness::now();
    switch (m_silence.look(now, *state, m_sentAt)) {
    case liveness::Silence::Step::Race:
        if (!m_peer)
            return;
        m_scout = new liveness::Scout(*m_peer, this);
        connect(m_scout, &liveness::Scout::answered, this, &QtRealtimeSocket::scoutAnswered);
        m_scout->begin();
        return;
    case liveness::Silence::Step::Calm:
        delete m_scout;
        return;
    case liveness::Silence::Step::Wait:
        // Begun again each interval: after a tunnel, a handshake is answered soon after its end.
        if (m_scout && now - m_scout->begunAt() >= liveness::kLink.interval)
            m_scout->begin();
        return;
    }
}

void QtRealtimeSocket::scoutAnswered()
{
    const Millis handshakeAt = m_scout->begunAt();
    m_scout->deleteLater();
    m_scout = nullptr;
    if (!m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState)
        return;
    const auto state = liveness::stateOf(m_tcp->socketDescriptor());
    if (!state || !liveness::Silence::lostBy(liveness::now(), *state, m_sentAt, liveness::kLink, handshakeAt))
        return;
    // A handshake begun after what the link owes was answered, and the link is still unheard: the
    // network changed under it. Nothing it still holds may arrive later.
    m_look->stop();
    liveness::abandon(m_tcp->socketDescriptor());
    emit pathLost();
    emit failed(QStringLiteral("the link went unheard while a fresh connection was answered"));
    m_socket->abort();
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
