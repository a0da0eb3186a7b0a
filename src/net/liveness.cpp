#include "net/liveness.h"

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#elif defined(Q_OS_WIN)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#endif

namespace corvane::net::liveness {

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
    const int count = int(pace.bound / pace.interval) + 1;
    const int fd = int(socket);
    bool ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0 && ok;
    ok = bound(socket, pace.bound) && ok;
    return probe(socket, probing) && ok;
#elif defined(Q_OS_WIN)
    bool ok = true;
    // Windows counts probes rather than time: as many as fit in the bound. Older systems lack the
    // options, and keep their own probing.
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    const SOCKET s = SOCKET(socket);
    const DWORD idle = DWORD(pace.quiet.count() / 1000);
    const DWORD interval = DWORD(pace.interval.count() / 1000);
    const DWORD count = DWORD((pace.bound - pace.quiet + pace.interval - Millis(1)) / pace.interval);
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, reinterpret_cast<const char *>(&idle), sizeof idle) == 0 && ok;
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, reinterpret_cast<const char *>(&interval), sizeof interval) == 0 && ok;
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char *>(&count), sizeof count) == 0 && ok;
#endif
#if defined(TCP_MAXRT)
    ok = bound(socket, pace.bound) && ok;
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
    state.sinceHeard = Millis(info.tcpi_last_ack_recv);
    constexpr int kClosed = 7; // the system's TCP_CLOSE, not in its user headers
    state.closed = info.tcpi_state == kClosed;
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
    return state.closed && state.sinceHeard >= kCall.bound - kCall.interval;
}

bool inDoubt(const TcpState &state, const Pace &pace)
{
    return !state.closed && state.sinceHeard >= pace.quiet + pace.interval / 2;
}

} // namespace corvane::net::liveness
