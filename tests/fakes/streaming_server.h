#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace corvane::fakes {

// What the system's socket buffers of one loopback connection can hold on both ends beyond what the
// client has read (Linux lets them grow to 32 MiB received and 4 MiB sent), with a read window.
inline constexpr qint64 kLoopbackBufferBytes = 40 * 1024 * 1024;

// A loopback HTTP/1.1 server for answers too large to hold: every request, except those given a
// fixed answer, gets one long answer made as it is sent. The body is `prefix`, `padding` filler bytes
// and `suffix`, sent plain or as chunks of `chunkSize` bytes, and written only as fast as the client
// takes it, so an answer of any size costs the server no memory. Counts what it sent, for a test or
// a benchmark on another thread to read.
class StreamingServer : public QObject {
public:
    struct Answer {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json"; // without the blank line
        QByteArray prefix;
        qint64 padding = 0;
        QByteArray suffix;
        qint64 chunkSize = 0; // 0: the body as it is, else "Transfer-Encoding: chunked" goes in the head
        bool sendBody = true; // false: the head only, then silence with the connection open
    };

    // An answer of `head`, `prefix` and filler up to `size` body bytes, in each framing a reader must
    // bound: the length declared, sent until the server closes, chunked.
    static std::vector<std::pair<const char *, Answer>> inEveryFraming(const QByteArray &head, const QByteArray &prefix,
                                                                       qint64 size);

    explicit StreamingServer(Answer answer, QObject *parent = nullptr);
    ~StreamingServer() override;

    bool listen(); // on a free loopback port
    QString url() const;
    // Requests whose path starts with `path` get `answer` (a whole HTTP answer) instead.
    void answerFixed(QByteArray path, QByteArray answer) { m_fixed.insert(std::move(path), std::move(answer)); }

    qint64 bodyBytesSent() const { return m_sent.load(); }
    int streamsClosedByClient() const { return m_closedByClient.load(); }

private:
    struct Connection;
    void accept();
    void readFrom(Connection *c);
    void pump(Connection *c);
    QByteArray bodyPiece(qint64 from, qint64 size) const;

    Answer m_answer;
    QTcpServer *m_server;
    QHash<QByteArray, QByteArray> m_fixed;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_closedByClient{0};
};

// A StreamingServer on a thread of its own, so that it goes on sending while the thread of the
// client under test is held. Made and destroyed on the test's thread.
class StreamingServerThread {
public:
    // Listens at once; url() is empty when it could not.
    explicit StreamingServerThread(StreamingServer::Answer answer,
                                   std::vector<std::pair<QByteArray, QByteArray>> fixed = {});
    ~StreamingServerThread();
    StreamingServerThread(const StreamingServerThread &) = delete;
    StreamingServerThread &operator=(const StreamingServerThread &) = delete;

    QString url() const { return m_url; }
    qint64 bodyBytesSent() const { return m_server->bodyBytesSent(); }
    int streamsClosedByClient() const { return m_server->streamsClosedByClient(); }

    // How a loaded machine holds a client's thread: not at all, or busy with other work between
    // turns of its loop.
    enum class Hold { Blocked, Busy };
    // Holds the calling thread until the server has sent `enough` body bytes, or has been held up
    // by the client for a while after its first byte (its socket full: the client takes no more), or
    // has sent nothing for a second. A client that bounds its reading on every schedule stops the
    // server well before `enough`.
    void holdCaller(qint64 enough, Hold how = Hold::Blocked) const;

private:
    QThread m_thread;
    StreamingServer *m_server = nullptr;
    QString m_url;
};

} // namespace corvane::fakes
