#include "api_fixture.h"

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using fakes::Reply;

// How the client's calls travel: on one kept connection to the server, token calls on connections
// of their own, a body sent at most once.
using Connections = ApiFixture;

TEST_F(Connections, CallsShareOneKeptConnectionAndATokenCallOpensItsOwn)
{
    signIn("a1", "r1");
    server.on("GET", "/v1/me", Reply::json(Json{{"id", 1}}));
    server.on("POST", "/v1/echo", [](const fakes::RecordedRequest &r) { return Reply::json(*r.json()); });
    server.on("POST", "/v1/auth/refresh", Reply::json(Json{{"access_token", "a2"}, {"refresh_token", "r2"}}));
    const int before = server.acceptedConnections();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(finish(start(client->get("/me"))).value);
        const auto echo = finish(start(client->post("/echo", Json{{"n", i}})));
        ASSERT_TRUE(echo.value && *echo.value);
        EXPECT_EQ((**echo.value)["n"], i);
    }
    EXPECT_EQ(server.acceptedConnections() - before, 1) << "calls did not share their connection";

    // A refresh goes on a new connection, which is closed after its answer; the calls after it
    // take the kept one again.
    client->dropAccessToken();
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    EXPECT_EQ(server.count("POST", "/v1/auth/refresh"), 1);
    EXPECT_EQ(server.acceptedConnections() - before, 2);
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return server.openConnections() == 1; }))
        << "the token call's connection stays open";
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    EXPECT_EQ(server.acceptedConnections() - before, 2);
}

// A call that changes something must not reach the server twice: when the kept connection it went
// on closes before the answer, it fails, where a read goes once more (AnswerSize tests that).
TEST_F(Connections, ABodyOnAKeptConnectionClosedBeforeItsAnswerIsNotSentAgain)
{
    signIn("a1", "r1");
    server.on("GET", "/v1/me", Reply::json(Json{{"id", 1}}));
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    server.once("POST", "/v1/messages", Reply::cut(Reply::Fault::CloseBeforeAnswer));
    server.on("POST", "/v1/messages", Reply::json(Json{{"id", 9}}, 201));
    const auto sent = finish(start(client->post("/messages", Json{{"body", "на път"}})));
    const auto e = sent.errorAs();
    ASSERT_TRUE(e) << "the message was taken as sent";
    EXPECT_EQ(e->reason(), ApiFailure::NoConnection);
    EXPECT_EQ(server.count("POST", "/v1/messages"), 1);
}

// A kept connection left idle longer than mobile networks keep it is not used again, and neither is
// one from before the transport dropped its connections (the machine woke from sleep).
TEST_F(Connections, AConnectionIdleTooLongOrDroppedIsNotUsedAgain)
{
    signIn("a1", "r1");
    server.on("GET", "/v1/me", Reply::json(Json{{"id", 1}}));
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    const int before = server.acceptedConnections();

    sandbox.clock.advance(net::HttpTransport::kIdleLimit - 1s);
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    EXPECT_EQ(server.acceptedConnections(), before) << "a connection within the idle limit was not reused";

    sandbox.clock.advance(net::HttpTransport::kIdleLimit + 1s);
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    EXPECT_EQ(server.acceptedConnections(), before + 1) << "a connection idle too long was reused";
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    EXPECT_EQ(server.acceptedConnections(), before + 1);

    client->transport().dropConnections();
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    EXPECT_EQ(server.acceptedConnections(), before + 2) << "a dropped connection was reused";
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return server.openConnections() == 1; }))
        << "the dropped connections stay open";
}

// A header value that would break its line (a token or a value that came from a server) is never
// sent: it could write headers of its own into the request.
TEST_F(Connections, AHeaderThatBreaksItsLineIsNeverSent)
{
    signIn("a1\r\nX-Injected: 1", "r1");
    server.on("GET", "/v1/me", Reply::json(Json{{"id", 1}}));
    const auto me = finish(start(client->get("/me")));
    ASSERT_TRUE(me.errorAs());
    EXPECT_EQ(me.errorAs()->reason(), ApiFailure::NoConnection);
    EXPECT_TRUE(server.requests().empty());
}

namespace {

// Lets the event loops of both threads turn for a moment, as they would between two steps of real time.
void turnLoops()
{
    fakes::FakeServer::waitUntil([] { return false; }, std::chrono::milliseconds(30));
}

} // namespace

// A peer that takes the request at the TCP level and then says nothing (a server at work, or a hop on
// the way that acknowledges everything while the path behind it is gone) cannot be told from a busy
// server: a read and a call with a body wait out their own bound, asked once, and nothing is taken
// for a lost network.
TEST_F(Connections, ASilentServerWhoseSystemAnswersIsWaitedForToTheBound)
{
    signIn("a1", "r1");
    server.on("GET", "/v1/me", Reply::json(Json{{"id", 1}}));
    server.on("POST", "/v1/messages", Reply::json(Json{{"id", 9}}, 201));
    net::HttpTransport &transport = client->transport();
    QStringList lost;
    QObject scope;
    QObject::connect(&transport, &net::HttpTransport::connectionsLost, &scope, [&lost](const QString &o) { lost << o; });
    for (const bool body : {false, true}) {
        SCOPED_TRACE(body ? "body" : "read");
        ASSERT_TRUE(finish(start(client->get("/me"))).value);
        const int before = server.acceptedConnections();
        server.silenceOpenConnections();
        auto call = body ? start(client->post("/messages", Json{{"body", "на път"}})) : start(client->get("/me"));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.unheardBytes() > 0; })) << "the request never went";
        // A second of the bound left: still waiting, on the one connection. The loops turn between
        // the steps, as they would over a second.
        for (int second = 1; second < 30; ++second) {
            sandbox.clock.advance(1s);
            turnLoops();
        }
        EXPECT_FALSE(call->done) << "given up before its bound";
        sandbox.clock.advance(1s);
        const auto ended = finish(call);
        ASSERT_TRUE(ended.errorAs());
        EXPECT_EQ(ended.errorAs()->reason(), ApiFailure::TimedOut);
        EXPECT_EQ(server.acceptedConnections(), before) << "asked again on a new connection";
    }
    EXPECT_EQ(server.count("POST", "/v1/messages"), 0);
    EXPECT_TRUE(lost.isEmpty());
}
// Silence is not a lost connection: a server that takes its time over a request, on a connection
// made for it or on a kept one, and an answer whose bytes come slowly, are waited for and asked once.
TEST_F(Connections, ASlowServerOrASlowAnswerIsNotTakenForALostConnection)
{
    signIn("a1", "r1");
    server.on("GET", "/v1/me", Reply::json(Json{{"id", 1}}));
    net::HttpTransport &transport = client->transport();
    QStringList lost;
    QObject scope;
    QObject::connect(&transport, &net::HttpTransport::connectionsLost, &scope, [&lost](const QString &o) { lost << o; });
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    struct Case {
        const char *name;
        Reply reply;
        bool newConnection;
    };
    Json items = Json::array();
    for (int i = 0; i < 100; ++i)
        items.push_back(Json{{"id", i}, {"title", "разтоварване в склада"}});
    const Case cases[] = {
        {"thinks 20 s on a new connection", Reply::json(Json{{"id", 1}}).after(20s), true},
        {"thinks 20 s on a kept one", Reply::json(Json{{"id", 1}}).after(20s), false},
        {"paced over 20 s on a kept one", Reply::json(Json{{"items", items}}).paced(600, 2s), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.newConnection)
            transport.dropConnections();
        const int before = server.acceptedConnections();
        const int reads = server.count("GET", "/v1/me");
        server.once("GET", "/v1/me", c.reply);
        auto call = start(client->get("/me"));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("GET", "/v1/me") == reads + 1; }));
        // Each step's bytes are in before the next.
        for (int step = 0; step < 11 && !call->done; ++step) {
            const qint64 had = transport.bytesReceived();
            sandbox.clock.advance(2s);
            turnLoops();
            if (step >= 9 || c.reply.paceBytes > 0) {
                EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return call->done || transport.bytesReceived() > had; }));
            }
        }
        const auto ended = finish(call);
        ASSERT_TRUE(ended.value) << (ended.errorAs<std::exception>() ? ended.errorAs<std::exception>()->what() : "");
        EXPECT_EQ(server.count("GET", "/v1/me"), reads + 1) << "asked again";
        EXPECT_EQ(server.acceptedConnections(), before + (c.newConnection ? 1 : 0));
    }
    EXPECT_EQ(lost.count(), 0);
}
