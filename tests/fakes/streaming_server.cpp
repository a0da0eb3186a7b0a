/*
 * Serves HTTP over loopback from the event loop of the thread that owns the server. Bytes from a
 * client gather per connection until a whole request is there, which is then answered from the
 * fixed table or turns the connection into a stream. A stream is refilled as its socket reports
 * bytes written, so a client that stops reading also stops the making of the body. The thread
 * wrapper keeps the sockets on their own thread; from outside, its callers read just the atomic
 * counters and a copy of the URL.
 */
#include "streaming_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace corvane::fakes {

namespace {
// Written ahead of what the client has taken, and made per step.
constexpr qint64 kAhead = 1024 * 1024;
constexpr qint64 kPiece = 64 * 1024;
} // namespace

// Held by unique_ptr so that its address stays the same when the vector grows: the signal handlers
// keep a bare pointer to it.
struct StreamingServer::Connection {
    QTcpSocket *socket = nullptr;
    QByteArray received;
    bool streaming = false;
    qint64 at = 0; // body bytes made so far
    // Set once the last body byte is handed to the socket; a disconnection before that counts as
    // the client's doing.
    bool ended = false;
};

std::vector<std::pair<const char *, StreamingServer::Answer>>
StreamingServer::inEveryFraming(const QByteArray &head, const QByteArray &prefix, qint64 size)
{
    // The prefix counts towards the size: 1000 bytes with a prefix of 20 leave 980 of filler,
    // which keeps the declared length true.
    const qint64 padding = size - prefix.size();
    return {
        {"declared", {head + "\r\nContent-Length: " + QByteArray::number(size), prefix, padding, {}, 0, true}},
        {"until closed", {head + "\r\nConnection: close", prefix, padding, {}, 0, true}},
        {"chunked", {head, prefix, padding, {}, 64 * 1024, true}},
    };
}

StreamingServer::StreamingServer(Answer answer, QObject *parent)
    : QObject(parent), m_answer(std::move(answer)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &StreamingServer::accept);
}

// Defined here because destroying the connections needs the complete Connection type, which the
// header only declares.
StreamingServer::~StreamingServer() = default;

// Port 0 lets the system choose, so url() has a usable port only after this has succeeded.
bool StreamingServer::listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

QString StreamingServer::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()); }

void StreamingServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections.push_back(std::make_unique<Connection>());
        Connection *c = m_connections.back().get();
        c->socket = socket;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { readFrom(c); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] { pump(c); });
        // The order matters. Signals are cut first, so none arrives with a dead connection; the
        // socket goes later because it is still emitting this one; the erase comes last because it
        // destroys what `c` points to.
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            if (c->streaming && !c->ended)
                ++m_closedByClient;
            c->socket->disconnect(this);
            c->socket->deleteLater();
            std::erase_if(m_connections, [c](const auto &known) { return known.get() == c; });
        });
    }
}

void StreamingServer::readFrom(Connection *c)
{
    c->received += c->socket->readAll();
    // Several requests may arrive in one read, or one request in several. Once a stream has begun,
    // later bytes are kept but no longer parsed.
    while (!c->streaming) {
        const qsizetype headEnd = c->received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = c->received.left(headEnd);
        qint64 length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        // The request body is awaited and dropped: a head of 100 bytes with a length of 20 needs
        // 124 bytes in all, counting the blank line. Without a length header the body counts as
        // empty.
        if (c->received.size() < headEnd + 4 + length)
            return;
        c->received.remove(0, headEnd + 4 + length);
        const QByteArray path = head.split(' ').value(1);
        // The table is a hash without order, so when a path starts with two of its entries either
        // one may answer.
        const auto fixed = std::find_if(m_fixed.keyValueBegin(), m_fixed.keyValueEnd(),
                                        [&](const auto &route) { return path.startsWith(route.first); });
        if (fixed != m_fixed.keyValueEnd()) {
            c->socket->write(fixed->second);
            continue;
        }
        c->streaming = true;
        QByteArray start = m_answer.head;
        if (m_answer.chunkSize > 0)
            start += "\r\nTransfer-Encoding: chunked";
        c->socket->write(start + "\r\n\r\n");
        if (m_answer.sendBody)
            pump(c);
    }
}

void StreamingServer::pump(Connection *c)
{
    // Bytes written for a fixed answer or a bare head also lead here, and must not start a body.
    if (!c->streaming || c->ended || !m_answer.sendBody)
        return;
    const qint64 total = m_answer.prefix.size() + m_answer.padding + m_answer.suffix.size();
    // The limit is tested before a piece is added, so the socket holds less than kAhead + kPiece
    // body bytes, 1088 KiB, besides the framing.
    while (c->socket->bytesToWrite() < kAhead && c->at < total) {
        const qint64 size = std::min(kPiece, total - c->at);
        const QByteArray piece = bodyPiece(c->at, size);
        c->at += size;
        m_sent += size;
        if (m_answer.chunkSize <= 0) {
            c->socket->write(piece);
            continue;
        }
        QByteArray wire;
        wire.reserve(size + size / m_answer.chunkSize * 8 + 16);
        // Chunks never span pieces: with a chunk size of 4, a piece of 10 bytes goes out as chunks
        // of 4, 4 and 2, each after its size in hex. A chunk size above kPiece therefore gives
        // chunks of at most kPiece.
        for (qint64 i = 0; i < size; i += m_answer.chunkSize) {
            const qint64 n = std::min(m_answer.chunkSize, size - i);
            wire += QByteArray::number(n, 16) + "\r\n" + piece.mid(i, n) + "\r\n";
        }
        c->socket->write(wire);
    }
    if (c->at == total) {
        c->ended = true;
        if (m_answer.chunkSize > 0)
            c->socket->write("0\r\n\r\n");
        c->socket->disconnectFromHost(); // after what is written; ends an answer of no length
    }
}

QByteArray StreamingServer::bodyPiece(qint64 from, qint64 size) const
{
    QByteArray out;
    out.reserve(size);
    const qint64 padEnd = m_answer.prefix.size() + m_answer.padding;
    // Each turn copies from the one part that `at` lies in. With a prefix of 5, padding of 10 and
    // a suffix of 3, 14 bytes from 3 are 2 of prefix, 10 of filler and 2 of suffix.
    for (qint64 at = from; at < from + size;) {
        if (at < m_answer.prefix.size()) {
            const qint64 n = std::min(from + size, qint64(m_answer.prefix.size())) - at;
            out += m_answer.prefix.mid(at, n);
            at += n;
        } else if (at < padEnd) {
            const qint64 n = std::min(from + size, padEnd) - at;
            out += QByteArray(n, 'x');
            at += n;
        } else {
            const qint64 n = from + size - at;
            out += m_answer.suffix.mid(at - padEnd, n);
            at += n;
        }
    }
    return out;
}

StreamingServerThread::StreamingServerThread(StreamingServer::Answer answer,
                                             std::vector<std::pair<QByteArray, QByteArray>> fixed)
{
    m_thread.setObjectName(QStringLiteral("streaming-server"));
    m_server = new StreamingServer(std::move(answer));
    for (auto &[path, whole] : fixed)
        m_server->answerFixed(path, whole);
    // The fixed answers go in before the move, while no other thread can read the table. The
    // server has no parent, which moveToThread requires, and its QTcpServer moves along as its
    // child.
    m_server->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_server, [this] { m_url = m_server->listen() ? m_server->url() : QString(); }, Qt::BlockingQueuedConnection);
}

StreamingServerThread::~StreamingServerThread()
{
    // Deleted on its own thread, where its sockets live, and before quit(), since the call needs a
    // running event loop there.
    QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void StreamingServerThread::holdCaller(qint64 enough, Hold how) const
{
    constexpr qint64 kStalledMs = 150;
    constexpr qint64 kSilentMs = 1000;
    constexpr qint64 kMostMs = 10000;
    QElapsedTimer held;
    held.start();
    QElapsedTimer still;
    still.start();
    qint64 sent = m_server->bodyBytesSent();
    while (sent < enough && held.elapsed() < kMostMs) {
        if (how == Hold::Busy)
            QCoreApplication::processEvents();
        QThread::msleep(2);
        if (const qint64 now = m_server->bodyBytesSent(); now != sent) {
            sent = now;
            still.restart();
        }
        // Before the first byte the server gets a full second to start; after it, 150 ms without
        // progress count as a stall. A client that keeps reading slowly restarts that wait each
        // time, so kMostMs ends the hold.
        if (sent > 0 ? still.elapsed() >= kStalledMs : held.elapsed() >= kSilentMs)
            break;
    }
}

} // namespace corvane::fakes
