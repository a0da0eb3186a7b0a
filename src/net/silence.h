#pragma once

#include "net/liveness.h"

#include <QObject>

#include <optional>

class QSocketNotifier;

namespace corvane::net::liveness {

// What a connection owes its peer's system: when the oldest of it went out (an estimate no later than
// the truth), and how long it may go unanswered before its silence is looked into.
struct Owed {
    Millis since;
    Millis bound;
};
// Empty when the connection owes nothing: no bytes in flight, no probe out. `sentAt`: when the owner
// last handed the connection something to send (a request, a frame); `now` and `sentAt` on now().
std::optional<Owed> owed(Millis now, const TcpState &state, Millis sentAt, const Pace &pace);

// Judges one connection that has gone silent: a path that is gone (a handover, a tunnel) or one that is
// slow (a mobile modem's queue holding seconds of data, where everything arrives, late). Waiting longer
// cannot tell them apart; a fresh handshake with the same peer can. It goes out behind whatever the
// silent connection owes, so on a slow path the silent connection is heard before the handshake is
// answered; on a path that is gone the handshake is answered (by the network the machine is on now)
// while the silent connection is still not heard. Until either happens the connection is kept: a
// tunnel ends with the handshake answered, a queue with the connection heard. Plain logic on the
// owner's readings; the owner makes the handshakes (Scout).
//
//   calm --owes, unanswered for its bound--> racing (a handshake begun, again every interval)
//   racing --heard, or owes nothing--> calm
//   racing --a handshake begun after what it owes answered, it still unheard--> lost
class Silence {
public:
    enum class Step {
        Wait,  // nothing new
        Race,  // the bound passed: begin a fresh handshake with the peer
        Calm,  // the race is over, the connection was heard: end the handshake
    };
    explicit Silence(const Pace &pace) : m_pace(pace) {}

    Step look(Millis now, const TcpState &state, Millis sentAt);
    bool racing() const { return m_raceFrom.has_value(); }
    const Pace &pace() const { return m_pace; }

    // Whether the connection is lost, now that a handshake begun at `handshakeAt` was answered: it has
    // owed its peer's system an answer for its bound, everything it sent went out before the handshake
    // (so that on a path that still carried it, its answer would have come first), and it has not
    // been heard. Holds for any connection to the same peer, raced or not.
    static bool lostBy(Millis now, const TcpState &state, Millis sentAt, const Pace &pace, Millis handshakeAt);
    // Whether something sent at `sentAt` went out before a handshake begun at `handshakeAt`, with room
    // for the system's clock.
    static bool before(Millis sentAt, Millis handshakeAt);

private:
    Pace m_pace;
    std::optional<Millis> m_raceFrom;
};

// A fresh TCP handshake with a peer, begun again each time it is asked, that tells when the peer's
// system answered one (took it or refused it). Nothing is sent on it; each begun one is dropped. The
// thread's event loop drives it; Linux only (elsewhere it never answers).
class Scout : public QObject {
    Q_OBJECT
public:
    explicit Scout(const Peer &peer, QObject *parent = nullptr);
    ~Scout() override;

    // Drops the handshake under way and begins another.
    void begin();
    // When the handshake under way was begun, on now().
    Millis begunAt() const { return m_begunAt; }

signals:
    void answered();

private:
    void end();

    Peer m_peer;
    qintptr m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
    Millis m_begunAt{0};
};

} // namespace corvane::net::liveness
