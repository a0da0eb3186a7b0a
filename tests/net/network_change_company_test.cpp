// The company's calls and its realtime link when the network changes under them, as the system sees
// it: in a network namespace of the test's own, the client's connections to the company server (its
// calls and its WebSocket alike) lose every packet both ways, and new connections pass.
#include "api/realtime.h"
#include "api/realtime_socket.h"
#include "api_fixture.h"
#include "fake_realtime_service.h"
#include "net_namespace.h"

#include <QElapsedTimer>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using fakes::FakeServer;
using fakes::NetNamespace;

namespace {

class CompanyOverAChangingNetwork : public ApiFixture {
protected:
    void SetUp() override
    {
        if (!NetNamespace::entered())
            GTEST_SKIP() << "no network namespace of the test's own: " << NetNamespace::why().toStdString();
        signIn("a1", "r1");
        service.acceptToken("a1");
        server.on("GET", "/v1/me", fakes::Reply::json(Json{{"id", 1}}));
        server.on("POST", "/v1/messages", fakes::Reply::json(Json{{"id", 9}}, 201));
        server.on("POST", "/v1/positions", fakes::Reply::empty(204));
        // The link runs on the real clock here: its back-off after a lost connection is real time, as
        // on the road.
        Realtime::Ports ports = Realtime::portsOf(*client);
        realtime = std::make_unique<Realtime>(
            QStringList{"private-user.5"}, [](const QString &, const QString &, const Json &) {}, [] {}, service.url(),
            Realtime::Ports{realClock, std::move(ports.sockets), std::move(ports.authorise), std::move(ports.pathLost)});
        realtime->connect();
        ASSERT_TRUE(subscribedOn(0));
        // A call before, so that the company's calls have a kept connection.
        ASSERT_TRUE(finish(start(client->get("/me"))).value);
    }
    void TearDown() override
    {
        realtime.reset();
        if (NetNamespace::entered()) {
            EXPECT_TRUE(NetNamespace::clear()) << NetNamespace::why().toStdString();
        }
    }

    bool subscribedOn(int connection, std::chrono::milliseconds limit = 60s)
    {
        return FakeServer::waitUntil([&] {
            return int(service.connections().size()) > connection && service.connections()[connection].subscribed.size() == 1;
        }, limit);
    }

    SystemClock realClock;
    fakes::FakeRealtimeService service{server};
    std::unique_ptr<Realtime> realtime;
};

} // namespace

// The driver sends a message 5 s after a handover: it goes into the dead kept connection, whose
// server's system never acknowledges it, and is delivered once on a new connection as soon as the
// system gives the dead one up. The realtime link, as dead, comes back on its own.
TEST_F(CompanyOverAChangingNetwork, AMessageSentAfterAHandoverIsDeliveredOnce)
{
    ASSERT_TRUE(NetNamespace::handover(server.port())) << NetNamespace::why().toStdString();
    QElapsedTimer since;
    since.start();
    FakeServer::waitUntil([] { return false; }, 5s);
    const auto sent = finish(start(client->post("/messages", Json{{"body", "на път"}})));
    ASSERT_TRUE(sent.value) << "the message failed";
    EXPECT_EQ(server.count("POST", "/v1/messages"), 1);
    EXPECT_LT(since.elapsed(), 5'000 + 12'000);
    ASSERT_TRUE(subscribedOn(1));
    EXPECT_LT(since.elapsed(), 27'000) << "the realtime link came back late";
}

// With the driver idle, the system gives the dead connections up on its own: the next periodic upload
// goes out at once on a new connection, and the realtime link is subscribed again within seconds.
TEST_F(CompanyOverAChangingNetwork, WithTheDriverIdleTheNextUploadGoesAndTheLinkComesBack)
{
    const int before = server.acceptedConnections();
    ASSERT_TRUE(NetNamespace::handover(server.port())) << NetNamespace::why().toStdString();
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(subscribedOn(1));
    EXPECT_LT(since.elapsed(), 27'000) << "the realtime link came back late";
    QElapsedTimer upload;
    upload.start();
    const auto sent = finish(start(client->post("/positions", Json{{"lat", 42.7}, {"lon", 23.3}})));
    ASSERT_TRUE(sent.value) << "the upload failed";
    EXPECT_LT(upload.elapsed(), 2'000);
    EXPECT_EQ(server.count("POST", "/v1/positions"), 1);
    EXPECT_GT(server.acceptedConnections(), before + 1) << "not on new connections";
}

// With the driver idle, the kept connection of the company's calls sends nothing at all, and the
// realtime link is probed at its gentle pace: a probe and its answer after each 15 s of quiet. Both
// stay up: the next call goes on the kept connection, and the link was never made anew. Counted once
// the call before and the link's subscription settled, their last acknowledgements left out.
TEST_F(CompanyOverAChangingNetwork, IdleTheKeptConnectionSendsNothingAndTheLinkIsProbedGently)
{
    const int accepted = server.acceptedConnections();
    ASSERT_TRUE(NetNamespace::settle(server.port())) << NetNamespace::why().toStdString();
    ASSERT_TRUE(NetNamespace::count(server.port())) << NetNamespace::why().toStdString();
    FakeServer::waitUntil([] { return false; }, 32s);
    const auto counted = NetNamespace::counted(server.port());
    ASSERT_TRUE(counted) << NetNamespace::why().toStdString();
    // Two probes and their answers; a probe every 2 s on both connections would be some 60 packets.
    EXPECT_LE(counted->packets, 6u);
    EXPECT_EQ(service.connections().size(), 1u);
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    EXPECT_EQ(server.acceptedConnections(), accepted);
}

// The realtime link's own socket under a real system: its peer unheard, it is given up only once four
// probes (15 s of quiet, then three 2 s apart) went unanswered, and it is in doubt meanwhile; a path
// that comes back within that keeps it. A frame it sent into a dead path bounds it as a call's would.
TEST(RealtimeLinkSocket, IsGivenUpAfterItsProbesAndSoonerAfterAFrameItSent)
{
    if (!NetNamespace::entered())
        GTEST_SKIP() << "no network namespace of the test's own: " << NetNamespace::why().toStdString();
    FakeServer server{Clock::instance()};
    fakes::FakeRealtimeService service{server};
    struct Link {
        QtRealtimeSocket socket;
        QElapsedTimer since; // from the greeting: the last word of the peer
        qint64 lostAt = -1;
    };
    auto open = [&](Link &link) {
        QObject::connect(&link.socket, &RealtimeSocket::textReceived, [&link] { link.since.start(); });
        QObject::connect(&link.socket, &RealtimeSocket::pathLost, [&link] { link.lostAt = link.since.elapsed(); });
        link.socket.open(QUrl(service.url() + Realtime::protocolQuery()));
        return FakeServer::waitUntil([&] { return link.since.isValid(); }, 10s);
    };

    // A path lost from 12 to 20 s after the last word: the probes at 15, 17 and 19 s go unanswered,
    // the one at 21 s is answered.
    Link kept;
    ASSERT_TRUE(open(kept));
    FakeServer::waitUntil([] { return false; }, std::chrono::milliseconds(12'000 - kept.since.elapsed()));
    ASSERT_TRUE(NetNamespace::tunnel(server.port(), 8s)) << NetNamespace::why().toStdString();
    bool doubted = false;
    FakeServer::waitUntil([&] {
        doubted = doubted || kept.socket.pathInDoubt();
        return kept.since.elapsed() > 24'000;
    }, 30s);
    EXPECT_TRUE(doubted) << "never in doubt while its probes went unanswered";
    EXPECT_FALSE(kept.socket.pathInDoubt());
    EXPECT_EQ(kept.lostAt, -1) << "given up for three lost probes";

    // Lost for good: the quiet link is given up 21-25 s after the last word; one that has just sent a
    // frame (a ping) some 10 s after it.
    Link quiet, sending;
    ASSERT_TRUE(open(quiet));
    ASSERT_TRUE(open(sending));
    ASSERT_TRUE(sending.socket.sendText(QStringLiteral(R"({"event":"pusher:ping","data":{}})")));
    ASSERT_TRUE(NetNamespace::handover(server.port())) << NetNamespace::why().toStdString();
    ASSERT_TRUE(FakeServer::waitUntil([&] { return quiet.lostAt >= 0 && sending.lostAt >= 0; }, 40s));
    EXPECT_GE(quiet.lostAt, 20'000);
    EXPECT_LE(quiet.lostAt, 25'000);
    EXPECT_GE(sending.lostAt, 9'000);
    EXPECT_LE(sending.lostAt, 13'000);
    EXPECT_TRUE(NetNamespace::clear()) << NetNamespace::why().toStdString();
}

// The realtime link, as dead after a handover, is given up before the message sent into the dead kept
// connection has its own verdict: its loss drops the company's kept connections under the message, which
// never reached the server and goes again once all the same.
TEST_F(CompanyOverAChangingNetwork, AMessageGoesOnceWhenTheLinksLossDropsItsConnectionFirst)
{
    // The link's last word was its subscription's confirmation: 12 s after it the path dies, so the
    // link is given up about 10 s later, some 5 s before the message's connection.
    QElapsedTimer quiet;
    quiet.start();
    FakeServer::waitUntil([] { return false; }, 12s);
    ASSERT_TRUE(NetNamespace::handover(server.port())) << NetNamespace::why().toStdString();
    QElapsedTimer since;
    since.start();
    FakeServer::waitUntil([] { return false; }, 5s);
    const auto sent = start(client->post("/messages", Json{{"body", "на път"}}));
    ASSERT_TRUE(subscribedOn(1, 40s));
    const qint64 linkBack = since.elapsed();
    const auto outcome = finish(sent);
    ASSERT_TRUE(outcome.value) << "the message failed";
    EXPECT_EQ(server.count("POST", "/v1/messages"), 1);
    EXPECT_LT(linkBack, 15'000) << "the link's loss did not come first";
    EXPECT_LT(since.elapsed(), 5'000 + 12'000);
}
