#pragma once

#include "core/clock.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <optional>

namespace corvane::net {

// How a connection whose path is gone is found: by the system, which hears the peer's own system
// acknowledge what we send, and answer a probe on a quiet connection, however long its server takes
// to answer. A network that changed under a connection (a handover, a tunnel) answers nothing.
// Probes cost a packet and its answer each, and keep a mobile modem's radio awake: a connection is
// probed only while something waits on it.
namespace liveness {

// How a connection is watched: after `quiet` without a word from the peer the system sends a probe,
// then one every `interval` while they go unanswered; once the peer's system has left what we sent,
// or the probes, unacknowledged for `bound`, the connection's silence is judged (net/silence.h) or,
// where the app cannot read what the system knows, the system gives it up.
struct Pace {
    Millis quiet;
    Millis interval;
    Millis bound;
};

// A connection a call waits on: silent for 10 s, what lies behind it is looked into, while a server
// that takes its time to answer is still heard.
inline constexpr Pace kCall{Millis{2'000}, Millis{2'000}, Millis{10'000}};
// The realtime link, which waits for the service at any time and must find a lost path while
// nothing is sent: a probe after 15 s of quiet, so at most one (and its answer) every 15 s while the
// peer answers; a lost one is followed by more, 2 s apart, and its silence is looked into only once
// four went unanswered.
inline constexpr Pace kLink{Millis{15'000}, Millis{2'000}, Millis{22'000}};

// Where the app reads what the system knows of its connections (see stateOf()), it judges their
// silence itself (net/silence.h): the system's own bound on unacknowledged bytes is then only a
// backstop, long enough for a modem's queue of many seconds. Elsewhere the system gives a connection
// up at its pace's bound.
bool judged();
inline constexpr Millis kBackstop{60'000};

// Sets the bound and the probes' pace on a TCP socket, and turns the probes on or off. False when
// the system refused one of them.
bool watch(qintptr socket, const Pace &pace, bool probing);
// Turns the probes of a watched socket on or off.
bool probe(qintptr socket, bool on);
// Changes only the bound on unacknowledged bytes.
bool bound(qintptr socket, Millis bound);

// What the system knows of a TCP connection, read while its socket is still open.
struct TcpState {
    // Bytes handed to the system so far, and of them those the peer's system acknowledged.
    quint64 written = 0;
    quint64 acknowledged = 0;
    // Since the peer's system was last heard (an acknowledgement, data or an answer to a probe), and
    // since the system last sent data on it (new or again).
    Millis sinceHeard{0};
    Millis sinceSent{0};
    // Segments sent and not yet acknowledged, and probes of a quiet connection not yet answered.
    bool inFlight = false;
    int probesOut = 0;
    // The system has ended the connection (given up on it, or heard it reset or closed both ways).
    bool closed = false;
    // A round trip as the system measures it now (smoothed, with four times its variation: the
    // system's own retransmission time before any back-off).
    Millis roundTrip{0};
};
// Empty where the system does not tell.
std::optional<TcpState> stateOf(qintptr socket);
// Whether the connection owes its peer's system an answer: bytes in flight, or a probe out.
inline bool owes(const TcpState &state) { return !state.closed && (state.inFlight || state.probesOut > 0); }

// The system's monotonic clock, which its readings of a connection count from: now.
Millis now();

// Whether a call's connection in this state was given up by the system: its peer unheard for about
// the system's bound.
bool givenUp(const TcpState &state);
// Whether the system is probing a quiet connection whose peer has not answered: a probe went out
// and half an interval passed without a word.
bool inDoubt(const TcpState &state, const Pace &pace);

// Ends the connection here at once: what the system still holds to send on it is dropped, never to
// reach the peer (which is told with a reset, where it can hear). A socket closed plainly would go on
// sending it, and after a tunnel a request its caller was told had failed could still arrive.
void abandon(qintptr socket);

// The address a connected socket leads to, as the system gives it.
struct Peer {
    std::array<unsigned char, 128> address{};
    unsigned size = 0;
    bool operator==(const Peer &other) const
    {
        return size == other.size && std::equal(address.begin(), address.begin() + size, other.address.begin());
    }
};
std::optional<Peer> peerOf(qintptr socket);
// The peer at `address` (a socket address of `size` bytes).
Peer peerAt(const void *address, unsigned size);

// A bare TCP handshake with `peer`, begun without waiting: the socket, or -1 where none could be
// begun. Nothing is ever sent on it.
qintptr beginHandshake(const Peer &peer);
enum class Handshake { Pending, Answered, Failed };
// Answered: the peer's system took the handshake or refused it (either way, it was reached).
Handshake handshakeOf(qintptr socket);
void endHandshake(qintptr socket);

} // namespace liveness
} // namespace corvane::net
