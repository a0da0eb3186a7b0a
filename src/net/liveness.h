#pragma once

#include "core/clock.h"

#include <QtGlobal>

#include <optional>

namespace corvane::net {

// How a connection whose path is gone is found: by the system, which hears the peer's own system
// acknowledge what we send, and answer a probe on an idle connection, however long its server takes
// to answer. A network that changed under a connection (a handover, a tunnel) answers nothing.
namespace liveness {

// An idle connection is probed after this long without a word from its peer, and again as often.
inline constexpr Millis kProbeIdle{2'000};
inline constexpr Millis kProbeInterval{2'000};
// The system gives a connection up once bytes sent on it, or its probes, go unacknowledged this long.
inline constexpr Millis kUnacknowledged{10'000};

// Sets the probes and the bound on a TCP socket. False when the system refused one of them.
bool watch(qintptr socket);

// What the system knows of a TCP connection, read while its socket is still open.
struct TcpState {
    // Bytes handed to the system so far, and of them those the peer's system acknowledged.
    quint64 written = 0;
    quint64 acknowledged = 0;
    // Since the peer's system was last heard (an acknowledgement, data or an answer to a probe).
    Millis sinceHeard{0};
    // The system has ended the connection (given up on it, or heard it reset or closed both ways).
    bool closed = false;
};
// Empty where the system does not tell.
std::optional<TcpState> stateOf(qintptr socket);

// Whether a connection in this state was given up by the system: its peer unheard for about the bound.
bool givenUp(const TcpState &state);

} // namespace liveness
} // namespace corvane::net
