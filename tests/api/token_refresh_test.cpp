/*
 * Checks how the client renews its access token with the stored refresh token: before sending when
 * it has no access token, or after a 401, followed by one resend. Calls that need a token at the
 * same moment share one refresh, and a sign-out cuts a running refresh off from the session that
 * follows. Answers held back with after stay on the wire until the test moves the clock, which
 * lets it sign out or start another call in the meantime.
 */
#include "api_fixture.h"

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using fakes::Reply;

namespace {
// Gives the error text for a failed check. An exception pointer can be read only by throwing it
// again; an empty one gives "no error".
std::string describe(std::exception_ptr p)
{
    try {
        if (p)
            std::rethrow_exception(p);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

// Unlike a sign-in answer it names no user, as a refresh needs only the two tokens.
Reply tokens(const char *access, const char *refresh)
{
    return Reply::json(Json{{"access_token", access}, {"refresh_token", refresh}});
}
} // namespace

using TokenRefresh = ApiFixture;

TEST_F(TokenRefresh, TwoCallsMeetingA401ShareOneRefreshAndBothSucceed)
{
    signIn("stale", "r1");
    meAcceptsOnly("fresh");
    // The refresh answer is held back until the clock moves, so both 401s meet the same refresh.
    server.on("POST", "/v1/auth/refresh", tokens("fresh", "r2").after(1s));

    auto a = start(client->get("/me"));
    auto b = start(client->get("/me"));
    // The clock must wait for both GETs: had the refresh finished first, the second call could
    // have gone out with the fresh token and shared nothing.
    ASSERT_TRUE(server.waitUntil([&] { return server.count("POST", "/v1/auth/refresh") == 1
                                              && server.count("GET", "/v1/me") == 2; }));
    sandbox.clock.advance(1s);
    finish(a);
    finish(b);

    EXPECT_FALSE(a->error);
    EXPECT_FALSE(b->error);
    EXPECT_EQ(a->value, Json({{"id", 1}}));
    EXPECT_EQ(b->value, Json({{"id", 1}}));
    EXPECT_EQ(server.count("POST", "/v1/auth/refresh"), 1);
    // Two refused with stale, two sent again with fresh.
    EXPECT_EQ(server.count("GET", "/v1/me"), 4);
    EXPECT_EQ(client->accessToken(), QString("fresh"));
    EXPECT_EQ(storedRefresh(), "r2");
}

TEST_F(TokenRefresh, TwoCallsWithoutAccessTokenWaitForOneRefreshThenSend)
{
    // Put straight into the store: the client has a refresh token but no access token, so it
    // refreshes first instead of collecting a 401. That makes two GETs in the end, not four.
    secure.values.insert(ApiClient::kRefreshTokenKey, "r1");
    meAcceptsOnly("fresh");
    server.on("POST", "/v1/auth/refresh", tokens("fresh", "r2").after(1s));

    auto a = start(client->get("/me"));
    auto b = start(client->get("/me"));
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.count("GET", "/v1/me"), 0) << "nothing is sent before the refresh";
    sandbox.clock.advance(1s);
    finish(a);
    finish(b);

    EXPECT_TRUE(a->value && b->value);
    EXPECT_EQ(server.count("POST", "/v1/auth/refresh"), 1);
    EXPECT_EQ(server.count("GET", "/v1/me"), 2);
}

TEST_F(TokenRefresh, ASecond401AfterTheResendIsFinal)
{
    // The third answer carries a challenge header, which must not change how the 401 is handled.
    for (const int variant : {0, 1, 2}) {
        const bool emptyBody = variant == 1;
        server.clearRequests();
        signIn("a1", "r1");
        // The refresh works, so the second 401 is for the new token a2, and refreshing on each 401
        // would go round in a loop.
        server.on("POST", "/v1/auth/refresh", tokens("a2", "r2"));
        Reply unauthorised = emptyBody ? Reply::empty(401) : Reply::json(Json{{"message", "Unauthenticated."}}, 401);
        if (variant == 2)
            unauthorised.headers.append(fakes::Header("WWW-Authenticate", "Bearer realm=\"api\""));
        server.on("GET", "/v1/me", unauthorised);

        const auto call = finish(start(client->get("/me")));

        // The 401 comes out as the server's answer, not as SignedOut. With an empty body the
        // message is made from the status.
        const auto e = call.errorAs<ApiException>();
        ASSERT_TRUE(e) << "empty body: " << emptyBody << " " << describe(call.error);
        EXPECT_EQ(e->status(), 401);
        EXPECT_EQ(e->message(), emptyBody ? "HTTP 401" : "Unauthenticated.");
        EXPECT_EQ(server.count("GET", "/v1/me"), 2) << "no third send";
        EXPECT_EQ(server.count("POST", "/v1/auth/refresh"), 1);
    }
}

TEST_F(TokenRefresh, RefreshRequestCarriesTheStoredTokenAndDeviceFields)
{
    secure.values.insert(ApiClient::kRefreshTokenKey, "r1");
    server.on("POST", "/v1/auth/refresh", tokens("a2", "r2"));
    server.on("GET", "/v1/me", Reply::json(Json{{"id", 1}}));

    finish(start(client->get("/me")));

    const auto refresh = server.requestsTo("POST", "/v1/auth/refresh");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].body, QByteArray(R"j({"refresh_token":"r1","device_id":")j") + client->deviceId().toUtf8()
                                   + R"j(","device_name":"CAB-PC · Windows 11 Pro","platform":"windows","app_version":"0.1.0 (7)"})j");
    EXPECT_EQ(refresh[0].header("Accept"), "application/json");
    EXPECT_EQ(refresh[0].header("Content-Type"), "application/json");
    // The refresh token in the body is the proof here; no bearer header goes with it.
    EXPECT_TRUE(refresh[0].header("Authorization").isEmpty());
    const auto me = server.requestsTo("GET", "/v1/me");
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].header("Authorization"), "Bearer a2");
    EXPECT_EQ(me[0].header("Content-Type"), "application/json");
}

// One answer to the refresh, with the error the waiting call must end in and the fate of the
// stored token.
struct RefreshCase {
    const char *name;
    Reply answer;
    ApiFailure failure;
    const char *signedOutReason; // for SignedOut
    bool tokensKept;
};

TEST_F(TokenRefresh, RefreshOutcomes)
{
    // Only the 401 and 403 rows end the session and delete r1; without a body the reason is built
    // from the status, as http_403. A 423 with pin_required keeps the token, which an unlock
    // needs. The other rows, such as 503, 429, a cut connection or unusable tokens, say nothing
    // against r1, so it stays for another try.
    const RefreshCase cases[] = {
        {"pin required", Reply::json(Json{{"error", "pin_required"}}, 423), ApiFailure::PinRequired, "", true},
        {"refused token", Reply::json(Json{{"error", "refresh_token_reused"}}, 401), ApiFailure::SignedOut,
         "refresh_token_reused", false},
        {"refused, no body", Reply::empty(403), ApiFailure::SignedOut, "http_403", false},
        {"server down", Reply::json(Json{{"message", "down"}}, 503), ApiFailure::Refused, "", true},
        {"rate limited", Reply::empty(429), ApiFailure::Refused, "", true},
        {"request time-out", Reply::empty(408), ApiFailure::Refused, "", true},
        {"connection cut", Reply::cut(), ApiFailure::NoConnection, "", true},
        {"not JSON", Reply::raw("<html>", "text/html"), ApiFailure::BadAnswer, "", true},
        // Tokens the answer does not hold, or not as texts, are never kept nor sent.
        {"no tokens", Reply::json(Json::object()), ApiFailure::BadAnswer, "", true},
        {"access token only", Reply::json(Json{{"access_token", "a2"}}), ApiFailure::BadAnswer, "", true},
        {"refresh token only", Reply::json(Json{{"refresh_token", "r2"}}), ApiFailure::BadAnswer, "", true},
        {"tokens not texts", Reply::json(Json{{"access_token", 5}, {"refresh_token", false}}), ApiFailure::BadAnswer,
         "", true},
        {"empty tokens", Reply::json(Json{{"access_token", ""}, {"refresh_token", ""}}), ApiFailure::BadAnswer, "",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn("a1", "r1");
        client->dropAccessToken();
        server.on("POST", "/v1/auth/refresh", c.answer);
        const auto call = finish(start(client->get("/me")));
        const auto e = call.errorAs();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->reason(), c.failure) << toString(e->reason()).toStdString();
        if (c.failure == ApiFailure::SignedOut) {
            ASSERT_TRUE(call.errorAs<SignedOut>());
            EXPECT_EQ(call.errorAs<SignedOut>()->reason(), c.signedOutReason);
        }
        EXPECT_EQ(storedRefresh(), c.tokensKept ? "r1" : "");
        // Without a new access token the waiting call is not sent, whatever the refresh failed
        // with.
        EXPECT_EQ(server.count("GET", "/v1/me"), 0);
        EXPECT_FALSE(client->accessToken());
    }
}

TEST_F(TokenRefresh, NoStoredTokenSignsOutWithoutARequest)
{
    const auto call = finish(start(client->get("/me")));
    ASSERT_TRUE(call.errorAs<SignedOut>());
    EXPECT_EQ(call.errorAs<SignedOut>()->reason(), "no_token");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(test::run(client->hasRefresh()));
}

TEST_F(TokenRefresh, ALogoutDuringARefreshIsNotUndoneByItsAnswer)
{
    secure.values.insert(ApiClient::kRefreshTokenKey, "r1");
    server.on("POST", "/v1/auth/refresh", tokens("a2", "r2").after(1s));
    auto call = start(client->get("/me"));
    ASSERT_TRUE(server.waitForRequests(1));
    // The sign-out falls between the refresh request and its answer. The answer at 1 s brings
    // usable tokens, but keeping them would sign the user in again, so they are dropped and the
    // waiting call ends as signed out.
    test::run(client->clear());
    sandbox.clock.advance(1s);
    finish(call);
    EXPECT_TRUE(call->errorAs<SignedOut>());
    EXPECT_FALSE(client->accessToken());
    EXPECT_FALSE(test::run(client->hasRefresh()));
}

TEST_F(TokenRefresh, ALateRefusalDoesNotEndASessionStartedSince)
{
    // Sign out while a refresh is on the wire, sign in again, then the old refresh is refused.
    secure.values.insert(ApiClient::kRefreshTokenKey, "r1");
    server.on("POST", "/v1/auth/refresh", Reply::json(Json{{"error", "invalid_refresh_token"}}, 401).after(1s));
    auto call = start(client->get("/me"));
    ASSERT_TRUE(server.waitForRequests(1));
    test::run(client->clear());
    // The refusal still to come is about r1. Acting on it now would delete r2, which it says
    // nothing about.
    signIn("a2", "r2");
    sandbox.clock.advance(1s);
    finish(call);
    // The old call ends with its own session and is not carried into the new one.
    EXPECT_TRUE(call->errorAs<SignedOut>());
    EXPECT_EQ(client->accessToken(), QString("a2"));
    EXPECT_EQ(storedRefresh(), "r2");
}

TEST_F(TokenRefresh, AfterASignOutARefreshStillOnTheWireIsNotShared)
{
    secure.values.insert(ApiClient::kRefreshTokenKey, "r1");
    // The first refresh gets the held answer, the next one a3 at once. As only a3 is accepted, a2
    // meets a 401 and has to refresh.
    server.once("POST", "/v1/auth/refresh", tokens("old", "r-old").after(1s));
    server.on("POST", "/v1/auth/refresh", tokens("a3", "r3"));
    meAcceptsOnly("a3");
    auto before = start(client->get("/me"));
    ASSERT_TRUE(server.waitForRequests(1));
    test::run(client->clear());
    signIn("a2", "r2");

    // A 401 in the new session refreshes with the new token at once.
    const auto after = finish(start(client->get("/me")));
    // This call ends while the clock stands still, which it could not do if it were waiting for
    // the held refresh.
    EXPECT_EQ(after.value, Json({{"id", 1}}));
    const auto refreshes = server.requestsTo("POST", "/v1/auth/refresh");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].json()->at("refresh_token"), "r2");

    // Now the old answer arrives; it must not write over a3 and r3.
    sandbox.clock.advance(1s);
    finish(before);
    EXPECT_TRUE(before->errorAs<SignedOut>());
    EXPECT_EQ(client->accessToken(), QString("a3"));
    EXPECT_EQ(storedRefresh(), "r3");
}

TEST_F(TokenRefresh, WithoutSecureStorageTheTokenLivesForThisRunOnly)
{
    // Without secure storage the refresh token is held in memory: nothing is written, yet
    // hasRefresh is true and the refresh below sends r1.
    secure.available = false;
    signIn("a1", "r1");
    EXPECT_TRUE(secure.values.isEmpty());
    EXPECT_TRUE(test::run(client->hasRefresh()));
    client->dropAccessToken();
    server.on("POST", "/v1/auth/refresh", tokens("a2", "r2"));
    server.on("GET", "/v1/me", Reply::json(Json{{"id", 1}}));
    EXPECT_TRUE(finish(start(client->get("/me"))).value);
    EXPECT_EQ(server.requestsTo("POST", "/v1/auth/refresh").at(0).json()->at("refresh_token"), "r1");
}
