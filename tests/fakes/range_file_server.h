#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QUrl>

// A loopback HTTP/1.1 server of static files that answers "Range: bytes=a-b" requests with 206 and
// Content-Range, and records every request. One request per connection.
class RangeFileServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        ranges,       // 206 for a satisfiable range, 416 past the end, 200 without a Range header
        ignoreRanges, // always 200 with the whole file
        stall,        // reads the request and never answers
        stallBody,    // answers 206 with the headers and half the body, then goes silent
    };

    struct Request {
        QByteArray path;
        QByteArray range; // the Range header's value, empty when absent
    };

    explicit RangeFileServer(QObject *parent = nullptr);
    bool start(); // listens on 127.0.0.1 on a free port

    void addFile(const QByteArray &path, const QByteArray &content) { m_files.insert(path, content); }
    void setMode(Mode mode) { m_mode = mode; }
    QUrl url(const QByteArray &path) const;

    int requestCount() const { return int(m_requests.size()); }
    const QList<Request> &requests() const { return m_requests; }

private:
    void onConnection();
    void answer(QTcpSocket *socket, const QByteArray &head);

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_files;
    QList<Request> m_requests;
    Mode m_mode = Mode::ranges;
};
