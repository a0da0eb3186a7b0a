#include "net/liveness.h"

#include <chrono>
#include <cstring>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#elif defined(Q_OS_WIN)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#endif

namespace corvane::net::liveness {

bool judged()
{
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

namespace {

// The bound the system itself holds a connection to.
Millis systemBound(const Pace &pace) { return judged() ? kBackstop : pace.bound; }

} // namespace

Millis now()
{
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

bool probe(qintptr socket, bool on)
{
#ifdef Q_OS_LINUX
    const int value = on ? 1 : 0;
    return ::setsockopt(int(socket), SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value) == 0;
#elif defined(Q_OS_WIN)
    const BOOL value = on ? TRUE : FALSE;
    return ::setsockopt(SOCKET(socket), SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char *>(&value), sizeof value) == 0;
#else
    Q_UNUSED(socket);
    Q_UNUSED(on);
    return false;
#endif
}

bool bound(qintptr socket, Millis bound)
{
#ifdef Q_OS_LINUX
    // Ends a connection whose bytes, or whose probes, go unacknowledged this long, whatever their count.
    const unsigned int ms = unsigned(bound.count());
    return ::setsockopt(int(socket), IPPROTO_TCP, TCP_USER_TIMEOUT, &ms, sizeof ms) == 0;
#elif defined(Q_OS_WIN) && defined(TCP_MAXRT)
    const DWORD seconds = DWORD(bound.count() / 1000);
    return ::setsockopt(SOCKET(socket), IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char *>(&seconds), sizeof seconds) == 0;
#else
    Q_UNUSED(socket);
    Q_UNUSED(bound);
    return false;
#endif
}

bool watch(qintptr socket, const Pace &pace, bool probing)
{
#ifdef Q_OS_LINUX
    const int idle = int(pace.quiet.count() / 1000);
    const int interval = int(pace.interval.count() / 1000);
    // Never the count that ends it: the bound does, counted from the last word of the peer.
    const int count = int(systemBound(pace) / pace.interval) + 1;
    const int fd = int(socket);
    bool ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0 && ok;
    ok = bound(socket, systemBound(pace)) && ok;
    return probe(socket, probing) && ok;
#elif defined(Q_OS_WIN)
    bool ok = true;
    // Windows counts probes rather than time: as many as fit in the bound. Older systems lack the
    // options, and keep their own probing.
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    const SOCKET s = SOCKET(socket);
    const DWORD idle = DWORD(pace.quiet.count() / 1000);
    const DWORD interval = DWORD(pace.interval.count() / 1000);
    const DWORD count = DWORD((systemBound(pace) - pace.quiet + pace.interval - Millis(1)) / pace.interval);
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, reinterpret_cast<const char *>(&idle), sizeof idle) == 0 && ok;
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, reinterpret_cast<const char *>(&interval), sizeof interval) == 0 && ok;
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char *>(&count), sizeof count) == 0 && ok;
#endif
#if defined(TCP_MAXRT)
    ok = bound(socket, systemBound(pace)) && ok;
#endif
    return probe(socket, probing) && ok;
#else
    Q_UNUSED(socket);
    Q_UNUSED(pace);
    Q_UNUSED(probing);
    return false;
#endif
}

std::optional<TcpState> stateOf(qintptr socket)
{
#ifdef Q_OS_LINUX
    const int fd = int(socket);
    tcp_info info{};
    socklen_t size = sizeof info;
    // The acknowledged count came with Linux 4.1; a shorter answer is an older system's.
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    // Bytes in the send queue not yet acknowledged, sent or not.
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0)
        return std::nullopt;
    TcpState state;
    state.acknowledged = info.tcpi_bytes_acked > 0 ? info.tcpi_bytes_acked - 1 : 0; // less the SYN
    state.written = state.acknowledged + quint64(queued);
    // Any segment of the peer's: an acknowledgement or data (data that acknowledges nothing new does
    // not count as an acknowledgement).
    state.sinceHeard = Millis(std::min(info.tcpi_last_ack_recv, info.tcpi_last_data_recv));
    state.sinceSent = Millis(info.tcpi_last_data_sent);
    state.inFlight = info.tcpi_unacked > 0;
    state.probesOut = info.tcpi_probes;
    constexpr int kClosed = 7; // the system's TCP_CLOSE, not in its user headers
    state.closed = info.tcpi_state == kClosed;
    state.roundTrip = Millis((quint64(info.tcpi_rtt) + 4 * quint64(info.tcpi_rttvar)) / 1000);
    return state;
#else
    Q_UNUSED(socket);
    return std::nullopt;
#endif
}

bool givenUp(const TcpState &state)
{
    // Its probes or its bytes went unanswered for the bound (less one probe's interval of slack: the
    // last word may have come just after a probe went out).
    return state.closed && state.sinceHeard >= systemBound(kCall) - kCall.interval;
}

bool inDoubt(const TcpState &state, const Pace &pace)
{
    return !state.closed && state.sinceHeard >= pace.quiet + pace.interval / 2;
}

void abandon(qintptr socket)
{
#ifdef Q_OS_LINUX
    // A connection "connected" to no address is dissolved: the system purges what it had to send and
    // resets the connection.
    sockaddr none{};
    none.sa_family = AF_UNSPEC;
    ::connect(int(socket), &none, sizeof none);
#elif defined(Q_OS_WIN)
    // Closed with a linger of nothing, the connection is reset and its bytes dropped.
    const linger now{1, 0};
    ::setsockopt(SOCKET(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&now), sizeof now);
#else
    Q_UNUSED(socket);
#endif
}

std::optional<Peer> peerOf(qintptr socket)
{
#ifdef Q_OS_LINUX
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(int(socket), reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return std::nullopt;
    Peer peer;
    static_assert(sizeof address <= sizeof peer.address);
    std::memcpy(peer.address.data(), &address, size);
    peer.size = unsigned(size);
    return peer;
#else
    Q_UNUSED(socket);
    return std::nullopt;
#endif
}

Peer peerAt(const void *address, unsigned size)
{
    Peer peer;
    peer.size = std::min<unsigned>(size, unsigned(peer.address.size()));
    std::memcpy(peer.address.data(), address, peer.size);
    return peer;
}

qintptr beginHandshake(const Peer &peer)
{
#ifdef Q_OS_LINUX
    sockaddr_storage address{};
    std::memcpy(&address, peer.address.data(), std::min<std::size_t>(peer.size, sizeof address));
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), socklen_t(peer.size)) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    Q_UNUSED(peer);
    return -1;
#endif
}

Handshake handshakeOf(qintptr socket)
{
#ifdef Q_OS_LINUX
    pollfd p{int(socket), POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0)
        return Handshake::Pending;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(int(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return Handshake::Failed;
    // A refusal came from the peer's system just as an acceptance would.
    return error == 0 || error == ECONNREFUSED || error == ECONNRESET ? Handshake::Answered : Handshake::Failed;
#else
    Q_UNUSED(socket);
    return Handshake::Failed;
#endif
}

void endHandshake(qintptr socket)
{
#ifdef Q_OS_LINUX
    if (socket >= 0)
        ::close(int(socket));
#else
    Q_UNUSED(socket);
#endif
}

} // namespace corvane::net::liveness
