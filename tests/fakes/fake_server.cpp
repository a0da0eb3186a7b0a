/*
 * Serves HTTP/1.1 over real TCP sockets, with answers that can be delayed, paced, cut short or
 * withheld. Incoming bytes go through readFrom and takeRequest, which parse one request at a time;
 * handle records it, picks a reply and sends it at once or later on the given clock. A busy
 * connection is not read, so answers on it keep the order of its requests. A closed connection is
 * only marked at first and leaves the list in a later turn of the event loop, which must be
 * running for anything here to happen.
 */
#include "fake_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace corvane::fakes {

// One accepted socket with its parsing state. It is held by unique_ptr, so its address stays put
// while signal handlers keep raw pointers to it and the list grows. The socket is a QPointer
// because it can be deleted first.
struct FakeServer::Connection {
    QPointer<QTcpSocket> socket;
    std::optional<RecordedRequest> head; // head read, body awaited
    qint64 bodyLength = 0;
    bool chunked = false;
    bool busy = false; // an answer is pending (delayed or stalled)
    bool closed = false;
    bool silenced = false; // reads and sends nothing more, and stays open
    int serial = 0; // in the order of acceptance, from 1
};

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Clients go by the number, so an unlisted code still gives a well-formed status line.
    default: return "Status";
    }
}

// Returns the first match. A missing header and an empty one both give an empty array; hasHeader
// tells them apart.
QByteArray headerOf(const Headers &headers, QByteArrayView name)
{
    for (const auto &[k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

bool hasHeader(const Headers &headers, QByteArrayView name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A chunked body: the decoded bytes and how much of `raw` they took; nullopt while incomplete.
std::optional<std::pair<QByteArray, qsizetype>> dechunk(const QByteArray &raw)
{
    QByteArray out;
    qsizetype pos = 0;
    // For "4\r\nWiki\r\n0\r\n\r\n" the first size line ends at 1, the data runs from 3 to 7 and
    // pos moves to 9; the zero chunk then ends the body with 14 bytes taken.
    while (true) {
        const qsizetype lineEnd = raw.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        // The size is hexadecimal, and an extension after a semicolon is ignored.
        const qint64 size = raw.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return std::nullopt;
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype end = raw.indexOf("\r\n", pos); // no trailers expected
            if (end < 0)
                return std::nullopt;
            return std::make_pair(out, end + 2);
        }
        // The 2 is for the line break that closes the chunk's data; the chunk is taken only when
        // that has arrived too.
        if (raw.size() < pos + size + 2)
            return std::nullopt;
        out.append(raw.mid(pos, size));
        pos += size + 2;
    }
}

// Applies a single "bytes=" range to a 200 answer of static content.
void applyRange(const QByteArray &range, int &status, QByteArray &body, Headers &headers)
{
    const QByteArray value = range.trimmed();
    if (!value.startsWith("bytes=") || value.contains(','))
        return; // not understood: the whole content, as HTTP allows
    const QByteArray r = value.mid(6).trimmed();
    const qsizetype dash = r.indexOf('-');
    if (dash < 0)
        return;
    const qint64 total = body.size();
    bool okA = true, okB = true;
    const QByteArray a = r.left(dash).trimmed(), b = r.mid(dash + 1).trimmed();
    qint64 first = 0, last = total - 1;
    // "bytes=-500" asks for the last 500 bytes: of 2000, those from 1500. A suffix longer than the
    // content gives all of it, and a suffix of 0 cannot be satisfied.
    if (a.isEmpty()) {
        const qint64 suffix = b.toLongLong(&okB);
        if (!okB)
            return;
        if (suffix <= 0 || total == 0) {
            status = 416;
        } else {
            first = std::max<qint64>(0, total - suffix);
        }
    } else {
        first = a.toLongLong(&okA);
        // An end past the content is pulled back: "bytes=1500-9999" of 2000 bytes becomes 1500 to
        // 1999.
        if (!b.isEmpty())
            last = std::min<qint64>(b.toLongLong(&okB), total - 1);
        // A backward or unreadable range is ignored like one not understood, which leaves the 200
        // answer whole. This is checked before the 416 case.
        if (!okA || !okB || (!b.isEmpty() && b.toLongLong() < first))
            return;
        if (first >= total)
            status = 416;
    }
    if (status == 416) {
        body.clear();
        headers.append(Header("Content-Range", "bytes */" + QByteArray::number(total)));
        return;
    }
    status = 206;
    // `last` is inclusive, so 1500 to 1999 is 500 bytes.
    body = body.mid(first, last - first + 1);
    headers.append(Header("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                         QByteArray::number(total)));
}

bool matches(const QByteArray &method, const QString &path, const RecordedRequest &r)
{
    if (method != "*" && method != r.method)
        return false;
    if (path.endsWith(QLatin1Char('*')))
        return r.path.startsWith(path.left(path.size() - 1));
    return path == r.path;
}

} // namespace

QByteArray RecordedRequest::header(QByteArrayView name) const { return headerOf(headers, name); }

std::optional<Json> RecordedRequest::json() const { return json::parse(body); }

std::optional<std::vector<FormPart>> RecordedRequest::parts() const
{
    return parseMultipart(header("Content-Type"), body);
}

Reply Reply::json(const Json &body, int status)
{
    return raw(json::dump(body), "application/json", status);
}

Reply Reply::empty(int status)
{
    Reply r;
    r.status = status;
    return r;
}

Reply Reply::raw(QByteArray body, QByteArray contentType, int status)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(Header("Content-Type", std::move(contentType)));
    return r;
}

// Marks the reply so that send honours a Range header on it.
Reply Reply::file(QByteArray content, QByteArray contentType)
{
    Reply r = raw(std::move(content), std::move(contentType));
    r.ranges = true;
    return r;
}

Reply Reply::stall()
{
    Reply r;
    r.fault = Fault::Stall;
    return r;
}

Reply Reply::cut(Fault how)
{
    Reply r;
    r.fault = how;
    return r;
}

// Like the other modifiers, works on a temporary for chaining, as in Reply::json(x).after(d). The
// result refers to that temporary, so it must be used or stored within the same expression.
Reply &&Reply::after(Millis d) &&
{
    delay = d;
    return std::move(*this);
}

Reply &&Reply::withHeader(QByteArray name, QByteArray value) &&
{
    headers.append(Header(std::move(name), std::move(value)));
    return std::move(*this);
}

Reply &&Reply::cutAfterBytes(qint64 bytes) &&
{
    cutAfter = bytes;
    return std::move(*this);
}

Reply &&Reply::paced(qint64 bytes, Millis every) &&
{
    paceBytes = bytes;
    paceEvery = every;
    return std::move(*this);
}

FakeServer::FakeServer(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeServer::accept);
    // Port 0 lets the system pick a free one, which port() then tells, so several servers can run
    // side by side.
    m_server->listen(QHostAddress::LocalHost, 0);
}

bool FakeServer::listenOn(quint16 port) { return listenOn(QHostAddress(QHostAddress::LocalHost), port); }

// Moves only the listener; connections already accepted stay open. On failure the server listens
// nowhere, since the old port was given up first.
bool FakeServer::listenOn(const QHostAddress &address, quint16 port)
{
    m_server->close();
    return m_server->listen(address, port);
}

// Touches only the connections open now; later ones are served as usual. Their incoming bytes stay
// unread in the socket, where unheardBytes counts them.
void FakeServer::silenceOpenConnections()
{
    for (auto &c : m_connections)
        c->silenced = true;
}

qint64 FakeServer::unheardBytes() const
{
    qint64 bytes = 0;
    for (const auto &c : m_connections) {
        if (c->silenced && c->socket)
            bytes += c->socket->bytesAvailable();
    }
    return bytes;
}

void FakeServer::stopListening()
{
    m_server->close();
    // drop only queues the removal, so the list does not change under this loop.
    for (auto &c : m_connections)
        drop(c.get(), true);
}

FakeServer::~FakeServer()
{
    for (auto &c : m_connections) {
        // Aborting can run drop through the disconnected signal. That too only queues the removal,
        // and the queued call is discarded with this object.
        if (c->socket)
            c->socket->abort();
    }
}

bool FakeServer::isListening() const { return m_server->isListening(); }

quint16 FakeServer::port() const { return m_server->serverPort(); }

QString FakeServer::url() const
{
    // Not listening, it names the loopback address it would listen on.
    const QHostAddress address =
        m_server->isListening() ? m_server->serverAddress() : QHostAddress(QHostAddress::LocalHost);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(port());
    return url.toString();
}

// Later registrations win, since replyFor searches from the back, so a test can override a default
// route.
void FakeServer::on(QByteArray method, QString path, Handler handler)
{
    m_routes.push_back(Route{std::move(method), std::move(path), std::move(handler)});
}

void FakeServer::on(QByteArray method, QString path, Reply reply)
{
    on(std::move(method), std::move(path), [reply](const RecordedRequest &) { return reply; });
}

// Used up by the first request it matches; several for the same path go in the order they were
// added.
void FakeServer::once(QByteArray method, QString path, Reply reply)
{
    m_scripted.push_back(Scripted{std::move(method), std::move(path), std::move(reply)});
}

void FakeServer::failNext(QByteArray method, QString path, int status, QString code)
{
    once(std::move(method), std::move(path),
         code.isEmpty() ? Reply::empty(status) : Reply::json(Json{{"error", json::str(code)}}, status));
}

// Compares paths exactly; "*" is no wildcard here, unlike in on and once.
std::vector<RecordedRequest> FakeServer::requestsTo(QByteArrayView method, const QString &path) const
{
    std::vector<RecordedRequest> out;
    for (const auto &r : m_requests) {
        if (r.method == method && r.path == path)
            out.push_back(r);
    }
    return out;
}

int FakeServer::count(QByteArrayView method, const QString &path) const
{
    return int(requestsTo(method, path).size());
}

// Counts connections, each of which holds back at most one answer: delayed, stalled or still being
// paced.
int FakeServer::heldAnswers() const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [](const auto &c) { return c->busy && !c->closed; }));
}

// Runs the event loop until the condition holds, which lets the server work in the same thread as
// the test. The condition is checked before the limit, so one already true succeeds even with no
// time left. The limit is real time, whatever m_clock shows.
bool FakeServer::waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QTimer wake; // wakes the blocked loop now and then so the limit is noticed
    wake.start(20);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool FakeServer::waitForRequests(int total, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return int(m_requests.size()) >= total; }, limit);
}

void FakeServer::accept()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto c = std::make_unique<Connection>();
        c->socket = socket;
        c->serial = ++m_accepted;
        Connection *raw = c.get();
        m_connections.push_back(std::move(c));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { readFrom(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] { drop(raw, false); });
        // Bytes may have arrived before readyRead was connected; without this call they would wait
        // for a signal that might not come again.
        readFrom(raw);
    }
}

// Goes on while whole requests are buffered, as a client may send several at once. The state is
// checked anew each time because answering can close or hold the connection.
void FakeServer::readFrom(Connection *c)
{
    while (!c->closed && !c->busy && !c->silenced && c->socket && takeRequest(c)) {
    }
}

// Returns true when a whole request was taken and handled, and false when more bytes are needed or
// the connection was given up. A parsed head is kept in c->head between calls, so a body arriving
// in pieces does not cause it to be read again.
bool FakeServer::takeRequest(Connection *c)
{
    QTcpSocket *s = c->socket;
    if (!c->head) {
        // Peek first: an upgrade request is handed over with its bytes still unread.
        const QByteArray peeked = s->peek(s->bytesAvailable());
        const qsizetype end = peeked.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = peeked.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3) {
            drop(c, true);
            return false;
        }
        RecordedRequest r;
        r.connection = c->serial;
        r.method = requestLine[0];
        const QByteArray target = requestLine[1];
        // Split before decoding, so that an encoded question mark stays part of the path. The
        // query is kept undecoded.
        const qsizetype q = target.indexOf('?');
        r.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
        r.query = q < 0 ? QByteArray() : target.mid(q + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                r.headers.append(Header(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        if (m_upgrade && !r.header("Upgrade").isEmpty()) {
            m_requests.push_back(r);
            emit requestReceived(m_requests.back());
            // From here the socket belongs to the upgrade handler. Its signals are cut and the
            // pointer cleared so that neither drop nor the destructor can close it. The request is
            // recorded above because handle is not reached.
            disconnect(s, nullptr, this, nullptr);
            c->closed = true;
            c->socket = nullptr;
            forget(c);
            m_upgrade(s);
            return false;
        }
        // The head and the four bytes of the blank line that ends it.
        s->read(end + 4);
        c->chunked = r.header("Transfer-Encoding").toLower().contains("chunked");
        c->bodyLength = c->chunked ? 0 : r.header("Content-Length").toLongLong();
        c->head = std::move(r);
    }
    if (c->chunked) {
        // Only peeked, so an incomplete body stays in the socket and is decoded from its start
        // again when more arrives.
        const auto decoded = dechunk(s->peek(s->bytesAvailable()));
        if (!decoded)
            return false;
        s->read(decoded->second);
        c->head->body = decoded->first;
    } else {
        // Without a Content-Length the length is 0, and the request is handled at once with an
        // empty body.
        if (s->bytesAvailable() < c->bodyLength)
            return false;
        c->head->body = s->read(c->bodyLength);
    }
    RecordedRequest request = std::move(*c->head);
    // Cleared before handling, so that the next request on this connection starts with its own
    // head.
    c->head.reset();
    handle(c, std::move(request));
    return true;
}

void FakeServer::handle(Connection *c, RecordedRequest request)
{
    m_requests.push_back(request);
    // Emitted before the reply is chosen, so a directly connected slot can still script the answer
    // to this very request.
    emit requestReceived(m_requests.back());
    const Reply reply = replyFor(request);
    emit replied(request, reply.status);
    if (reply.delay <= Millis(0)) {
        send(c, request, reply);
        return;
    }
    c->busy = true;
    QPointer<QTcpSocket> socket = c->socket;
    m_clock.singleShot(reply.delay, socket, [this, socket, request, reply] {
        // Looked up again by its socket, because the connection may have been removed during the
        // delay; then nothing matches and nothing is sent. Afterwards readFrom takes up requests
        // that arrived in the meantime.
        for (auto &conn : m_connections) {
            if (conn->socket == socket && !conn->closed) {
                Connection *live = conn.get();
                send(live, request, reply);
                readFrom(live);
                return;
            }
        }
    });
}

// Scripted replies come first, oldest first, then routes, newest first, then a 404.
Reply FakeServer::replyFor(const RecordedRequest &request)
{
    for (auto it = m_scripted.begin(); it != m_scripted.end(); ++it) {
        if (matches(it->method, it->path, request)) {
            Reply reply = std::move(it->reply);
            m_scripted.erase(it);
            return reply;
        }
    }
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if (matches(it->method, it->path, request))
            return it->handler(request);
    }
    return Reply::json(Json{{"message", "Not Found"}}, 404);
}

void FakeServer::send(Connection *c, const RecordedRequest &request, const Reply &reply)
{
    if (c->silenced)
        return;
    // A delayed reply left this set; the stalling cases below set it again, which keeps further
    // requests unread.
    c->busy = false;
    switch (reply.fault) {
    case Reply::Fault::Stall:
        c->busy = true;
        return;
    case Reply::Fault::CutBeforeAnswer:
        drop(c, true);
        return;
    case Reply::Fault::CloseBeforeAnswer:
        // An orderly close, whereas CutBeforeAnswer aborts the connection.
        closeAfterWrite(c);
        return;
    case Reply::Fault::None:
    case Reply::Fault::CutMidBody:
    case Reply::Fault::StallMidBody:
        break;
    }
    int status = reply.status;
    QByteArray body = reply.body;
    Headers headers = reply.headers;
    if (reply.ranges) {
        headers.append(Header("Accept-Ranges", "bytes"));
        if (status == 200 && !request.header("Range").isEmpty())
            applyRange(request.header("Range"), status, body, headers);
    }
    const bool bodiless = status == 204 || status == 304 || (status >= 100 && status < 200);
    // Set before the body is emptied or cut: a HEAD answer then names the size a GET would have,
    // and a client can tell that a cut body is short. A length given by the reply itself is kept.
    if (!bodiless && !hasHeader(headers, "Content-Length"))
        headers.append(Header("Content-Length", QByteArray::number(body.size())));
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[k, v] : headers)
        out += k + ": " + v + "\r\n";
    out += "\r\n";
    if (request.method == "HEAD" || bodiless)
        body.clear();
    // Carries the body before any cut, but empty for HEAD and bodiless answers.
    emit answered(request, body);
    // With 100 bytes and cutAfter at 40, the header says 100, 40 are sent and the connection
    // closes. A cut at or beyond the body's size has no effect.
    const bool cut = reply.cutAfter >= 0 && reply.cutAfter < body.size();
    if (cut)
        body.truncate(reply.cutAfter);
    if (reply.paceBytes > 0) {
        c->socket->write(out);
        sendPaced(c, body, reply.paceBytes, reply.paceEvery, cut);
        return;
    }
    if (cut) {
        c->socket->write(out + body);
        closeAfterWrite(c);
        return;
    }
    if (reply.fault == Reply::Fault::CutMidBody) {
        c->socket->write(out + body.left(body.size() / 2));
        // Aborting throws away what is still buffered, so the half must be pushed out first.
        c->socket->flush();
        drop(c, true);
        return;
    }
    if (reply.fault == Reply::Fault::StallMidBody) {
        c->socket->write(out + body.left(body.size() / 2));
        c->busy = true;
        return;
    }
    c->socket->write(out + body);
}

// Writes one piece and schedules itself for the rest: 10 bytes in pieces of 4 go as 4, 4 and 2,
// with two waits. The connection stays busy until the last piece, and a silenced one stops where
// it is.
void FakeServer::sendPaced(Connection *c, QByteArray body, qint64 piece, Millis every, bool cut)
{
    c->busy = true;
    if (c->silenced)
        return;
    c->socket->write(body.left(piece));
    body.remove(0, std::min<qint64>(piece, body.size()));
    if (body.isEmpty()) {
        c->busy = false;
        if (cut)
            closeAfterWrite(c);
        return;
    }
    QPointer<QTcpSocket> socket = c->socket;
    m_clock.singleShot(every, socket, [this, socket, body, piece, every, cut] {
        for (auto &conn : m_connections) {
            if (conn->socket == socket && !conn->closed) {
                Connection *live = conn.get();
                sendPaced(live, body, piece, every, cut);
                // After the last piece, takes up requests that waited behind this answer.
                if (!live->busy && !live->closed)
                    readFrom(live);
                return;
            }
        }
    });
}

// Lets buffered bytes go out before the connection ends. The deletion is connected before
// disconnectFromHost, because with nothing left to write the disconnected signal can come during
// that call.
void FakeServer::closeAfterWrite(Connection *c)
{
    if (c->closed)
        return;
    c->closed = true;
    if (QTcpSocket *s = c->socket) {
        disconnect(s, nullptr, this, nullptr);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        s->disconnectFromHost();
    }
    forget(c);
}

// Does nothing the second time. Signals are cut before the abort, which would otherwise call back
// into here, and the socket is deleted later because this may run inside one of its own signals.
void FakeServer::drop(Connection *c, bool abort)
{
    if (c->closed)
        return;
    c->closed = true;
    if (QTcpSocket *s = c->socket) {
        disconnect(s, nullptr, this, nullptr);
        if (abort)
            s->abort();
        s->deleteLater();
    }
    forget(c);
}

// Until the queued call runs, the entry is still in m_connections with `closed` set, so code that
// searches the list has to check that flag.
void FakeServer::forget(Connection *c)
{
    // Removed later: a caller up the stack may still hold the connection.
    QMetaObject::invokeMethod(this, [this, c] {
        std::erase_if(m_connections, [c](const auto &p) { return p.get() == c; });
    }, Qt::QueuedConnection);
}

} // namespace corvane::fakes
