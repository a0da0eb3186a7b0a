// How a silent connection is judged: what it owes its peer's system and since when, when a fresh
// handshake is begun to decide, and which answers prove its path gone. Readings are made up; times are
// milliseconds on the system's monotonic clock.
#include "fake_server.h"
#include "net/silence.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace corvane;
using namespace std::chrono_literals;
namespace liveness = net::liveness;
using Step = liveness::Silence::Step;

namespace {

liveness::TcpState reading(Millis sinceHeard, bool inFlight, int probesOut = 0, bool closed = false,
                           Millis sinceSent = std::chrono::minutes(5))
{
    liveness::TcpState state;
    state.sinceHeard = sinceHeard;
    state.sinceSent = sinceSent;
    state.inFlight = inFlight;
    state.probesOut = probesOut;
    state.closed = closed;
    return state;
}

} // namespace

TEST(Silence, WhatAConnectionOwesAndSinceWhen)
{
    const Millis now = 1'000'000ms;
    const struct {
        const char *name;
        liveness::TcpState state;
        Millis sentAt;
        liveness::Pace pace;
        std::optional<liveness::Owed> owed;
    } cases[] = {
        {"nothing in flight, no probe", reading(40s, false), now - 3s, liveness::kCall, std::nullopt},
        {"ended by the system", reading(40s, true, 3, true), now - 3s, liveness::kCall, std::nullopt},
        // A request on a connection heard a second ago: from the last word.
        {"bytes, heard after the send", reading(1s, true), now - 3s, liveness::kCall, liveness::Owed{now - 1s, 10s}},
        // A kept connection quiet for a minute takes a request: from the request, not the minute.
        {"bytes on a kept connection", reading(60s, true), now - 2s, liveness::kCall, liveness::Owed{now - 2s, 10s}},
        // The link's frame gets a call's bound.
        {"the link's frame", reading(40s, true), now - 4s, liveness::kLink, liveness::Owed{now - 4s, 10s}},
        // Probes: the first went `quiet` after the last word.
        {"a call's probes", reading(5s, false, 2), now - 30s, liveness::kCall, liveness::Owed{now - 3s, 8s}},
        {"the link's probes", reading(18s, false, 2), now - 60s, liveness::kLink, liveness::Owed{now - 3s, 7s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto owed = liveness::owed(now, c.state, c.sentAt, c.pace);
        ASSERT_EQ(owed.has_value(), c.owed.has_value());
        if (owed) {
            EXPECT_EQ(owed->since.count(), c.owed->since.count());
            EXPECT_EQ(owed->bound.count(), c.owed->bound.count());
        }
    }
}

// A request goes unanswered: the race begins once its bound passed, and only then; it ends when the
// connection is heard, or when it owes nothing more.
TEST(Silence, RacesOnceTheBoundPassedAndCalmsWhenHeard)
{
    const Millis sent = 500'000ms;
    liveness::Silence silence(liveness::kCall);
    auto at = [&](Millis after, liveness::TcpState state) { return silence.look(sent + after, state, sent); };

    EXPECT_EQ(at(0s, reading(60s, true)), Step::Wait);
    EXPECT_EQ(at(9'900ms, reading(70s, true)), Step::Wait);
    EXPECT_FALSE(silence.racing());
    EXPECT_EQ(at(10s, reading(70s, true)), Step::Race);
    EXPECT_TRUE(silence.racing());
    EXPECT_EQ(at(12s, reading(72s, true)), Step::Wait) << "one race at a time";
    // Heard at 13.5 s, still sending (an upload on a slow path): calm.
    EXPECT_EQ(at(14s, reading(500ms, true)), Step::Calm);
    EXPECT_FALSE(silence.racing());
    EXPECT_EQ(at(15s, reading(1500ms, true)), Step::Wait);
    // Silent again for the bound: a new race.
    EXPECT_EQ(at(23'500ms, reading(10s, true)), Step::Race);
    // Answered whole: owes nothing.
    EXPECT_EQ(at(24s, reading(0ms, false)), Step::Calm);
    EXPECT_EQ(at(40s, reading(16s, false)), Step::Wait);
}

// A fresh handshake proves a connection's path gone only when the connection has owed its answer for
// its bound, everything it sent went out before the handshake (on a path that still carried it, its
// answer would have come first), and it is still unheard.
TEST(Silence, AnAnsweredHandshakeProvesOnlyWhatWentBeforeIt)
{
    const Millis now = 2'000'000ms;
    const Millis handshake = now - 50ms;
    const struct {
        const char *name;
        liveness::TcpState state;
        Millis sentAt;
        liveness::Pace pace;
        bool lost;
    } cases[] = {
        {"a request 10 s before, unheard", reading(30s, true, 0, false, 2s), now - 10s, liveness::kCall, true},
        {"the link's probes unanswered", reading(23s, false, 4), now - 60s, liveness::kLink, true},
        {"owed for less than its bound", reading(30s, true, 0, false, 2s), now - 9s, liveness::kCall, false},
        {"the link's probes, unanswered for less", reading(21s, false, 3), now - 60s, liveness::kLink, false},
        {"a request just before the handshake", reading(30s, true), handshake - 100ms, liveness::kCall, false},
        // A retransmission that went after the handshake may still arrive.
        {"sent again after the handshake", reading(30s, true, 0, false, 20ms), now - 10s, liveness::kCall, false},
        {"heard after the handshake", reading(20ms, true), now - 10s, liveness::kCall, false},
        {"owes nothing", reading(30s, false), now - 10s, liveness::kCall, false},
        {"ended by the system", reading(30s, true, 0, true), now - 10s, liveness::kCall, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(liveness::Silence::lostBy(now, c.state, c.sentAt, c.pace, handshake), c.lost);
    }
}

// The handshake is answered by a listening peer and by one that refuses it alike: either way the path
// reached it.
TEST(Scout, IsAnsweredByAPeerThatTakesOrRefusesIt)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket connection;
    connection.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(connection.waitForConnected(5000));
    const auto peer = liveness::peerOf(connection.socketDescriptor());
    ASSERT_TRUE(peer);

    liveness::Scout taken(*peer);
    QSignalSpy takenAnswered(&taken, &liveness::Scout::answered);
    const Millis before = liveness::now();
    taken.begin();
    EXPECT_GE(taken.begunAt(), before);
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return takenAnswered.count() == 1; }, 5s));

    server.close();
    liveness::Scout refused(*peer);
    QSignalSpy refusedAnswered(&refused, &liveness::Scout::answered);
    refused.begin();
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return refusedAnswered.count() == 1; }, 5s));
}
