/*
 * Checks when a call gives up, on a clock the test moves by hand instead of real waiting. A fake
 * server stalls or delays its answer; the tests wait until the request has arrived, move the clock
 * to the bound and then look at how the call ended. The wait has to come first, so that the call
 * is under way when time passes.
 */
#include "api_fixture.h"

#include <QFile>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using fakes::Reply;

using Timeouts = ApiFixture;

TEST_F(Timeouts, AStalledAnswerTimesOutOnTheClock)
{
    struct Case {
        const char *name;
        std::optional<Millis> timeout; // per call; the client's 30 s when unset
        Millis expected;
    };
    // One bound below and one above the default show that the option replaces it rather than
    // capping it.
    const Case cases[] = {{"default", std::nullopt, 30s}, {"short", 5s, 5s}, {"long", 90s, 90s}};
    signIn("a1", "r1");
    server.on("GET", "/v1/slow", Reply::stall());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The request of the round before would otherwise satisfy the wait below at once.
        server.clearRequests();
        ApiClient::RequestOptions options;
        options.timeout = c.timeout;
        auto call = start(client->request("GET", "/slow", options));
        ASSERT_TRUE(server.waitForRequests(1));
        // For the default this is 29.999 s: the call must still be open, and the last millisecond
        // ends it.
        sandbox.clock.advance(c.expected - 1ms);
        EXPECT_FALSE(call->done);
        sandbox.clock.advance(1ms);
        ASSERT_TRUE(call->done);
        ASSERT_TRUE(call->errorAs());
        EXPECT_EQ(call->errorAs()->reason(), ApiFailure::TimedOut);
        // A time-out brings no answer, so it must not look like an error the server sent.
        EXPECT_FALSE(call->errorAs<ApiException>());
        // The call that gave up does not leave its connection waiting for the answer.
        EXPECT_TRUE(server.waitUntil([&] { return server.openConnections() == 0; })) << "the connection stays open";
    }
}

TEST_F(Timeouts, TheBoundCoversTheWholeExchangeNotOnlySilence)
{
    // The answer starts at once but its end is held back: the bound still ends the call.
    signIn("a1", "r1");
    // The end is due at 31 s, one second past the default bound, and the clock never gets that
    // far.
    server.on("GET", "/v1/slow", Reply::json(Json{{"ok", true}}).after(31s));
    auto call = start(client->get("/slow"));
    ASSERT_TRUE(server.waitForRequests(1));
    sandbox.clock.advance(30s);
    ASSERT_TRUE(call->done);
    EXPECT_EQ(call->errorAs()->reason(), ApiFailure::TimedOut);
}

TEST_F(Timeouts, TokenCallsHaveTwentySeconds)
{
    server.on("POST", "/v1/auth/driver/login", Reply::stall());
    auto call = start(client->driverLogin("a@b.c", "123456"));
    ASSERT_TRUE(server.waitForRequests(1));
    sandbox.clock.advance(20s - 1ms);
    EXPECT_FALSE(call->done);
    sandbox.clock.advance(1ms);
    ASSERT_TRUE(call->done);
    EXPECT_EQ(call->errorAs()->reason(), ApiFailure::TimedOut);
}

// Both calls lack an access token and wait for the same refresh. Its bound of 20 s ends them,
// before the 30 s a plain call has. A time-out says nothing about the token, so r1 stays stored
// for a later try.
TEST_F(Timeouts, AStalledRefreshFailsEveryWaiterAndKeepsTheTokens)
{
    signIn("a1", "r1");
    client->dropAccessToken();
    server.on("POST", "/v1/auth/refresh", Reply::stall());
    auto a = start(client->get("/me"));
    auto b = start(client->get("/tasks"));
    ASSERT_TRUE(server.waitForRequests(1));
    sandbox.clock.advance(20s);
    ASSERT_TRUE(a->done && b->done);
    EXPECT_EQ(a->errorAs()->reason(), ApiFailure::TimedOut);
    EXPECT_EQ(b->errorAs()->reason(), ApiFailure::TimedOut);
    EXPECT_EQ(storedRefresh(), "r1");
    EXPECT_EQ(server.count("POST", "/v1/auth/refresh"), 1);
}

TEST_F(Timeouts, AnUploadGetsItsAnswerTimeOnceTheBodyIsSent)
{
    QFile file(sandbox.dir.filePath("card.ddd"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'c'));
    file.close();
    signIn("a1", "r1");
    server.on("POST", "/v1/tacho/files", Reply::stall());
    bool sent = false;
    QObject::connect(client.get(), &ApiClient::uploadProgress, [&](qint64 done, qint64 total) { sent = done == total; });
    auto call = start(client->upload("/tacho/files", file.fileName(), {}));
    // The clock stays still until the last byte is reported and the request has arrived, so the
    // 120 s below are counted from the sent body.
    ASSERT_TRUE(server.waitUntil([&] { return sent && server.requests().size() == 1; }));
    sandbox.clock.advance(120s - 1ms);
    EXPECT_FALSE(call->done);
    sandbox.clock.advance(1ms);
    ASSERT_TRUE(call->done);
    EXPECT_EQ(call->errorAs()->reason(), ApiFailure::TimedOut);
}

TEST_F(Timeouts, ACallWhoseClientGoesAwayEndsWithoutWaitingForItsBound)
{
    // The client's network manager takes its unfinished replies with it; the waiting call must end
    // as a lost connection, not hang until its time-out and then touch the deleted reply.
    signIn("a1", "r1");
    server.on("GET", "/v1/slow", Reply::stall());
    auto call = start(client->get("/slow"));
    ASSERT_TRUE(server.waitForRequests(1));
    client.reset();
    // Nothing moves the clock here, so the call can end only through the loss of its reply.
    ASSERT_TRUE(server.waitUntil([&] { return call->done; }));
    ASSERT_TRUE(call->errorAs());
    EXPECT_EQ(call->errorAs()->reason(), ApiFailure::NoConnection);
    sandbox.clock.advance(30s); // the bound passing later changes nothing
}
