/*
 * Draws map tiles on request and serves them over loopback HTTP, logging what was asked. Bytes
 * from a socket gather in m_buffers under its pointer; onReadyRead cuts them into request heads,
 * and answer turns each head into a log entry, a signal and one reply. It is all driven by socket
 * signals, so the thread's event loop must run, and port() and urlTemplate() are useful only after
 * start() has succeeded.
 */
#include "fake_tile_server.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace corvane::test {

FakeTileServer::FakeTileServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The key is a raw pointer: a later socket at the same address would inherit
                // leftover bytes if the entry stayed.
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

FakeTileServer::~FakeTileServer() = default;

bool FakeTileServer::start() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 FakeTileServer::port() const { return m_server->serverPort(); }

QString FakeTileServer::urlTemplate() const
{
    return QStringLiteral("http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png").arg(port());
}

// A new call replaces what is left of an earlier one; a count of 0 cancels it.
void FakeTileServer::failNext(int status, int count)
{
    m_failStatus = status;
    m_failCount = count;
}

QByteArray FakeTileServer::tilePng(int z, int x, int y, const Palette &palette)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    tileImage(z, x, y, 256, palette).save(&out, "PNG");
    return bytes;
}

QImage FakeTileServer::tileImage(int z, int x, int y, int size, const Palette &palette)
{
    QImage image(size, size, QImage::Format_RGB32);
    // Neighbours sharing an edge differ: x=3, y=4 sums to 7 and is dark, x=3, y=5 sums to 8 and is
    // light.
    const bool dark = (x + y) % 2;
    image.fill(dark ? palette.dark : palette.light);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x50, 0x60), 2));
    // Inset by half the pen's width of 2, so the border is not clipped at the edge.
    p.drawRect(QRectF(1, 1, size - 2, size - 2));
    QFont font;
    font.setPixelSize(size / 7);
    font.setBold(true);
    p.setFont(font);
    p.setPen(palette.ink);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter,
               QStringLiteral("%1\n%2 / %3").arg(z).arg(x).arg(y));
    return image;
}

void FakeTileServer::onReadyRead(QTcpSocket *socket)
{
    // An incomplete head stays here until more bytes arrive.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Requests without bodies: one ends at the blank line.
    for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
        const QByteArray head = buffer.left(end);
        buffer.remove(0, end + 4);
        answer(socket, head);
    }
}

void FakeTileServer::answer(QTcpSocket *socket, const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    // value() yields an empty string for a missing field, so a malformed request line ends as a
    // 404.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QString path = QString::fromLatin1(requestLine.value(1));
    QByteArray userAgent;
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith("user-agent:"))
            userAgent = line.mid(11).trimmed();
    }
    m_requests.append({path, userAgent});
    emit requested(path);

    int status = 200;
    QByteArray body;
    static const QRegularExpression tilePath(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png$"));
    const auto match = tilePath.match(path);
    // Checked before the path, so a request for an unknown path also uses up one failure.
    if (m_failCount > 0) {
        --m_failCount;
        status = m_failStatus;
    } else if (!match.hasMatch()) {
        status = 404;
    } else {
        body = tilePng(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), m_palette);
    }
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") + "\r\n";
    if (status == 200)
        reply += "Content-Type: image/png\r\n";
    // The connection stays open, so the client needs the length, even 0, to find the reply's end.
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(reply);
}

} // namespace corvane::test
