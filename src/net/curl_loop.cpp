#include "net/curl_loop.h"

#include "core/json.h"
#include "net/net_log.h"
#include "net/transport.h"

#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace corvane::net {

// One curl multi handle with its sockets and timer.
struct Multi {
    CURLM *handle = nullptr;
    QTimer timer;
    struct Notifiers {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    std::unordered_map<qintptr, Notifiers> sockets;
    int transfers = 0;
    bool retired = false;
    quint64 serial = 0; // which multi, for notes that may outlive it
    // Origins whose connections on this multi were found lost (each is told of once).
    QSet<QString> lost;
};

namespace {

// How many connections one host gets at a time: tile servers ask clients for restraint, and a
// browser opens as many.
constexpr long kPerHost = 6;
// Idle connections kept for reuse, over all hosts.
constexpr long kKept = 24;
// The most an answer's declared length reserves at once; a body longer still grows as it comes.
constexpr qint64 kMostReserved = 8 * 1024 * 1024;
constexpr char kGivenUp[] = "was given up by the system:";
// How often the connections that calls wait on are looked at.
constexpr Millis kLookEvery{500};
// Where the app judges silence, a connection not made in HttpTransport::kConnectBound is begun anew
// only while nothing of the path is heard; curl's own bound is the backstop.
Millis connectBound() { return liveness::judged() ? liveness::kBackstop : HttpTransport::kConnectBound; }

// The local and the remote port of a connected socket (0 when it cannot be told).
std::pair<int, int> portsOf(qintptr socket)
{
    sockaddr_storage local{}, remote{};
    socklen_t localSize = sizeof local, remoteSize = sizeof remote;
    if (::getsockname(curl_socket_t(socket), reinterpret_cast<sockaddr *>(&local), &localSize) != 0
        || ::getpeername(curl_socket_t(socket), reinterpret_cast<sockaddr *>(&remote), &remoteSize) != 0)
        return {0, 0};
    auto port = [](const sockaddr_storage &a) {
        if (a.ss_family == AF_INET)
            return int(ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port));
        if (a.ss_family == AF_INET6)
            return int(ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port));
        return 0;
    };
    return {port(local), port(remote)};
}

// Makes the socket of a connection, noting where it goes: a connection slow to be made is judged by a
// fresh handshake with the same peer.
curl_socket_t onOpenSocket(void *userp, curlsocktype purpose, curl_sockaddr *address)
{
    auto *call = static_cast<Call *>(userp);
    if (purpose == CURLSOCKTYPE_IPCXN)
        call->loop.peer = liveness::peerAt(&address->addr, address->addrlen);
#ifdef SOCK_CLOEXEC
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
#else
    return ::socket(address->family, address->socktype, address->protocol);
#endif
}

int onSocketMade(void *userp, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN) {
        auto *call = static_cast<Call *>(userp);
        static_cast<CurlLoop *>(call->loop.multi->timer.parent())->socketMade(*call, qintptr(socket));
    }
    return CURL_SOCKOPT_OK;
}

int onSocketClosing(void *userp, curl_socket_t socket)
{
    static_cast<CurlLoop *>(userp)->socketClosing(qintptr(socket));
#ifdef Q_OS_WIN
    return ::closesocket(socket);
#else
    return ::close(socket);
#endif
}

// A failure that says the connection went away under the request, not that none could be made.
bool connectionFailed(CURLcode result)
{
    switch (result) {
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_PARTIAL_FILE:
    // curl would have sent the request again on a new connection, and could not take the body back.
    case CURLE_SEND_FAIL_REWIND:
        return true;
    default:
        return false;
    }
}

int onSocket(CURL *, curl_socket_t socket, int what, void *userp, void *)
{
    auto *multi = static_cast<Multi *>(userp);
    auto *loop = static_cast<CurlLoop *>(multi->timer.parent());
    loop->watchSocket(multi, qintptr(socket), what);
    return 0;
}

int onTimer(CURLM *, long ms, void *userp)
{
    auto *multi = static_cast<Multi *>(userp);
    auto *loop = static_cast<CurlLoop *>(multi->timer.parent());
    loop->startTimer(multi, ms);
    return 0;
}

// A header line of a response: a status line starts a new head (an interim answer's, a redirect's
// or the final one), a blank line ends it.
size_t onHeader(char *data, size_t size, size_t count, void *userp)
{
    auto *call = static_cast<Call *>(userp);
    auto &l = call->loop;
    const size_t n = size * count;
    if (l.aborted)
        return 0;
    const QByteArrayView line = QByteArrayView(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        const qsizetype space = line.indexOf(' ');
        l.status = space < 0 ? 0 : line.sliced(space + 1).first(std::min<qsizetype>(3, line.size() - space - 1)).toInt();
        l.head.clear();
        l.headDone = false;
        return n;
    }
    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            l.head.append({line.first(colon).trimmed().toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
        return n;
    }
    // The end of a head. Interim answers and the redirects curl follows are not the answer.
    if (l.status < 200)
        return n;
    const bool redirect = l.status >= 300 && l.status < 400 && call->limits.maxRedirects > 0;
    if (redirect && std::any_of(l.head.cbegin(), l.head.cend(), [](const auto &h) {
            return h.first.compare("location", Qt::CaseInsensitive) == 0;
        }))
        return n;
    l.headDone = true;
    for (const auto &[name, value] : l.head) {
        if (name.compare("content-length", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        if (ok && length > call->limits.maxBody) {
            l.tooLarge = true;
            return 0;
        }
        // Room for a body kept in memory, as much as the server says up to a bound of our own: the
        // number comes from outside, and a body handed on through a queue is never held here.
        if (ok && length > 0 && !call->queue)
            l.body.reserve(qsizetype(std::min(length, kMostReserved)));
    }
    return n;
}

size_t onData(char *data, size_t size, size_t count, void *userp)
{
    auto *call = static_cast<Call *>(userp);
    auto &l = call->loop;
    const size_t n = size * count;
    if (l.aborted)
        return 0;
    if (l.received + qint64(n) > call->limits.maxBody) {
        l.tooLarge = true;
        return 0;
    }
    if (call->queue) {
        // Given again once the queue has room.
        if (!call->queue->put(QByteArrayView(data, qsizetype(n))))
            return CURL_WRITEFUNC_PAUSE;
    } else {
        l.body.append(data, qsizetype(n));
    }
    l.received += qint64(n);
    return n;
}

// The request body, piece by piece. There is no way back: curl, which would send a request again
// on a new connection when its kept one closed before the answer, cannot rewind it and fails the
// transfer instead, so the server sees a body at most once.
size_t onRead(char *buffer, size_t size, size_t count, void *userp)
{
    auto *call = static_cast<Call *>(userp);
    auto &l = call->loop;
    const size_t room = size * count;
    size_t given = 0;
    const std::size_t pieces = call->request.parts.size() + 1;
    while (given < room && l.piece < pieces) {
        const BodyPart *part = l.piece == 0 ? nullptr : &call->request.parts[l.piece - 1];
        const QByteArray &bytes = part ? part->bytes : call->request.body;
        if (part && !part->filePath.isEmpty()) {
            if (!l.file) {
                l.file = std::make_unique<QFile>(part->filePath);
                if (!l.file->open(QIODevice::ReadOnly)) {
                    qCWarning(lcNet).noquote() << call->label << "cannot read the file it sends:" << l.file->errorString();
                    return CURL_READFUNC_ABORT;
                }
            }
            const qint64 read = l.file->read(buffer + given, qint64(room - given));
            if (read < 0)
                return CURL_READFUNC_ABORT;
            given += size_t(read);
            if (read == 0) {
                l.file.reset();
                ++l.piece;
            }
            continue;
        }
        const qint64 take = std::min<qint64>(bytes.size() - l.offset, qint64(room - given));
        std::memcpy(buffer + given, bytes.constData() + l.offset, size_t(take));
        given += size_t(take);
        l.offset += take;
        if (l.offset == bytes.size()) {
            l.offset = 0;
            ++l.piece;
        }
    }
    return given;
}

// A connection was made or taken for the request, which goes out right after: what its system has
// been handed so far is not the request's. When curl sends the request again by itself (a kept
// connection that died under it, a redirect), the first connection it went on is the one whose system
// may have taken it: that one is kept for the judgement.
int onGoing(void *userp, char *, char *, int remotePort, int localPort)
{
    auto *call = static_cast<Call *>(userp);
    auto &l = call->loop;
    const std::pair<int, int> ports{localPort, remotePort};
    auto *loop = static_cast<CurlLoop *>(l.multi->timer.parent());
    loop->learnPorts(*call, ports);
    if (l.going)
        return CURL_PREREQFUNC_OK;
    l.going = true;
    l.ports = ports;
    if (call->bodySize > 0) {
        if (const auto state = loop->stateOf(l.ports))
            l.writtenBefore = state->written;
    }
    return CURL_PREREQFUNC_OK;
}

std::exception_ptr failureOf(const Call &call, CURLcode result)
{
    const auto &l = call.loop;
    auto fail = [&call](HttpError::Reason reason, const QString &what, bool connectFailed = false) {
        qCInfo(lcNet).noquote() << call.label << "failed:" << json::quoted(what);
        return std::make_exception_ptr(HttpError(reason, QStringLiteral("%1: %2").arg(call.label, what), connectFailed));
    };
    if (l.tooLarge)
        return fail(HttpError::Reason::TooLarge,
                    QStringLiteral("the answer is larger than %1 bytes").arg(call.limits.maxBody));
    const QString detail = l.error[0] ? QString::fromUtf8(l.error) : QString::fromUtf8(curl_easy_strerror(result));
    long redirects = 0;
    curl_easy_getinfo(l.easy, CURLINFO_REDIRECT_COUNT, &redirects);
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return fail(HttpError::Reason::NoConnection, detail, true);
    case CURLE_TOO_MANY_REDIRECTS:
        return fail(HttpError::Reason::Unreadable, QStringLiteral("too many redirects"));
    case CURLE_UNSUPPORTED_PROTOCOL:
        if (redirects > 0 || call.limits.maxRedirects > 0)
            return fail(HttpError::Reason::Unreadable, QStringLiteral("a redirect to a less safe scheme is not followed"));
        return fail(HttpError::Reason::NoConnection, detail);
    case CURLE_SEND_FAIL_REWIND:
        return fail(HttpError::Reason::NoConnection,
                    l.error[0] ? detail : QStringLiteral("the connection was closed before an answer"));
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_READ_ERROR:
        return fail(HttpError::Reason::Refused, QStringLiteral("the body to send could not be read"));
    default:
        return fail(HttpError::Reason::NoConnection, detail);
    }
}

} // namespace

CurlLoop::CurlLoop(HttpTransport &front) : m_front(front)
{
    m_look = new QTimer(this);
    m_look->setInterval(kLookEvery);
    connect(m_look, &QTimer::timeout, this, &CurlLoop::look);
    m_share = curl_share_init();
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    m_multis.emplace_back(newMulti());
}

CurlLoop::~CurlLoop()
{
    for (auto &[raw, call] : std::exchange(m_calls, {})) {
        curl_multi_remove_handle(call->loop.multi->handle, call->loop.easy);
        curl_easy_cleanup(std::exchange(call->loop.easy, nullptr));
        curl_slist_free_all(std::exchange(call->loop.headers, nullptr));
    }
    for (auto &multi : m_multis) {
        for (auto &[socket, n] : multi->sockets) {
            delete n.read;
            delete n.write;
        }
        multi->sockets.clear();
        curl_multi_cleanup(multi->handle);
    }
    curl_share_cleanup(m_share);
}

Multi *CurlLoop::newMulti()
{
    auto *multi = new Multi;
    multi->serial = ++m_multiSerial;
    multi->timer.setParent(this);
    multi->timer.setSingleShot(true);
    connect(&multi->timer, &QTimer::timeout, this, [this, multi] { act(multi, CURL_SOCKET_TIMEOUT, 0); });
    multi->handle = curl_multi_init();
    curl_multi_setopt(multi->handle, CURLMOPT_SOCKETFUNCTION, onSocket);
    curl_multi_setopt(multi->handle, CURLMOPT_SOCKETDATA, multi);
    curl_multi_setopt(multi->handle, CURLMOPT_TIMERFUNCTION, onTimer);
    curl_multi_setopt(multi->handle, CURLMOPT_TIMERDATA, multi);
    curl_multi_setopt(multi->handle, CURLMOPT_MAX_HOST_CONNECTIONS, kPerHost);
    curl_multi_setopt(multi->handle, CURLMOPT_MAXCONNECTS, kKept);
    curl_multi_setopt(multi->handle, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    return multi;
}

Multi &CurlLoop::current() { return *m_multis.back(); }

void CurlLoop::watchSocket(Multi *multi, qintptr socket, int what)
{
    auto found = multi->sockets.find(socket);
    if (what == CURL_POLL_REMOVE) {
        if (found != multi->sockets.end()) {
            // Possibly inside one of their own signals: let them go on a later turn.
            for (QSocketNotifier *n : {found->second.read, found->second.write}) {
                n->setEnabled(false);
                n->deleteLater();
            }
            multi->sockets.erase(found);
        }
        return;
    }
    if (found == multi->sockets.end()) {
        Multi::Notifiers n{new QSocketNotifier(socket, QSocketNotifier::Read, this),
                           new QSocketNotifier(socket, QSocketNotifier::Write, this)};
        connect(n.read, &QSocketNotifier::activated, this, [this, multi, socket] { act(multi, socket, CURL_CSELECT_IN); });
        connect(n.write, &QSocketNotifier::activated, this, [this, multi, socket] { act(multi, socket, CURL_CSELECT_OUT); });
        found = multi->sockets.emplace(socket, n).first;
    }
    found->second.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    found->second.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlLoop::startTimer(Multi *multi, long ms)
{
    if (ms < 0)
        multi->timer.stop();
    else
        multi->timer.start(int(ms));
}

void CurlLoop::act(Multi *multi, qintptr socket, int flags)
{
    int running = 0;
    curl_multi_socket_action(multi->handle, curl_socket_t(socket), flags, &running);
    afterAction(multi);
}

CURL *CurlLoop::makeEasy(Call &call)
{
    CURL *easy = curl_easy_init();
    auto &l = call.loop;
    l.startedAt = liveness::now();
    const Limits &limits = call.limits;
    const HttpRequest &request = call.request;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &call);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, l.error);
    curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
    // A request that could share an HTTP/2 connection being made waits for it rather than open
    // another. Only TLS tells in its handshake whether a server speaks HTTP/2; over plain HTTP a
    // request would wait for the answer to the one before.
    if (request.url.scheme() == u"https")
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &call);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &call);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onGoing);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &call);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &call);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, onSocketMade);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &call);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, onSocketClosing);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    // A connection not made in time is begun anew (see look() and mayGoAgain()): after a tunnel the
    // newest attempt is never far from its next try.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(connectBound().count()));
    if (!m_caFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, m_caFile.constData());
    if (limits.maxRedirects > 0) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(limits.maxRedirects));
        // Never from https down to plain http.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.url.scheme() == u"https" ? "https" : "http,https");
    }
    if (limits.ownConnection) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }

    bool hasType = false;
    for (const auto &[name, value] : request.headers) {
        hasType = hasType || name.compare("content-type", Qt::CaseInsensitive) == 0;
        l.headers = curl_slist_append(l.headers, QByteArray(name + ": " + value).constData());
    }
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (request.method == "HEAD")
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (!get) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(call.bodySize));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, &call);
        if (request.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
        // The body goes at once, without a round trip to ask whether the server wants it; and a
        // form's type only where the caller names one.
        l.headers = curl_slist_append(l.headers, "Expect:");
        if (!hasType)
            l.headers = curl_slist_append(l.headers, "Content-Type:");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, l.headers);
    return easy;
}

void CurlLoop::start(std::shared_ptr<Call> call)
{
    auto &l = call->loop;
    if (call->queue) {
        call->queue->setOnRoom([this, weak = std::weak_ptr<Call>(call)] {
            QMetaObject::invokeMethod(this, [this, weak] {
                if (const auto live = weak.lock())
                    resume(live);
            }, Qt::QueuedConnection);
        });
    }
    l.easy = makeEasy(*call);
    l.multi = &current();
    ++l.multi->transfers;
    m_calls.emplace(call.get(), call);
    curl_multi_add_handle(l.multi->handle, l.easy);
    lookSoon();
}

void CurlLoop::abort(const std::shared_ptr<Call> &call)
{
    auto &l = call->loop;
    if (!l.easy || !m_calls.count(call.get()))
        return;
    l.aborted = true;
    Multi *multi = l.multi;
    // A body whose connection still owes bytes (a path in a tunnel) must not reach the server after
    // its caller gave up on it: its stream's reset would go out behind it, so the connection goes.
    if (call->bodySize > 0) {
        const auto open = std::find_if(m_open.begin(), m_open.end(), [&l](const Open &o) { return o.serial == l.connection; });
        const auto state = open != m_open.end() ? liveness::stateOf(open->socket) : std::nullopt;
        if (state && state->written > state->acknowledged)
            liveness::abandon(open->socket);
    }
    // A transfer removed before its end takes its connection with it, or resets its stream.
    curl_multi_remove_handle(multi->handle, l.easy);
    release(call);
    endIfDone(multi);
}

void CurlLoop::resume(const std::shared_ptr<Call> &call)
{
    auto &l = call->loop;
    if (!l.easy || !m_calls.count(call.get()))
        return;
    // May hand over the bytes it held at once.
    curl_easy_pause(l.easy, CURLPAUSE_CONT);
    afterAction(l.multi);
}

// A call that sent no body and has had nothing of its answer may go again on another connection.
bool CurlLoop::mayResend(const Call &call)
{
    return call.bodySize == 0 && !call.loop.headDone && call.loop.received == 0;
}

void CurlLoop::socketMade(Call &call, qintptr socket)
{
    // Every connection is watched by the system: one whose peer's system leaves what we send
    // unacknowledged (a network that forgot it, a path lost in a handover or a tunnel) is given up
    // within the bound. It is probed only while a call waits on it (learnPorts() and leave()), so a
    // lost path is found under a server that takes its time too; a kept connection that waits for
    // nothing sends nothing, and a request sent into it once its path is gone ends within the bound.
    if (!liveness::watch(socket, liveness::kCall, false))
        qCDebug(lcNet) << "the system does not watch this connection's liveness";
    Open made;
    made.socket = socket;
    made.serial = ++m_openSerial;
    made.peer = call.loop.peer;
    m_open.push_back(std::move(made));
    if (!call.loop.attemptAt)
        call.loop.attemptAt = liveness::now();
    call.loop.attempt = socket;
    lookSoon();
}

std::pair<int, int> CurlLoop::portsOf(Open &open) const
{
    if (open.ports.first == 0)
        open.ports = net::portsOf(open.socket);
    return open.ports;
}

void CurlLoop::socketClosing(qintptr socket)
{
    const auto found = std::find_if(m_open.begin(), m_open.end(), [socket](const Open &o) { return o.socket == socket; });
    if (found == m_open.end())
        return;
    const auto ports = portsOf(*found);
    const Open closing = *found;
    m_open.erase(found);
    const auto state = liveness::stateOf(socket);
    // Closed with bytes its peer's system never acknowledged (a call aborted, a connection lost), it
    // is dropped with them: closed plainly, the system would go on sending them for its whole bound,
    // and a body whose caller heard it failed, or that went again elsewhere, could reach the server
    // once the path is back.
    if (state && state->written > state->acknowledged)
        liveness::abandon(socket);
    if (ports.first == 0 || !state)
        return;
    // The system gave it up, whether a transfer was on it or it waited in the pool (curl finds it
    // dead when it would use it again, and tries another): its origin's connections are lost. Told
    // once curl's step is over, not inside it.
    if (liveness::givenUp(*state) && !closing.origin.isEmpty())
        m_lost.push_back({closing.multi, closing.origin});
    // Kept for the transfers that ended with it, which are read after it closed.
    constexpr std::size_t kRemembered = 64;
    if (m_closed.size() == kRemembered)
        m_closed.erase(m_closed.begin());
    m_closed.emplace_back(ports, *state);
}

void CurlLoop::learnPorts(Call &call, std::pair<int, int> ports)
{
    // A redirect's request may go on another connection than the one before.
    leave(call);
    for (Open &open : m_open) {
        if (portsOf(open) != ports)
            continue;
        open.origin = call.origin;
        open.multi = call.loop.multi->serial;
        // What it owes runs from the first request since it last owed nothing: one sent into a silent
        // connection adds to what it owes, and puts off no judgement.
        const auto state = liveness::stateOf(open.socket);
        if (!state || !liveness::owes(*state))
            open.sentAt = liveness::now();
        call.loop.connection = open.serial;
        if (open.waiting++ == 0)
            liveness::probe(open.socket, true);
        lookSoon();
        break;
    }
}

void CurlLoop::leave(Call &call)
{
    const quint64 serial = std::exchange(call.loop.connection, 0);
    if (serial == 0)
        return;
    const auto found = std::find_if(m_open.begin(), m_open.end(), [serial](const Open &o) { return o.serial == serial; });
    // Gone already when curl closed it before the transfer ended.
    if (found != m_open.end() && --found->waiting == 0) {
        liveness::probe(found->socket, false);
        found->silence = liveness::Silence(liveness::kCall);
    }
}

std::optional<liveness::TcpState> CurlLoop::stateOf(std::pair<int, int> ports) const
{
    if (ports.first == 0)
        return std::nullopt;
    for (Open &open : m_open) {
        if (portsOf(open) == ports)
            return liveness::stateOf(open.socket);
    }
    for (auto closed = m_closed.rbegin(); closed != m_closed.rend(); ++closed) {
        if (closed->first == ports)
            return closed->second;
    }
    return std::nullopt;
}

bool CurlLoop::unheard(const Call &call, const std::optional<liveness::TcpState> &state) const
{
    if (mayResend(call))
        return true;
    const auto &l = call.loop;
    if (l.headDone || l.received > 0)
        return false;
    // Where the system cannot tell, the body may have reached the server: it is not sent again.
    return l.writtenBefore && state && state->acknowledged <= *l.writtenBefore;
}

bool CurlLoop::mayGoAgain(const std::shared_ptr<Call> &call, int result)
{
    auto &l = call->loop;
    if (l.aborted || l.tooLarge)
        return false;
    // No connection in time: curl keeps no other bound. When a kept connection dies under a request,
    // curl begins a new one by itself, and this is how that one ends when it is not made either.
    const bool noConnection = result == CURLE_OPERATION_TIMEDOUT;
    if (!noConnection && !connectionFailed(CURLcode(result)))
        return false;
    const auto state = l.going ? stateOf(l.ports) : std::nullopt;
    if (state && liveness::givenUp(*state)) {
        connectionLost(l.multi, call->origin, kGivenUp);
        const bool again = unheard(*call, state);
        qCInfo(lcNet).noquote() << call->label
                                << (again ? "cannot have reached the server: it goes again on a new connection"
                                          : "may have reached the server: it is not sent again");
        if (!again)
            std::snprintf(l.error, sizeof l.error, "the connection was lost: the network changed under it");
        return again;
    }
    if (noConnection) {
        // Nothing went out, or what went on the connection before cannot have reached the server.
        if (!l.going || unheard(*call, state)) {
            qCDebug(lcNet).noquote() << call->label << "had no connection in time: tried again on a new one";
            return true;
        }
        return false;
    }
    // A kept connection that turned out gone (the server closed it as the request went): a read, or
    // a body its system never acknowledged, goes once more on a new one, as curl itself does for a
    // read over HTTP/1.1 (not again after that). A body curl would have sent again on a new connection
    // of its own, but could not take back, is judged by the first connection it went on.
    long connects = 0;
    curl_easy_getinfo(l.easy, CURLINFO_NUM_CONNECTS, &connects);
    if ((connects == 0 || result == CURLE_SEND_FAIL_REWIND) && call->retriedAfterFailure == 0 && unheard(*call, state)) {
        ++call->retriedAfterFailure;
        qCDebug(lcNet).noquote() << call->label << "lost its kept connection before an answer: tried again on a new one";
        return true;
    }
    return false;
}

void CurlLoop::connectionLost(Multi *multi, const QString &origin, const char *how)
{
    if (!multi->lost.contains(origin)) {
        multi->lost.insert(origin);
        qCInfo(lcNet).noquote() << "a connection to" << origin << how
                                << "the network changed under it; its other kept connections are dropped";
        QMetaObject::invokeMethod(&m_front, [front = &m_front, origin] { emit front->connectionsLost(origin); },
                                  Qt::QueuedConnection);
    }
    // Whatever asks after this goes on new connections.
    if (multi == &current())
        dropConnections();
    // The calls still waiting for a connection would take another kept one of the same network.
    std::vector<std::shared_ptr<Call>> waiting;
    for (const auto &[raw, call] : m_calls) {
        const auto &l = call->loop;
        if (l.multi == multi && call->origin == origin && !l.aborted && !l.going)
            waiting.push_back(call);
    }
    for (const auto &call : waiting)
        restart(call);
}

void CurlLoop::takeLosses()
{
    for (const auto &[serial, origin] : std::exchange(m_lost, {})) {
        const auto found = std::find_if(m_multis.begin(), m_multis.end(), [serial = serial](const auto &m) {
            return m->serial == serial;
        });
        if (found != m_multis.end())
            connectionLost(found->get(), origin, kGivenUp);
    }
}

void CurlLoop::lookSoon()
{
    if (!m_look->isActive())
        m_look->start();
}

void CurlLoop::look()
{
    const Millis now = liveness::now();
    std::vector<liveness::Peer> doubted;
    auto doubt = [&doubted](const std::optional<liveness::Peer> &peer) {
        if (peer && std::find(doubted.begin(), doubted.end(), *peer) == doubted.end())
            doubted.push_back(*peer);
    };
    bool watching = false;
    for (Open &open : m_open) {
        if (open.waiting == 0)
            continue;
        watching = true;
        const auto state = liveness::stateOf(open.socket);
        if (!state)
            continue;
        switch (open.silence.look(now, *state, open.sentAt)) {
        case liveness::Silence::Step::Race:
            qCDebug(lcNet).noquote() << "a connection to" << open.origin << "is silent: a fresh handshake decides";
            break;
        case liveness::Silence::Step::Calm:
            qCDebug(lcNet).noquote() << "a silent connection to" << open.origin << "was heard: the path is slow, not gone";
            break;
        case liveness::Silence::Step::Wait:
            break;
        }
        if (open.silence.racing())
            doubt(open.peer);
    }
    // Connections not made in time: a fresh handshake decides whether they are slow (a queue: it is
    // answered after them) or stuck (backed off in a tunnel that ended: it is answered first).
    QSet<QString> underWay;
    for (const auto &[raw, call] : m_calls) {
        const auto &l = call->loop;
        if (l.going || l.aborted || !l.attemptAt)
            continue;
        watching = true;
        underWay.insert(call->origin);
        if (liveness::judged() && stillMaking(*call, now, std::nullopt))
            doubt(l.peer);
    }
    for (const Open &open : m_open) {
        if (open.waiting > 0)
            underWay.insert(open.origin);
    }
    // A call with no connection begun, and none under way to its origin for it to wait on, is still
    // looking its server's name up: asked again after the same time, as a lookup in a tunnel would
    // otherwise fail once the system's resolver gives up.
    std::vector<std::shared_ptr<Call>> looking;
    for (const auto &[raw, call] : m_calls) {
        const auto &l = call->loop;
        if (l.going || l.aborted || l.attemptAt)
            continue;
        watching = true;
        if (now - l.startedAt >= HttpTransport::kConnectBound && !underWay.contains(call->origin))
            looking.push_back(call);
    }
    for (const auto &call : looking) {
        qCDebug(lcNet).noquote() << call->label << "had no connection in time: tried again on a new one";
        restart(call);
    }
    std::erase_if(m_scouts, [&doubted](const PeerScout &s) {
        return std::find(doubted.begin(), doubted.end(), s.peer) == doubted.end();
    });
    for (const liveness::Peer &peer : doubted) {
        auto found = std::find_if(m_scouts.begin(), m_scouts.end(), [&peer](const PeerScout &s) { return s.peer == peer; });
        if (found == m_scouts.end()) {
            std::shared_ptr<liveness::Scout> scout(new liveness::Scout(peer), [](liveness::Scout *s) { s->deleteLater(); });
            connect(scout.get(), &liveness::Scout::answered, this, [this, peer] { scoutAnswered(peer); });
            scout->begin();
            m_scouts.push_back({peer, std::move(scout)});
        } else if (now - found->scout->begunAt() >= liveness::kCall.interval) {
            // Begun again each interval: after a tunnel, one is answered soon after its end.
            found->scout->begin();
        }
    }
    if (!watching)
        m_look->stop();
}

bool CurlLoop::stillMaking(const Call &call, Millis now, std::optional<Millis> handshakeAt) const
{
    const auto &l = call.loop;
    if (l.going || l.aborted || !l.attemptAt || now - *l.attemptAt < HttpTransport::kConnectBound)
        return false;
    const auto open = std::find_if(m_open.begin(), m_open.end(), [&l](const Open &o) { return o.socket == l.attempt; });
    if (open == m_open.end())
        return false;
    // Its TCP handshake still under way, or its TLS one unanswered for a call's bound.
    if (!liveness::peerOf(open->socket)) {
        return !handshakeAt || liveness::Silence::before(*l.attemptAt, *handshakeAt);
    }
    const auto state = liveness::stateOf(open->socket);
    if (!state)
        return false;
    if (!handshakeAt) {
        const auto owes = liveness::owed(now, *state, *l.attemptAt, liveness::kCall);
        return owes && now - owes->since >= owes->bound;
    }
    return liveness::Silence::lostBy(now, *state, *l.attemptAt, liveness::kCall, *handshakeAt);
}

void CurlLoop::scoutAnswered(const liveness::Peer &peer)
{
    const auto found = std::find_if(m_scouts.begin(), m_scouts.end(), [&peer](const PeerScout &s) { return s.peer == peer; });
    if (found == m_scouts.end())
        return;
    const Millis handshakeAt = found->scout->begunAt();
    m_scouts.erase(found);
    const Millis now = liveness::now();
    std::vector<std::pair<quint64, liveness::TcpState>> lost;
    for (const Open &open : m_open) {
        if (open.waiting == 0 || open.peer != peer)
            continue;
        const auto state = liveness::stateOf(open.socket);
        if (state && liveness::Silence::lostBy(now, *state, open.sentAt, liveness::kCall, handshakeAt))
            lost.emplace_back(open.serial, *state);
    }
    std::vector<std::shared_ptr<Call>> stuck;
    for (const auto &[raw, call] : m_calls) {
        if (call->loop.peer == peer && stillMaking(*call, now, handshakeAt))
            stuck.push_back(call);
    }
    for (const auto &[gone, state] : lost)
        judgedLost(gone, state);
    for (const auto &call : stuck) {
        if (!m_calls.count(call.get()) || call->loop.going)
            continue;
        qCDebug(lcNet).noquote() << call->label << "had no connection in time: tried again on a new one";
        restart(call);
    }
}

void CurlLoop::judgedLost(quint64 serial, const liveness::TcpState &state)
{
    const auto found = std::find_if(m_open.begin(), m_open.end(), [serial](const Open &o) { return o.serial == serial; });
    if (found == m_open.end())
        return;
    // Nothing it still holds may reach the server later, after a tunnel, once its calls went again.
    liveness::abandon(found->socket);
    const QString origin = found->origin;
    const auto multi = std::find_if(m_multis.begin(), m_multis.end(), [s = found->multi](const auto &m) { return m->serial == s; });
    std::vector<std::shared_ptr<Call>> calls;
    for (const auto &[raw, call] : m_calls) {
        if (call->loop.connection == serial)
            calls.push_back(call);
    }
    // Whatever asks after this goes on new connections, and so do the calls that may go again.
    if (multi != m_multis.end())
        connectionLost(multi->get(), origin, "went unheard while a fresh one was answered:");
    for (const auto &call : calls) {
        auto &l = call->loop;
        if (!m_calls.count(call.get()) || l.connection != serial)
            continue;
        if (unheard(*call, state)) {
            qCInfo(lcNet).noquote() << call->label << "cannot have reached the server: it goes again on a new connection";
            restart(call);
            continue;
        }
        qCInfo(lcNet).noquote() << call->label << "may have reached the server: it is not sent again";
        std::snprintf(l.error, sizeof l.error, "the connection was lost: the network changed under it");
        Multi *own = l.multi;
        curl_multi_remove_handle(own->handle, l.easy);
        finish(call, CURLE_RECV_ERROR);
        endIfDone(own);
    }
}

void CurlLoop::restart(const std::shared_ptr<Call> &call)
{
    auto &l = call->loop;
    Multi *old = l.multi;
    long connects = 0;
    curl_easy_getinfo(l.easy, CURLINFO_NUM_CONNECTS, &connects);
    m_front.m_opened += int(connects);
    curl_multi_remove_handle(old->handle, l.easy);
    curl_easy_cleanup(std::exchange(l.easy, nullptr));
    curl_slist_free_all(std::exchange(l.headers, nullptr));
    --old->transfers;
    leave(*call);
    call->loop = Call::OnLoop{};
    auto &fresh = call->loop;
    fresh.easy = makeEasy(*call);
    fresh.multi = &current();
    ++fresh.multi->transfers;
    curl_multi_add_handle(fresh.multi->handle, fresh.easy);
    endIfDone(old);
}

void CurlLoop::dropConnections()
{
    Multi *old = &current();
    old->retired = true;
    m_multis.emplace_back(newMulti());
    endIfDone(old);
}

void CurlLoop::afterAction(Multi *multi)
{
    // Requests that went out in this step. A body has gone once curl has read and sent all of it.
    for (const auto &[raw, call] : m_calls) {
        auto &l = call->loop;
        if (l.multi != multi || !l.going)
            continue;
        if (call->bodySize > 0 && (call->wantsProgress || !l.sentTold)) {
            curl_off_t up = 0;
            curl_easy_getinfo(l.easy, CURLINFO_SIZE_UPLOAD_T, &up);
            if (up != l.uploadTold) {
                l.uploadTold = up;
                call->uploaded = up;
                if (call->wantsProgress && !call->progressNoticed.exchange(true)) {
                    QMetaObject::invokeMethod(&m_front, [call] {
                        call->progressNoticed = false;
                        if (call->caller.ended)
                            return;
                        const qint64 uploaded = call->uploaded.load();
                        if (uploaded >= call->bodySize)
                            call->gone();
                        if (!call->caller.ended && call->caller.watch.progress)
                            call->caller.watch.progress(uploaded, call->bodySize);
                    }, Qt::QueuedConnection);
                }
            }
            if (up < call->bodySize)
                continue;
        }
        if (l.sentTold)
            continue;
        l.sentTold = true;
        QMetaObject::invokeMethod(&m_front, [call] { call->gone(); }, Qt::QueuedConnection);
        if (m_sentHook)
            m_sentHook();
    }
    // The heads that came, and more bytes of the answers whose silence is timed.
    for (const auto &[raw, call] : m_calls) {
        auto &l = call->loop;
        if (l.multi != multi || !l.headDone)
            continue;
        if (!l.headPosted) {
            l.headPosted = true;
            l.receivedTold = l.received;
            QMetaObject::invokeMethod(&m_front, [call, head = HttpAnswer{l.status, {}, l.head}] {
                auto &c = call->caller;
                if (c.ended)
                    return;
                if (c.watch.headRead) {
                    if (auto refused = c.watch.headRead(head)) {
                        call->end(std::nullopt, refused);
                        return;
                    }
                }
                if (call->limits.afterHead && c.timer)
                    c.timer->start(*call->limits.afterHead);
            }, Qt::QueuedConnection);
        }
        if (l.received > l.countedReceived) {
            m_front.m_received += l.received - l.countedReceived;
            l.countedReceived = l.received;
        }
        if ((call->limits.sinceLastBytes || call->queue) && l.received != l.receivedTold) {
            l.receivedTold = l.received;
            if (!call->bytesNoticed.exchange(true)) {
                QMetaObject::invokeMethod(&m_front, [call] {
                    call->bytesNoticed = false;
                    auto &c = call->caller;
                    if (c.ended)
                        return;
                    if (c.timer && call->limits.afterHead && call->limits.sinceLastBytes)
                        c.timer->start(*call->limits.afterHead);
                    if (c.watch.received)
                        c.watch.received();
                }, Qt::QueuedConnection);
            }
        }
    }
    while (true) {
        int queued = 0;
        CURLMsg *message = curl_multi_info_read(multi->handle, &queued);
        if (!message)
            break;
        if (message->msg != CURLMSG_DONE)
            continue;
        Call *raw = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
        const auto found = m_calls.find(raw);
        if (found == m_calls.end())
            continue;
        const std::shared_ptr<Call> call = found->second;
        const CURLcode result = message->data.result;
        if (mayGoAgain(call, result)) {
            restart(call);
            continue;
        }
        curl_multi_remove_handle(multi->handle, call->loop.easy);
        finish(call, int(result));
    }
    takeLosses();
    endIfDone(multi);
}

void CurlLoop::finish(const std::shared_ptr<Call> &call, int result)
{
    auto &l = call->loop;
    long connects = 0;
    curl_easy_getinfo(l.easy, CURLINFO_NUM_CONNECTS, &connects);
    m_front.m_opened += int(connects);
    if (result == CURLE_OK && !l.tooLarge) {
        long status = 0;
        curl_easy_getinfo(l.easy, CURLINFO_RESPONSE_CODE, &status);
        qCDebug(lcNet).noquote() << call->label << "->" << status;
        auto answer = std::make_shared<HttpAnswer>(HttpAnswer{int(status), std::move(l.body), std::move(l.head)});
        QMetaObject::invokeMethod(&m_front, [call, answer] { call->end(std::move(*answer), nullptr); },
                                  Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(&m_front, [call, error = failureOf(*call, CURLcode(result))] { call->end(std::nullopt, error); },
                                  Qt::QueuedConnection);
    }
    release(call);
}

void CurlLoop::release(const std::shared_ptr<Call> &call)
{
    auto &l = call->loop;
    --l.multi->transfers;
    leave(*call);
    curl_easy_cleanup(std::exchange(l.easy, nullptr));
    curl_slist_free_all(std::exchange(l.headers, nullptr));
    l.file.reset();
    l.body = {};
    if (call->queue)
        call->queue->setOnRoom({});
    m_calls.erase(call.get());
    QMetaObject::invokeMethod(&m_front, [front = &m_front, call] { front->released(call); }, Qt::QueuedConnection);
}

void CurlLoop::endIfDone(Multi *multi)
{
    if (!multi->retired || multi->transfers > 0)
        return;
    // Not inside the multi's own calls: on the next turn.
    QMetaObject::invokeMethod(this, [this, multi] {
        const auto found = std::find_if(m_multis.begin(), m_multis.end(), [multi](const auto &m) { return m.get() == multi; });
        // Another multi may have taken the address of one already gone: only a retired one ends.
        if (found == m_multis.end() || !multi->retired || multi->transfers > 0)
            return;
        for (auto &[socket, n] : multi->sockets) {
            delete n.read;
            delete n.write;
        }
        multi->sockets.clear();
        curl_multi_cleanup(multi->handle);
        m_multis.erase(found);
    }, Qt::QueuedConnection);
}

} // namespace corvane::net
