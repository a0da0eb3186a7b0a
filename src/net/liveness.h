#pragma once

#include "core/clock.h"

#include <QtGlobal>

#include <optional>

namespace corvane::net {

// How a connection whose path is gone is found: by the system, which hears the peer's own system
// acknowledge what we send, and answer a probe on a quiet connection, however long its server takes
// to answer. A network that changed under a connection (a handover, a tunnel) answers nothing.
// Probes cost a packet and its answer each, and keep a mobile modem's radio awake: a connection is
// probed only while something waits on it.
namespace liveness {

// How the system watches a connection: after `quiet` without a word from the peer it sends a probe,
// then one every `interval` while they go unanswered; it gives the connection up once the peer's
// system has left what we sent, or the probes, unacknowledged for `bound`.
struct Pace {
    Millis quiet;
    Millis interval;
    Millis bound;
};

// A connection a call waits on: a path lost under it is given up within 10 s, while a server that
// takes its time to answer is still heard.
inline constexpr Pace kCall{Millis{2'000}, Millis{2'000}, Millis{10'000}};
// The realtime link, which waits for the service at any time and must find a lost path while
// nothing is sent: a probe after 15 s of quiet, so at most one (and its answer) every 15 s while the
// peer answers; a lost one is followed by three more, 2 s apart, before the system gives the link up.
inline constexpr Pace kLink{Millis{15'000}, Millis{2'000}, Millis{22'000}};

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
    // Since the peer's system was last heard (an acknowledgement, data or an answer to a probe).
    Millis sinceHeard{0};
    // The system has ended the connection (given up on it, or heard it reset or closed both ways).
    bool closed = false;
};
// Empty where the system does not tell.
std::optional<TcpState> stateOf(qintptr socket);

// Whether a call's connection in this state was given up by the system: its peer unheard for about
// the bound.
bool givenUp(const TcpState &state);
// Whether the system is probing a quiet connection whose peer has not answered: a probe went out
// and half an interval passed without a word.
bool inDoubt(const TcpState &state, const Pace &pace);

} // namespace liveness
} // namespace corvane::net
