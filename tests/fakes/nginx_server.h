#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

class QProcess;

namespace corvane::fakes {

// A relay between a client and the server that adds a mobile network's round trip (tools/slow-link),
// steered by commands on its standard input. Made by NginxServer::startSlowLink, which owns it. Its
// waits run the event loop, so the test's clients go on meanwhile.
class SlowLink {
public:
    ~SlowLink();
    SlowLink(const SlowLink &) = delete;
    SlowLink &operator=(const SlowLink &) = delete;

    // "https://127.0.0.1:<relay port>"
    QUrl url() const;
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

    // Every connection open now goes silent for good, as after a change of network: nothing more passes
    // on it either way, and neither end hears it closed. Connections made afterwards pass. True once the
    // relay says it is in force (within `limit`).
    bool handover(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Nothing passes on any connection for `length`, as in a tunnel; afterwards a connection that had
    // something to send comes back when TCP's backed-off retransmission would bring it through, one
    // that had nothing at once. True once it is in force.
    bool tunnel(std::chrono::milliseconds length, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits until the relay says a tunnel ended (each end is told once); false after `limit`.
    bool waitForTunnelEnd(std::chrono::milliseconds limit);

private:
    friend class NginxServer;
    SlowLink();
    // `target`: the server's "host:port".
    bool start(const QString &python, const QString &script, const QByteArray &target, int rttMs,
               const QString &errorFile);
    bool command(const QByteArray &line, std::chrono::milliseconds limit);
    // Runs the event loop until `found` says yes (it is asked at once and after each line), the relay
    // ends or `limit` passes.
    template <typename Found>
    bool waitFor(Found found, std::chrono::milliseconds limit);
    void readLines();
    void end();
    bool fail(const QString &why);

    std::unique_ptr<QProcess> m_process;
    QString m_errorFile;
    QByteArray m_partial;
    QByteArrayList m_lines;  // answers not yet taken
    quint16 m_port = 0;
    QString m_error;
};

// One request as the server logged it once its answer was sent.
struct NginxRequest {
    qint64 connection = 0;     // the server's serial number of the connection it came on
    int onConnection = 0;      // its place among that connection's requests, from 1
    QByteArray protocol;       // "HTTP/1.1", "HTTP/2.0"
    int status = 0;
    qint64 bodyBytes = 0;      // body bytes sent
    qint64 requestBytes = 0;   // bytes received: request line, headers and body
    QByteArray method;
    QByteArray target;         // path and query as asked
};

// What a stretch of the log shows about the connections its requests came on.
struct NginxConnections {
    int requests = 0;
    int connections = 0;       // distinct connections
    int opened = 0;            // of them, those whose first request is in the stretch
    QByteArrayList protocols;  // distinct, sorted
};

// nginx (Debian's nginx-light) on a free loopback port (or another address's) for tests and benchmarks:
// HTTPS with a throwaway self-signed certificate for 127.0.0.1, localhost and that address, TLS 1.3, HTTP/2 offered, kept-alive
// connections, static files from a folder of its own (Range requests answered with 206). Everything
// it writes (configuration, certificate, logs, temporary files, pid) stays in one temporary folder;
// nothing under /etc or /var is touched. A second port offers only HTTP/1.1 on the same files. `/sink`
// takes a POST (or PUT) body of up to 64 MiB, reads it whole and answers 204. It logs every request
// with the connection it came on, so a test can count the connections a client opened. On request it
// puts a relay with a round trip of a mobile network in front of it (the project's tools/slow-link,
// SlowLink). Made, used and destroyed on one thread; the destructor stops the relays and the server.
class NginxServer {
public:
    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    // Makes the certificate, writes the configuration and starts the server; true once its port
    // answers (within 10 s). On failure errorString() says why.
    bool start();
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    // Listens on `address` instead of 127.0.0.1: an address of the network namespace start() is called in
    // (RoutedNetwork::inServer), where the server runs. The certificate holds for it too. Set before start().
    void listenOn(const QHostAddress &address) { m_address = address; }
    QHostAddress address() const { return m_address; }

    // The port that offers HTTP/2 (and HTTP/1.1 to a client without it).
    quint16 port() const { return m_port; }
    // "https://<address>:<port>", "https://127.0.0.1:<port>" by default
    QUrl url() const;
    // The port that offers only HTTP/1.1, and "https://<address>:<http1Port>".
    quint16 http1Port() const { return m_http1Port; }
    QUrl http1Url() const;

    // Hands every request under "/up/" on to a server of the test's own on `port` of the loopback
    // address, "/up" taken off the path: nginx in front of a server that takes its time. Its answers
    // pass on as they come; a request is handed on once, never again to a failing upstream. Set
    // before start().
    void proxyTo(quint16 port) { proxyTo(QHostAddress(QHostAddress::LocalHost), port); }
    // The same for a server at `address`, as the server reaches it from where it runs.
    void proxyTo(const QHostAddress &address, quint16 port)
    {
        m_upstreamAddress = address;
        m_upstreamPort = port;
    }

    // The folder served at "/". Files may be added while the server runs.
    QString root() const;
    // Writes `bytes` to `path` under the root (folders made as needed).
    bool addFile(const QString &path, const QByteArray &bytes);
    // A file of `size` zero bytes that takes no room on disk: an answer as long as a test needs.
    bool addSparseFile(const QString &path, qint64 size);
    // `path` under the root serves the file `target` under the root (a symbolic link).
    bool addLink(const QString &path, const QString &target);

    // The throwaway certificate (PEM), which is its own authority: a client trusts the server by
    // adding this file to its trusted certificates. Valid once start() succeeded.
    QString certificatePath() const;
    // Makes every TLS client of this process trust the certificate: Qt's default TLS configuration
    // gets it, and so does the app's HTTP transport.
    void trustInThisProcess() const;

    enum class Protocol { Http2, Http1 };
    // Starts a relay on a free loopback port (of the network namespace it is called in) that adds `rttMs`
    // of round trip in front of the server's port for `target` and gives its URL ("https://127.0.0.1:<relay port>"); an empty URL when it
    // cannot (errorString() says why). The certificate holds for it too. Relays run until stop() or the
    // destructor.
    QUrl startSlowLink(int rttMs, Protocol target = Protocol::Http2);
    // The relay startSlowLink() gave `url` for, to steer it; null for any other URL.
    SlowLink *slowLink(const QUrl &url) const;
    // The relay script: $CORVANE_SLOW_LINK, else the project's tools/slow-link.
    static QString slowLinkPath();

    // Every request logged so far, or those from the `from`-th on.
    std::vector<NginxRequest> requests(qsizetype from = 0) const;
    qsizetype requestCount() const { return qsizetype(requests().size()); }
    // Waits until at least `count` requests are logged; false after `limit`. The server logs a request
    // after its answer went out, so a client may have it a moment before the log does.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // The connections and protocols of the requests from the `from`-th on.
    NginxConnections connections(qsizetype from = 0) const;
    static NginxConnections connectionsOf(const std::vector<NginxRequest> &requests);

    // The server's error log, for a failure's message.
    QByteArray errorLog() const;

private:
    bool makeCertificate();
    bool writeConfig();
    bool launch();
    QString path(const QString &name) const;
    QString sinkSocket() const;
    bool fail(const QString &why);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_nginx;
    std::vector<std::unique_ptr<SlowLink>> m_relays;
    quint16 m_port = 0;
    quint16 m_http1Port = 0;
    QHostAddress m_address{QHostAddress::LocalHost};
    QHostAddress m_upstreamAddress{QHostAddress::LocalHost};
    quint16 m_upstreamPort = 0;
    QString m_error;
};

} // namespace corvane::fakes
