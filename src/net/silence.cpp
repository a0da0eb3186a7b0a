#include "net/silence.h"

#include <QSocketNotifier>

#include <algorithm>

namespace corvane::net::liveness {

namespace {

// What a connection owed may have gone out this much after the owner's reading says (the system's
// clock ticks, an answer's room filled at once): a handshake begun within it proves nothing.
constexpr Millis kMargin{200};

} // namespace

std::optional<Owed> owed(Millis now, const TcpState &state, Millis sentAt, const Pace &pace)
{
    if (!owes(state))
        return std::nullopt;
    const Millis heardAt = now - state.sinceHeard;
    // Bytes unacknowledged: since the later of the last word and the latest thing handed over; they
    // get a call's bound whatever the connection, as a request or a frame would.
    if (state.inFlight)
        return Owed{std::max(heardAt, sentAt), kCall.bound};
    // A quiet connection's probes: the first went `quiet` after the last word.
    return Owed{heardAt + pace.quiet, pace.bound - pace.quiet};
}

Silence::Step Silence::look(Millis now, const TcpState &state, Millis sentAt)
{
    const auto owes = owed(now, state, sentAt, m_pace);
    // Heard since the race began (what it owes now went out later), or owing nothing any more.
    if (m_raceFrom && (!owes || owes->since > *m_raceFrom)) {
        m_raceFrom.reset();
        return Step::Calm;
    }
    if (!m_raceFrom && owes && now - owes->since >= owes->bound) {
        m_raceFrom = now;
        return Step::Race;
    }
    return Step::Wait;
}

bool Silence::before(Millis sentAt, Millis handshakeAt) { return sentAt + kMargin <= handshakeAt; }

bool Silence::lostBy(Millis now, const TcpState &state, Millis sentAt, const Pace &pace, Millis handshakeAt)
{
    const auto owes = owed(now, state, sentAt, pace);
    // A segment sent again after the handshake may still arrive: it would be heard before long.
    return owes && now - owes->since >= owes->bound && before(owes->since, handshakeAt)
           && before(now - state.sinceSent, handshakeAt);
}

Scout::Scout(const Peer &peer, QObject *parent) : QObject(parent), m_peer(peer) {}

Scout::~Scout() { end(); }

void Scout::begin()
{
    end();
    m_begunAt = now();
    m_socket = beginHandshake(m_peer);
    if (m_socket < 0)
        return;
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Write, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        switch (handshakeOf(m_socket)) {
        case Handshake::Pending:
            return;
        case Handshake::Failed:
            end();
            return;
        case Handshake::Answered:
            end();
            emit answered(); // may delete this
            return;
        }
    });
}

void Scout::end()
{
    if (m_notifier) {
        // Possibly inside its own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    endHandshake(std::exchange(m_socket, -1));
}

} // namespace corvane::net::liveness
