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
