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

bool watch(qintptr socket)
{
#ifdef Q_OS_LINUX
    const int on = 1;
    const int idle = int(kProbeIdle.count() / 1000);
    const int interval = int(kProbeInterval.count() / 1000);
    // Never the count that ends it: the bound below does, counted from the last word of the peer.
    const int count = int(kUnacknowledged / kProbeInterval) + 1;
    const unsigned int bound = unsigned(kUnacknowledged.count());
    const int fd = int(socket);
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0 && ok;
    // Also ends a connection whose probes go unanswered this long, whatever their count.
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &bound, sizeof bound) == 0 && ok;
    return ok;
#elif defined(Q_OS_WIN)
    const SOCKET s = SOCKET(socket);
    const BOOL on = TRUE;
    bool ok = ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char *>(&on), sizeof on) == 0;
    // Windows counts probes rather than time: as many as fit in the bound. Older systems lack the
    // options, and keep their own probing.
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    const DWORD idle = DWORD(kProbeIdle.count() / 1000);
    const DWORD interval = DWORD(kProbeInterval.count() / 1000);
    const DWORD count = DWORD((kUnacknowledged - kProbeIdle) / kProbeInterval);
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, reinterpret_cast<const char *>(&idle), sizeof idle) == 0 && ok;
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, reinterpret_cast<const char *>(&interval), sizeof interval) == 0 && ok;
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char *>(&count), sizeof count) == 0 && ok;
#endif
#if defined(TCP_MAXRT)
    const DWORD seconds = DWORD(kUnacknowledged.count() / 1000);
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char *>(&seconds), sizeof seconds) == 0 && ok;
#endif
    return ok;
#else
    Q_UNUSED(socket);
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
    return state.closed && state.sinceHeard >= kUnacknowledged - kProbeInterval;
}

} // namespace corvane::net::liveness
