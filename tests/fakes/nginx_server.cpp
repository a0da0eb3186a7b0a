/*
 * Runs a real nginx as a child process out of a temporary folder, and optionally relay processes
 * that slow the way to it. NginxServer::start() makes folders and certificate, then picks ports,
 * writes the configuration and launches, repeating those last three steps when a port was taken.
 * What clients did is read back from the access log, whose line format writeConfig() sets and
 * requests() parses, so the two must change together. A SlowLink talks to its relay in lines:
 * commands go out on standard input, answers are collected in m_lines, and waitFor() runs an event
 * loop until the wanted line is there.
 */
#include "nginx_server.h"

#include "net/transport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace corvane::fakes {

namespace {

// Each wait that uses this gets the full 10 s: nginx's process start, its port answering, the
// relay's process start and the relay naming its port.
constexpr std::chrono::milliseconds kStartLimit{10'000};

// Listening on port 0 lets the system choose. The probe closes on return, so the number is only
// known to have been free a moment ago, which is why start() allows for losing it. 0 means the
// address could not be listened on at all.
quint16 freePort(const QHostAddress &address)
{
    QTcpServer probe;
    if (!probe.listen(address, 0))
        return 0;
    return probe.serverPort();
}

// "127.0.0.1:443", "[::1]:443": an address and port as nginx and the relay take them.
QByteArray hostPort(const QHostAddress &address, quint16 port)
{
    const QByteArray host = address.toString().toLatin1();
    return (address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + host + ']' : host) + ':'
           + QByteArray::number(port);
}

QUrl httpsUrl(const QHostAddress &address, quint16 port)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(address.toString());
    url.setPort(port);
    return url;
}

// Whether something accepts connections on the port, tried until `limit`; gives up early when
// `process`, which should be listening there, has ended. Between two refused tries the wait is for the
// process's end, so a server that fails to start is seen at once.
bool waitForPort(const QHostAddress &address, quint16 port, QProcess &process, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(address, port);
        // At least 1 ms, because the deadline can run out between the loop's check and this call,
        // and 0 would leave the connection no time at all.
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.abort();
            return true;
        }
        // Serves as the pause between tries too: 20 ms pass while the process lives, and its end
        // cuts them short.
        if (process.state() == QProcess::NotRunning || process.waitForFinished(20))
            return false;
    }
    return false;
}

QString executable(const QString &name, const QString &debianPath)
{
    if (QFileInfo(debianPath).isExecutable())
        return debianPath;
    return QStandardPaths::findExecutable(name);
}

// Ends a child by its pid: asked first, then forced.
void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Each stage gets up to 5 s, so a process that ignores the request to terminate holds the
    // caller that long before it is killed.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

NginxServer::NginxServer() = default;

// m_dir is removed after this body has run, so nginx and the relays have been ended before their
// files go.
NginxServer::~NginxServer() { stop(); }

QString NginxServer::path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

bool NginxServer::fail(const QString &why)
{
    m_error = why;
    return false;
}

QUrl NginxServer::url() const { return httpsUrl(m_address, m_port); }

QUrl NginxServer::http1Url() const { return httpsUrl(m_address, m_http1Port); }

QString NginxServer::sinkSocket() const { return path(QStringLiteral("sink.sock")); }

QString NginxServer::root() const { return path(QStringLiteral("www")); }

QString NginxServer::certificatePath() const { return path(QStringLiteral("cert.pem")); }

bool NginxServer::isRunning() const { return m_nginx && m_nginx->state() == QProcess::Running; }

QByteArray NginxServer::errorLog() const
{
    QFile log(path(QStringLiteral("error.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// `name` may hold folders, such as "img/a.png"; those missing are made first. An existing file is
// emptied and rewritten, and a short write counts as failure.
bool NginxServer::addFile(const QString &name, const QByteArray &bytes)
{
    const QString file = QDir(root()).filePath(name);
    if (!QDir().mkpath(QFileInfo(file).path()))
        return false;
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool NginxServer::addSparseFile(const QString &name, qint64 size)
{
    const QString file = QDir(root()).filePath(name);
    if (!QDir().mkpath(QFileInfo(file).path()))
        return false;
    QFile f(file);
    // Truncating first means the whole size comes from extending an empty file, so no bytes of an
    // earlier file of that name remain.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(size);
}

bool NginxServer::addLink(const QString &name, const QString &target)
{
    const QString file = QDir(root()).filePath(name);
    if (!QDir().mkpath(QFileInfo(file).path()))
        return false;
    // QFile::link() does not replace an existing file, so an earlier one of this name has to go
    // first. The link holds the target's full path under the root.
    QFile::remove(file);
    return QFile::link(QDir(root()).filePath(target), file);
}

bool NginxServer::makeCertificate()
{
    const QString openssl = executable(QStringLiteral("openssl"), QStringLiteral("/usr/bin/openssl"));
    if (openssl.isEmpty())
        return fail(QStringLiteral("openssl is not installed (scripts/install-deps)"));
    QString subjectAltName = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");
    if (m_address != QHostAddress(QHostAddress::LocalHost))
        subjectAltName += QStringLiteral(",IP:") + m_address.toString();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // An EC key: made at once, and its handshakes are quick.
    p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                      QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                      QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                      QStringLiteral("-addext"), subjectAltName,
                      QStringLiteral("-keyout"), path(QStringLiteral("key.pem")), QStringLiteral("-out"),
                      certificatePath()});
    // waitForFinished() is also false when openssl could not be started, so that case needs no
    // check of its own. The -nodes above leaves the key without a passphrase, which nginx could
    // not ask for here.
    if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return fail(QStringLiteral("openssl could not make a certificate: ") + QString::fromUtf8(p.readAll()));
    return true;
}

bool NginxServer::writeConfig()
{
    const QString dir = m_dir.path();
    QByteArray conf = "worker_processes 1;\n";
    // Started by root, the workers would run as "nobody" and could not read the temporary folder.
    if (geteuid() == 0) {
        const passwd *user = getpwuid(geteuid());
        const group *grp = getgrgid(getegid());
        if (user && grp)
            conf += QByteArray("user ") + user->pw_name + ' ' + grp->gr_name + ";\n";
    }
    // The order of the log's fields is what requests() relies on: it splits at spaces and takes
    // them by position. $request_uri has to stay last, since everything from the eighth field on
    // is read as the target.
    conf += "events { worker_connections 1024; }\n"
            "http {\n"
            "  default_type application/octet-stream;\n"
            "  types { image/png png; text/plain txt; }\n"
            "  log_format connections '$connection $connection_requests $server_protocol $status $body_bytes_sent "
            "$request_length $request_method $request_uri';\n"
            "  access_log " + QFile::encodeName(path(QStringLiteral("access.log"))) + " connections;\n";
    // nginx's built-in places for these lie outside the temporary folder. It makes the last folder
    // of each path itself but not its parents, so start() has to make "temp" beforehand.
    for (const char *kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += QByteArray("  ") + kind + "_temp_path " + QFile::encodeName(dir) + "/temp/" + kind + ";\n";
    // The long keep-alive and high request limit keep nginx from closing connections during
    // ordinary use, so that connection counts taken from the log reflect the client's behaviour
    // rather than the server's limits.
    conf += "  sendfile on;\n"
            "  keepalive_timeout 300s;\n"
            "  keepalive_requests 100000;\n"
            "  server {\n"
            "    listen " + hostPort(m_address, m_port) + " ssl http2;\n"
            "    listen " + hostPort(m_address, m_http1Port) + " ssl;\n"
            "    server_name localhost;\n"
            "    ssl_certificate " + QFile::encodeName(certificatePath()) + ";\n"
            "    ssl_certificate_key " + QFile::encodeName(path(QStringLiteral("key.pem"))) + ";\n"
            "    ssl_protocols TLSv1.3;\n"
            "    root " + QFile::encodeName(root()) + ";\n"
            "    location / { }\n"
            // The proxy reads the whole body (into memory up to 1 MiB, then into a temporary file)
            // before it hands the request on, so the answer comes only after the last byte.
            "    location = /sink {\n"
            "      client_max_body_size 64m;\n"
            "      client_body_buffer_size 1m;\n"
            "      proxy_pass http://unix:" + QFile::encodeName(sinkSocket()) + ";\n"
            "    }\n";
    // The slash that ends proxy_pass replaces the matched "/up/", so "/up/a?b=1" reaches the
    // upstream as "/a?b=1". The empty Connection header takes the place of the "close" nginx would
    // send by default. Buffering is off for answers only: a request's body is still read whole
    // before it is handed on.
    if (m_upstreamPort != 0) {
        conf += "    location /up/ {\n"
                "      client_max_body_size 64m;\n"
                "      proxy_pass http://" + hostPort(m_upstreamAddress, m_upstreamPort) + "/;\n"
                "      proxy_http_version 1.1;\n"
                "      proxy_set_header Connection \"\";\n"
                "      proxy_buffering off;\n"
                "      proxy_read_timeout 600s;\n"
                "      proxy_send_timeout 600s;\n"
                "      proxy_next_upstream off;\n"
                "    }\n";
    }
    conf += "  }\n"
            // Answers 204 to whatever /sink hands on; the request is logged once, by the server above.
            "  server {\n"
            "    listen unix:" + QFile::encodeName(sinkSocket()) + ";\n"
            "    access_log off;\n"
            "    client_max_body_size 64m;\n"
            "    location / { return 204; }\n"
            "  }\n"
            "}\n";
    QFile f(path(QStringLiteral("nginx.conf")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conf) != conf.size())
        return fail(QStringLiteral("cannot write ") + f.fileName());
    return true;
}

bool NginxServer::launch()
{
    const QString nginx = executable(QStringLiteral("nginx"), QStringLiteral("/usr/sbin/nginx"));
    if (nginx.isEmpty())
        return fail(QStringLiteral("nginx is not installed (scripts/install-deps installs nginx-light)"));
    // start() searches this log to decide on another attempt, so it must hold only the coming
    // launch's errors. A socket file left by a killed nginx would make the new one's bind fail.
    QFile::remove(path(QStringLiteral("error.log")));
    QFile::remove(sinkSocket());
    m_nginx = std::make_unique<QProcess>();
    m_nginx->setStandardOutputFile(path(QStringLiteral("nginx.out")));
    m_nginx->setStandardErrorFile(path(QStringLiteral("nginx.out")), QIODevice::Append);
    // "daemon off" keeps nginx the direct child, so that its state can be watched and end()
    // reaches it; as a daemon it would detach and the child would seem to have ended. -e names the
    // error log even for messages written before the configuration is read.
    m_nginx->start(nginx, {QStringLiteral("-e"), path(QStringLiteral("error.log")), QStringLiteral("-p"),
                           m_dir.path() + QLatin1Char('/'), QStringLiteral("-c"), path(QStringLiteral("nginx.conf")),
                           QStringLiteral("-g"),
                           QStringLiteral("daemon off; pid %1;").arg(path(QStringLiteral("nginx.pid")))});
    if (!m_nginx->waitForStarted(kStartLimit.count()))
        return fail(QStringLiteral("nginx did not start: ") + m_nginx->errorString());
    // nginx opens all its ports before it serves any.
    if (waitForPort(m_address, m_port, *m_nginx, kStartLimit))
        return true;
    // Ended before the log is read for the message, and before start() may replace m_nginx in
    // another attempt.
    end(*m_nginx);
    return fail(QStringLiteral("nginx did not answer on port %1: %2").arg(m_port).arg(QString::fromUtf8(errorLog())));
}

bool NginxServer::start()
{
    // A second call while nginx runs changes nothing, ports included. After stop() a new start
    // keeps the folder, its files and the certificate but looks for ports afresh. nginx appends to
    // the access log, so earlier requests still count in requests().
    if (isRunning())
        return true;
    m_error.clear();
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    if (!QDir().mkpath(root()) || !QDir().mkpath(path(QStringLiteral("temp"))))
        return fail(QStringLiteral("cannot make folders in ") + m_dir.path());
    if (!QFileInfo::exists(certificatePath()) && !makeCertificate())
        return false;
    // Another program may take the free port between the look and nginx's start: then another one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort(m_address);
        m_http1Port = freePort(m_address);
        // The system may give the same free port twice in a row.
        for (int again = 0; m_http1Port == m_port && again < 10; ++again)
            m_http1Port = freePort(m_address);
        if (m_port == 0 || m_http1Port == 0 || m_http1Port == m_port)
            return fail(QStringLiteral("no free port on ") + m_address.toString());
        if (!writeConfig())
            return false;
        if (launch())
            return true;
        // Only a taken port is worth another attempt, as the next round picks new ones. Other
        // failures would come back the same, and m_error already holds launch()'s reason.
        if (!errorLog().contains("Address already in use"))
            return false;
    }
    return false;
}

void NginxServer::stop()
{
    // Destroying the relays ends their processes before the server they lead to goes away.
    // Pointers got from slowLink() are invalid from here on.
    m_relays.clear();
    if (m_nginx)
        end(*m_nginx);
    m_nginx.reset();
}

// Needs the certificate file, so it belongs after a successful start(). The default configuration
// is taken up by TLS sockets made later; ones that already exist keep their own.
void NginxServer::trustInThisProcess() const
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Naming trusted certificates ends the loading of the system's on demand: they are named too.
    conf.setCaCertificates(conf.caCertificates() + QSslConfiguration::systemCaCertificates()
                           + QSslCertificate::fromPath(certificatePath()));
    QSslConfiguration::setDefaultConfiguration(conf);
    net::HttpTransport::instance().trustAlso(certificatePath());
}

QString NginxServer::slowLinkPath()
{
    const QString given = qEnvironmentVariable("CORVANE_SLOW_LINK");
    if (!given.isEmpty())
        return given;
    return QStringLiteral(CORVANE_SLOW_LINK);
}

QUrl NginxServer::startSlowLink(int rttMs, Protocol target)
{
    if (!isRunning()) {
        fail(QStringLiteral("the server is not running"));
        return {};
    }
    const QString script = slowLinkPath();
    if (!QFileInfo::exists(script)) {
        fail(QStringLiteral("no relay at ") + script);
        return {};
    }
    const QString python = executable(QStringLiteral("python3"), QStringLiteral("/usr/bin/python3"));
    if (python.isEmpty()) {
        fail(QStringLiteral("python3 is not installed"));
        return {};
    }
    // The constructor is private and open to NginxServer as a friend, which std::make_unique is
    // not, hence the plain new.
    std::unique_ptr<SlowLink> relay(new SlowLink);
    const QString errors = path(QStringLiteral("slow-link-%1.err").arg(m_relays.size()));
    if (!relay->start(python, script, hostPort(m_address, target == Protocol::Http1 ? m_http1Port : m_port), rttMs,
                      errors)) {
        // The reason is copied out now, since the relay that holds it is destroyed on return. Only
        // a relay that started gets into m_relays.
        fail(relay->errorString());
        return {};
    }
    m_relays.push_back(std::move(relay));
    return m_relays.back()->url();
}

SlowLink *NginxServer::slowLink(const QUrl &url) const
{
    for (const auto &relay : m_relays) {
        if (url.port() == relay->port() && url.host() == QLatin1String("127.0.0.1"))
            return relay.get();
    }
    return nullptr;
}

SlowLink::SlowLink() = default;

SlowLink::~SlowLink() { end(); }

QUrl SlowLink::url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port)); }

bool SlowLink::fail(const QString &why)
{
    m_error = why;
    return false;
}

void SlowLink::end()
{
    // The qualified name is needed: inside the class a bare end() would mean this method, not the
    // function that ends a process.
    if (m_process)
        fakes::end(*m_process);
}

// `found` is asked before the process state is looked at, so an answer that arrived just before
// the relay ended still counts. It may take lines out of m_lines and is not called again once it
// has returned true. A false return leaves the reason in m_error; success leaves m_error as it
// was.
template <typename Found>
bool SlowLink::waitFor(Found found, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    readLines();
    while (!found()) {
        if (m_process->state() == QProcess::NotRunning) {
            QFile errors(m_errorFile);
            errors.open(QIODevice::ReadOnly);
            return fail(QStringLiteral("the relay ended: ") + QString::fromUtf8(errors.readAll()));
        }
        if (deadline.hasExpired())
            return fail(QStringLiteral("no answer from the relay within %1 ms").arg(limit.count()));
        // readLines() is connected first, so the lines are in when the loop ends.
        QEventLoop loop;
        QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(m_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(m_process.get(), &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        // Wakes the loop at the deadline when no signal comes. The loop may also wake for a line
        // nobody here wants, and then the outer loop simply asks again.
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool SlowLink::start(const QString &python, const QString &script, const QByteArray &target, int rttMs,
                     const QString &errorFile)
{
    m_errorFile = errorFile;
    m_process = std::make_unique<QProcess>();
    // Standard input stays a pipe: the commands go there.
    m_process->setStandardErrorFile(errorFile, QIODevice::Append);
    // Using the process as the context object ends this connection along with it, so the lambda is
    // not called for a process already replaced or destroyed.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] { readLines(); });
    // Port 0: the relay takes a free port itself and says which, so no other program can take it between.
    m_process->start(python, {script, QStringLiteral("127.0.0.1:0"), QString::fromLatin1(target),
                              QString::number(rttMs)});
    if (!m_process->waitForStarted(int(kStartLimit.count())))
        return fail(QStringLiteral("the relay did not start: ") + m_process->errorString());
    const bool listening = waitFor(
        [this] {
            for (qsizetype i = 0; i < m_lines.size(); ++i) {
                if (m_lines[i].startsWith("listening ")) {
                    // "listening " is 10 characters long, so "listening 40123" leaves "40123".
                    // Text that is not a number gives 0, which the check below treats as no port.
                    m_port = quint16(m_lines.takeAt(i).mid(10).toUInt());
                    return true;
                }
            }
            return false;
        },
        kStartLimit);
    if (listening && m_port != 0)
        return true;
    end();
    // waitFor() has set a reason if it failed. The message is still empty only when a line came
    // but its port was 0.
    if (m_error.isEmpty())
        fail(QStringLiteral("the relay gave no port"));
    return false;
}

// Output arrives in pieces that need not end at a line's end. After "ok hand" nothing is added and
// the piece stays in m_partial; once "over\n" follows, "ok handover" goes into m_lines.
void SlowLink::readLines()
{
    m_partial += m_process->readAllStandardOutput();
    qsizetype newline;
    while ((newline = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(m_partial.left(newline).trimmed());
        m_partial.remove(0, newline + 1);
    }
}

// The relay repeats the command after "ok" or "error", and only that exact line is taken. Others,
// such as "tunnel over", stay in m_lines for whoever waits for them.
bool SlowLink::command(const QByteArray &line, std::chrono::milliseconds limit)
{
    if (!m_process || m_process->state() != QProcess::Running)
        return fail(QStringLiteral("the relay is not running"));
    m_error.clear();
    m_process->write(line + '\n');
    bool refused = false;
    const bool answered = waitFor(
        [&] {
            for (qsizetype i = 0; i < m_lines.size(); ++i) {
                if (m_lines[i] == "ok " + line || m_lines[i] == "error " + line) {
                    refused = m_lines.takeAt(i).startsWith("error");
                    return true;
                }
            }
            return false;
        },
        limit);
    // Looked at before `answered`, because a refusal is an answer too and makes waitFor() return
    // true.
    if (refused)
        return fail(QStringLiteral("the relay refused: ") + QString::fromUtf8(line));
    return answered;
}

bool SlowLink::handover(std::chrono::milliseconds limit) { return command("handover", limit); }

bool SlowLink::tunnel(std::chrono::milliseconds length, std::chrono::milliseconds limit)
{
    // The relay takes seconds: 2500 ms is sent as "tunnel 2.500". Three decimals keep every
    // millisecond, and the answer must repeat the number in just this form.
    return command("tunnel " + QByteArray::number(double(length.count()) / 1000.0, 'f', 3), limit);
}

bool SlowLink::waitForTunnelEnd(std::chrono::milliseconds limit)
{
    // Removes one such line per call, so two tunnels that ended need two calls. If the line came
    // in earlier, during another wait, this returns at once.
    return waitFor([this] { return m_lines.removeOne("tunnel over"); }, limit);
}

// Reads the whole log anew at each call and gives an empty list when it cannot be opened. `from`
// counts from 0, so a caller can note requestCount() before an action and pass it here to get only
// what came after: with 2, the lines at index 0 and 1 are skipped.
std::vector<NginxRequest> NginxServer::requests(qsizetype from) const
{
    std::vector<NginxRequest> out;
    QFile log(path(QStringLiteral("access.log")));
    if (!log.open(QIODevice::ReadOnly))
        return out;
    qsizetype index = 0;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine().trimmed();
        if (line.isEmpty())
            continue;
        if (index++ < from)
            continue;
        // A line "7 2 HTTP/2.0 200 512 61 GET /a.png" is the second request on connection 7,
        // answered 200 with 512 body bytes after 61 bytes were received.
        const QByteArrayList f = line.split(' ');
        if (f.size() < 8)
            continue;
        NginxRequest r;
        r.connection = f[0].toLongLong();
        r.onConnection = f[1].toInt();
        r.protocol = f[2];
        r.status = f[3].toInt();
        r.bodyBytes = f[4].toLongLong();
        r.requestBytes = f[5].toLongLong();
        r.method = f[6];
        // Joined again with spaces, so a target that itself held one is not cut short.
        r.target = f.mid(7).join(' ');
        out.push_back(std::move(r));
    }
    return out;
}

bool NginxServer::waitForRequests(qsizetype count, std::chrono::milliseconds limit) const
{
    // Watched before the first look, so that a line written in between still wakes the wait.
    QFileSystemWatcher watcher({path(QStringLiteral("access.log"))});
    const QDeadlineTimer deadline(limit);
    // One change signal may stand for several lines or for none that completes the count, so the
    // log is counted again after each wake. The wait runs an event loop, which lets clients on
    // this thread go on.
    while (requestCount() < count) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

NginxConnections NginxServer::connections(qsizetype from) const { return connectionsOf(requests(from)); }

// Requests 3 and 4 of connection 5 followed by request 1 of connection 6 give requests 3,
// connections 2 and opened 1: connection 5 was opened before the stretch, so it counts as used but
// not as opened.
NginxConnections NginxServer::connectionsOf(const std::vector<NginxRequest> &requests)
{
    NginxConnections c;
    QSet<qint64> seen;
    for (const NginxRequest &r : requests) {
        ++c.requests;
        seen.insert(r.connection);
        if (r.onConnection == 1)
            ++c.opened;
        if (!c.protocols.contains(r.protocol))
            c.protocols.append(r.protocol);
    }
    c.connections = int(seen.size());
    // Sorted so that the list does not depend on which protocol was logged first and can be
    // compared directly.
    std::sort(c.protocols.begin(), c.protocols.end());
    return c;
}

} // namespace corvane::fakes
