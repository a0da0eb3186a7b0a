#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace corvane::fakes {

// The test process in a network namespace of its own: its loopback up and nothing else, and packet
// rules (nftables) that a test sets to change the network under the connections it has open. The
// rules drop packets where the kernel takes them in, so both ends' systems see what they would see on
// a real network that lost their packets: nothing comes back, their retransmissions back off, their
// timers run out. Neither end is told anything; no relay stands between them.
//
// Children started after enter() (nginx, the relay tools/slow-link, nft itself) are in the namespace
// too and may listen on its loopback. The namespace is the process's own: it ends with the process,
// rules and all, and nothing outside it sees its ports or its rules. Used from the test's thread.
// Linux only.
class NetNamespace {
public:
    // Puts the calling process into a network namespace of its own. Root only needs the network
    // namespace; any other user gets a user namespace of its own too, in which it keeps its own uid and
    // gid (not 0, so that nginx does not try to switch users for its workers) and the right to set
    // packet rules, which its children inherit. Brings loopback up and sets the (empty) rules.
    // Must come before the process starts any thread (first thing in main): a namespace entered later
    // would hold only the calling thread. Called again, it gives the first call's answer. False when
    // the system allows none of this or nft is missing; why() then says what is missing.
    static bool enter();
    // Whether enter() succeeded.
    static bool entered();
    // Why the latest call that failed (enter() or one below) failed; empty while none has.
    static QString why();

    // Every TCP connection open now with an end on `port` (the local or the remote port, in any state
    // but listening, so a connection being made too) loses all its packets both ways from now on, as
    // after a handover the network forgot it: neither end hears of it, no RST, no FIN. Connections made
    // afterwards, to the same port too, pass. True once the rule is in force; with no such connection
    // open it changes nothing. The rule stays until clear().
    static bool handover(quint16 port);
    // No TCP packet to or from `port` passes (a new connection's SYN neither) for `length`, as in a
    // tunnel; then the rule goes again by itself, and the systems' own backed-off retransmissions bring
    // the connections back. Returns at once, true once the rule is in force. The end is timed by the
    // kernel, which removes the rule whatever the test's thread is doing meanwhile. A new tunnel on a
    // port already in one replaces it; tunnels on other ports run side by side.
    static bool tunnel(quint16 port, std::chrono::milliseconds length);
    // Whether every tunnel has ended (true when none was made). Once it says so, packets pass; it may
    // say so a few milliseconds after the kernel let them through again, never before.
    static bool tunnelOver();
    // Every TCP packet to or from `port` is lost with the chance of `percent` in a hundred, each on
    // its own, as on a poor mobile link: the systems retransmit, and a connection whose probes or
    // bytes go unanswered too long is given up as on the road. The rule stays until clear().
    static bool loss(quint16 port, int percent);

    // The TCP packets to and from `port` (both ways: on loopback each comes in once) and their bytes at
    // the IP level, counted from count(port) on; packets a rule drops are counted too, as they were sent.
    struct Counted {
        quint64 packets = 0;
        quint64 bytes = 0;
    };
    // Starts counting (again from nought) for `port`. True once the counter is in force.
    static bool count(quint16 port);
    // What was counted so far; empty when the port is not counted or nft did not answer (why() says).
    static std::optional<Counted> counted(quint16 port);
    // Waits until every TCP connection with an end on `port` has settled: each end's bytes (its SYN
    // and FIN too) acknowledged and that acknowledgement come in, no probe unanswered, none half made.
    // A system may hold back its acknowledgement of an exchange's last segment for a fraction of a
    // second (a delayed acknowledgement), and a counter set meanwhile counts it; one set once the
    // port settled counts only what is sent afterwards. Runs the event loop meanwhile. True at once
    // when no such connection is open; false when they had not settled within `limit` (why() names a
    // connection that had not): one that a handover cut never does.
    static bool settle(quint16 port, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Removes every rule, the handovers', the tunnels', the losses and the counters (between tests).
    static bool clear();
};

} // namespace corvane::fakes
