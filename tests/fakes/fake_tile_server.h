#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace corvane::test {

// The colours of a fake tile's checker and digits.
struct TilePalette {
    QColor light{0xD8, 0xE4, 0xEE};
    QColor dark{0x9C, 0xB8, 0xD0};
    QColor ink{0x20, 0x28, 0x30};
};

// A raster tile server on loopback HTTP/1.1 for tests and tools. Every tile is a PNG that shows
// its own z/x/y in large digits over a checker of two shades, so a picture of the map tells which
// tile lies where. It records each request and can be told to answer with a status instead.
class FakeTileServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString path;
        QByteArray userAgent;
    };

    explicit FakeTileServer(QObject *parent = nullptr);
    ~FakeTileServer() override;

    // Listens on 127.0.0.1 on a free port.
    bool start();
    quint16 port() const;
    // "http://127.0.0.1:<port>/tiles/{z}/{x}/{y}.png"
    QString urlTemplate() const;

    using Palette = TilePalette;

    // The picture of a tile (also used to fill caches without the server).
    static QImage tileImage(int z, int x, int y, int size = 256, const Palette &palette = {});
    // The same picture as the server sends it: a PNG of 256 pixels.
    static QByteArray tilePng(int z, int x, int y, const Palette &palette = {});
    // The colours of the tiles served from now on.
    void setPalette(const Palette &palette) { m_palette = palette; }

    // Answers the next `count` tile requests with `status` and no tile.
    void failNext(int status, int count = 1);
    const QList<Request> &requests() const { return m_requests; }
    int tileRequests() const { return int(m_requests.size()); }
    // Connections accepted since the server started.
    int connections() const { return m_connections; }

signals:
    void requested(const QString &path);

private:
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &head);

    QTcpServer *m_server;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_failStatus = 0;
    int m_failCount = 0;
    int m_connections = 0;
    Palette m_palette;
};

} // namespace corvane::test
