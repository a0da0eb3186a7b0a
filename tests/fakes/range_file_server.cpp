/*
 * Answers HTTP requests from an in-memory table of files, driven by Qt socket signals. Each
 * connection gathers bytes until a request head is complete, then answer() records the request and
 * picks the response from the current mode, the file table and the Range header. A test therefore
 * sets the mode and adds files before the request arrives, and calls start() before url().
 */
#include "range_file_server.h"

#include <QTcpSocket>

RangeFileServer::RangeFileServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RangeFileServer::onConnection);
}

bool RangeFileServer::start()
{
    // Port 0 lets the system pick a free port, which url() reads back from the listening socket.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl RangeFileServer::url(const QByteArray &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path)));
}

void RangeFileServer::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A head may arrive in pieces, so each socket keeps its own buffer between reads.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->clear();
            answer(socket, head);
        });
    }
}

void RangeFileServer::answer(QTcpSocket *socket, const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request{requestLine.value(1), {}};
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "range")
            request.range = line.mid(colon + 1).trimmed();
    }
    // Recorded before the mode is looked at, so stalled and unanswered requests count too.
    m_requests.append(request);
    if (m_mode == Mode::stall)
        return;

    auto reply = [socket](const QByteArray &status, const QByteArray &extraHeaders, const QByteArray &body) {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        // Closes only after the pending bytes are written, so the body is not cut off.
        socket->disconnectFromHost();
    };
    const auto file = m_files.constFind(request.path);
    if (file == m_files.cend())
        return reply("404 Not Found", {}, "not found");
    const QByteArray &content = *file;
    if (m_mode == Mode::ignoreRanges || request.range.isEmpty())
        return reply("200 OK", {}, content);

    // "bytes=a-b" or "bytes=a-"
    const QByteArray spec = request.range.mid(6);
    const qsizetype dash = spec.indexOf('-');
    const qint64 from = spec.left(dash).toLongLong();
    qint64 to = dash + 1 < spec.size() ? spec.mid(dash + 1).toLongLong() : content.size() - 1;
    // An empty file has no satisfiable range: even from = 0 gets 416.
    if (!request.range.startsWith("bytes=") || dash < 0 || from >= content.size())
        return reply("416 Range Not Satisfiable", "Content-Range: bytes */" + QByteArray::number(content.size()) + "\r\n", {});
    // With 1000 bytes of content, "bytes=200-5000" ends at 999 and yields 800 bytes.
    to = std::min<qint64>(to, content.size() - 1);
    if (m_mode == Mode::stallBody) {
        const QByteArray body = content.mid(from, to - from + 1);
        // The length promises the whole range but half is sent and the socket stays open: for
        // "bytes=0-99", 50 of 100 bytes.
        socket->write("HTTP/1.1 206 Partial Content\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nContent-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                      + QByteArray::number(content.size()) + "\r\n\r\n" + body.left(body.size() / 2));
        return;
    }
    reply("206 Partial Content",
          "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
              + QByteArray::number(content.size()) + "\r\n",
          content.mid(from, to - from + 1));
}
