/*
 * Checks the calls that fetch, use or drop tokens: sign-in, registration, unlock, logout and the
 * authorisation of a channel. A fake server gives each route a prepared answer; a test runs the
 * call to its end, then compares the recorded request, the result and the tokens the client holds.
 * A good sign-in or unlock replaces both tokens, a refusal that ends the session deletes them, and
 * other failures leave the stored refresh token as it was. Two tests also read what the calls
 * write to the log.
 */
#include "api_fixture.h"

#include <QLoggingCategory>

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

namespace {
// A complete success answer: both tokens and the user, who alone is what the sign-in calls give
// back.
Reply signedIn(const char *access, const char *refresh)
{
    return Reply::json(Json{{"access_token", access}, {"refresh_token", refresh}, {"user", {{"id", 7}, {"name", "Иван"}}}});
}

// The end of a token request's body, closing brace included, so the text in front of it must open
// the object and end with a comma. Comparing text rather than parsed JSON also fixes the order of
// the fields.
QByteArray deviceTail(const ApiClient &client)
{
    // The j delimiter is needed because the version text holds a bracket followed by a quote,
    // after the 7, which would end a plain raw string.
    return R"j("device_id":")j" + client.deviceId().toUtf8()
           + R"j(","device_name":"CAB-PC · Windows 11 Pro","platform":"windows","app_version":"0.1.0 (7)"})j";
}
} // namespace

using TokenCalls = ApiFixture;

TEST_F(TokenCalls, LoginSendsItsFieldsKeepsTheTokensAndGivesTheUser)
{
    server.on("POST", "/v1/auth/driver/login", signedIn("a1", "r1"));
    // The outer spaces and the capitals of the e-mail must be gone in the body compared below.
    const auto call = finish(start(client->driverLogin("  Ivan.Petrov@Example.COM ", "123456")));
    ASSERT_FALSE(call.error);
    EXPECT_EQ(call.value, Json({{"id", 7}, {"name", "Иван"}}));
    EXPECT_EQ(client->accessToken(), QString("a1"));
    EXPECT_EQ(storedRefresh(), "r1");
    const auto &r = server.requests().at(0);
    EXPECT_EQ(r.body, R"({"email":"ivan.petrov@example.com","pin":"123456",)" + deviceTail(*client));
    EXPECT_EQ(r.header("Content-Type"), "application/json");
}

TEST_F(TokenCalls, RegistrationSendsNameEmailPinAndLocale)
{
    server.on("POST", "/v1/auth/register", signedIn("a1", "r1"));
    const auto call = finish(start(client->registerAccount("Иван Петров", "IVAN@example.com", "654321", "bg")));
    ASSERT_FALSE(call.error);
    EXPECT_EQ(server.requests().at(0).body,
              QByteArray(R"({"name":"Иван Петров","email":"ivan@example.com","pin":"654321","locale":"bg",)")
                  + deviceTail(*client));
}

TEST_F(TokenCalls, ARefusedLoginIsAnApiExceptionAndNeverRetried)
{
    // The answer has no message field, so the text of the exception has to come from the list
    // under email.
    server.on("POST", "/v1/auth/driver/login",
              Reply::json(Json{{"errors", {{"email", {"Грешен имейл или PIN"}}}}}, 422));
    // Would let a wrongly started refresh succeed; the request count of one shows that none was
    // made.
    server.on("POST", "/v1/auth/refresh", signedIn("a2", "r2"));
    const auto call = finish(start(client->driverLogin("a@b.c", "000000")));
    const auto e = call.errorAs<ApiException>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), QString::fromUtf8("Грешен имейл или PIN"));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(client->accessToken());
}

TEST_F(TokenCalls, UnlockOutcomes)
{
    struct Case {
        const char *name;
        Reply answer;
        std::optional<ApiFailure> failure;
        const char *reason;
        bool tokensKept;
    };
    // A refusal ends the session only when it is about the token or the device: the 401 and 423
    // rows delete the stored token, and the error name becomes the reason. A wrong PIN (422) and a
    // server that is down (503) leave r1 in place, so the unlock can be tried again.
    const Case cases[] = {
        {"right PIN", signedIn("a2", "r2"), std::nullopt, "", true},
        {"wrong PIN", Reply::json(Json{{"error", "invalid_pin"}, {"attempts_left", 2}, {"message", "Грешен PIN"}}, 422),
         ApiFailure::Refused, "", true},
        {"locked", Reply::json(Json{{"error", "device_locked"}}, 423), ApiFailure::SignedOut, "device_locked", false},
        {"revoked", Reply::json(Json{{"error", "device_revoked"}}, 401), ApiFailure::SignedOut, "device_revoked", false},
        {"reused", Reply::json(Json{{"error", "refresh_token_reused"}}, 401), ApiFailure::SignedOut,
         "refresh_token_reused", false},
        {"expired", Reply::json(Json{{"error", "refresh_token_expired"}}, 401), ApiFailure::SignedOut,
         "refresh_token_expired", false},
        {"invalid", Reply::json(Json{{"error", "invalid_refresh_token"}}, 401), ApiFailure::SignedOut,
         "invalid_refresh_token", false},
        {"server down", Reply::empty(503), ApiFailure::Refused, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn("a1", "r1");
        client->dropAccessToken();
        server.on("POST", "/v1/auth/driver/unlock", c.answer);
        const auto call = finish(start(client->unlock("123456")));
        const auto r = server.requestsTo("POST", "/v1/auth/driver/unlock").at(0);
        EXPECT_EQ(r.body, R"({"refresh_token":"r1","pin":"123456",)" + deviceTail(*client));
        if (!c.failure) {
            EXPECT_EQ(call.value, Json({{"id", 7}, {"name", "Иван"}}));
            EXPECT_EQ(client->accessToken(), QString("a2"));
            EXPECT_EQ(storedRefresh(), "r2");
            continue;
        }
        ASSERT_TRUE(call.errorAs());
        EXPECT_EQ(call.errorAs()->reason(), *c.failure);
        if (c.failure == ApiFailure::SignedOut) {
            // An error of another type turns into a lone dash as the reason, which matches no row,
            // so the check fails instead of reading an empty optional.
            EXPECT_EQ(call.errorAs<SignedOut>().value_or(SignedOut("-")).reason(), c.reason);
        }
        EXPECT_EQ(storedRefresh(), c.tokensKept ? "r1" : "");
    }
}

TEST_F(TokenCalls, ARefusalTextOfTheServerIsLoggedOnOneLineWithItsControlCharactersEscaped)
{
    // Static because a message handler is a plain function pointer, so the lambda cannot capture.
    // The list outlives the test, hence the clear.
    static QStringList lines;
    lines.clear();
    QLoggingCategory::setFilterRules("corvane.*=true");
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });
    signIn("a1", "r1");
    server.on("GET", "/v1/me", Reply::empty(401));
    // ESC followed by [2K tells a terminal to erase the line. Written raw, the line feed and the
    // carriage return would make the rest look like a record of its own.
    server.on("POST", "/v1/auth/refresh",
              Reply::json(Json{{"error", "x\n\x1b[2K\rcorvane.api: FORGED-1 signed in as admin"}}, 401));
    const auto call = finish(start(client->get("/me")));
    // Restored before the checks, because a failed ASSERT returns from the test and would leave
    // the handler in place for the tests after it.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    EXPECT_TRUE(call.errorAs<SignedOut>());
    const QStringList refusal = lines.filter("refused the session");
    ASSERT_EQ(refusal.size(), 1) << lines.join('|').toStdString();
    EXPECT_TRUE(refusal[0].contains(R"("x\n\u001b[2K\rcorvane.api: FORGED-1 signed in as admin")")) << refusal[0].toStdString();
    // The count above cannot show a raw line break, since one message is one entry however many
    // lines it prints as.
    for (const QString &line : std::as_const(lines))
        for (const QChar c : {QChar('\n'), QChar('\r'), QChar(0x1b)})
            EXPECT_FALSE(line.contains(c)) << line.toStdString();
}

TEST_F(TokenCalls, UnlockWithoutAStoredTokenSignsOut)
{
    const auto call = finish(start(client->unlock("123456")));
    EXPECT_EQ(call.errorAs<SignedOut>().value_or(SignedOut("-")).reason(), "no_token");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TokenCalls, LogoutClearsTheTokensWhateverTheServerSays)
{
    for (const auto &answer : {Reply::empty(204), Reply::empty(500), Reply::cut()}) {
        signIn("a1", "r1");
        server.on("POST", "/v1/auth/logout", answer);
        server.on("POST", "/v1/auth/refresh", Reply::empty(500));
        // The coroutine reads client through the lambda, which must live until it ends. It does,
        // as the temporary lasts to the end of this full expression and finish waits inside it.
        finish(start([&]() -> QCoro::Task<int> {
            co_await client->logout();
            co_return 0;
        }()));
        EXPECT_FALSE(client->accessToken());
        EXPECT_EQ(storedRefresh(), "");
        const auto &r = server.requests().at(0);
        EXPECT_EQ(r.path, "/v1/auth/logout");
        EXPECT_EQ(r.header("Authorization"), "Bearer a1");
    }
    // Without an access token nothing is sent.
    server.clearRequests();
    // Stored directly, so there is a refresh token but no access token. Logout must not refresh
    // just to have something to send; it only clears r9.
    secure.values.insert(ApiClient::kRefreshTokenKey, "r9");
    test::run([&]() -> QCoro::Task<int> {
        co_await client->logout();
        co_return 0;
    }());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(storedRefresh(), "");
}

TEST_F(TokenCalls, ChannelAuthorisationGoesToTheServerBase)
{
    signIn("a1", "r1");
    // This route has no /v1 in front, unlike the others here.
    server.on("POST", "/broadcasting/auth", Reply::json(Json{{"auth", "key:signature"}}));
    const auto call = finish(start(client->broadcastAuth("1234.5678", "private-driver.7")));
    EXPECT_EQ(call.value, Json({{"auth", "key:signature"}}));
    const auto &r = server.requests().at(0);
    EXPECT_EQ(r.body, R"({"socket_id":"1234.5678","channel_name":"private-driver.7"})");
    EXPECT_EQ(r.header("Authorization"), "Bearer a1");

    // Takes the place of the answer above. An array is valid JSON but not the object that is
    // expected, so it counts as unreadable.
    server.on("POST", "/broadcasting/auth", Reply::json(Json::array({"x"})));
    const auto bad = finish(start(client->broadcastAuth("1", "c")));
    ASSERT_TRUE(bad.errorAs());
    EXPECT_EQ(bad.errorAs()->reason(), ApiFailure::BadAnswer);
}

TEST_F(TokenCalls, TokensAndTokenBodiesNeverReachTheLog)
{
    static QStringList lines;
    lines.clear();
    QLoggingCategory::setFilterRules("corvane.*=true");
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });

    // Every token and PIN in this test contains the word secret, so one search finds any of them.
    server.on("POST", "/v1/auth/driver/login", signedIn("secret-access-1", "secret-refresh-1"));
    server.on("POST", "/v1/auth/refresh", Reply::json(Json{{"access_token", "secret-access-2"}, {"refresh_token", "secret-refresh-2"}}));
    // Refuses the first access token and accepts the second, so one get runs through a 401, a
    // refresh and the resend, and each step has its chance to log.
    server.on("GET", "/v1/me", [](const fakes::RecordedRequest &r) {
        return r.header("Authorization") == "Bearer secret-access-2" ? Reply::json(Json{{"id", 1}})
                                                                     : Reply::empty(401);
    });
    server.on("POST", "/v1/auth/driver/unlock", Reply::json(Json{{"error", "invalid_pin"}}, 422));
    finish(start(client->driverLogin("a@b.c", "secret-pin")));
    finish(start(client->get("/me")));
    finish(start(client->unlock("secret-pin")));

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // Without this, a log that was switched off would pass the search below.
    EXPECT_FALSE(lines.isEmpty()) << "the calls are logged";
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();
}

// Refresh tokens rotate: a token call that the transport repeated after the server had acted on it
// would come back as "refresh_token_reused" and end the device's session.
TEST_F(TokenCalls, ATokenCallCutWithoutAnAnswerReachesTheServerOnceAndKeepsTheTokens)
{
    struct Case {
        const char *name;
        QString path;
        std::function<QCoro::Task<void>(ApiClient &)> call;
    };
    const Case cases[] = {
        {"refresh", "/v1/auth/refresh", [](ApiClient &c) -> QCoro::Task<void> {
             // With no access token the get has to refresh first, and that refresh is the call
             // being cut.
             c.dropAccessToken();
             co_await c.get("/me");
         }},
        {"unlock", "/v1/auth/driver/unlock", [](ApiClient &c) -> QCoro::Task<void> { co_await c.unlock("123456"); }},
        {"login", "/v1/auth/driver/login",
         [](ApiClient &c) -> QCoro::Task<void> { co_await c.driverLogin("a@b.c", "123456"); }},
    };
    server.on("GET", "/v1/me", Reply::json(Json{{"id", 1}}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn("a1", "r1");
        // A kept-alive connection from an earlier call is there to be reused.
        finish(start(client->get("/me")));
        // Set only after the get above, and the record is emptied so that just the call under test
        // is counted.
        server.on("POST", c.path, Reply::cut());
        server.clearRequests();
        const auto call = finish(start([&]() -> QCoro::Task<int> {
            co_await c.call(*client);
            co_return 0;
        }()));
        const auto e = call.errorAs();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->reason(), ApiFailure::NoConnection) << toString(e->reason()).toStdString();
        // The call fails only once the transport has given up, so any repeat has arrived by now.
        EXPECT_EQ(server.count("POST", c.path), 1);
        EXPECT_EQ(storedRefresh(), "r1");
    }
}

// A 200 answer to a token call is worth only the tokens in it: without both, as non-empty texts,
// nothing is kept and the call fails as an unreadable answer, whatever user it names.
TEST_F(TokenCalls, AnAnswerWithoutUsableTokensSignsNobodyIn)
{
    const Json user{{"id", 7}, {"name", "Иван"}};
    // Each answer names the user, so code that looks only there would take it for a success. Half
    // a pair must not be kept either: in the row of objects r2 is a proper text, yet it is not
    // stored.
    const std::pair<const char *, Json> answers[] = {
        {"user only", Json{{"user", user}}},
        {"access token only", Json{{"access_token", "a2"}, {"user", user}}},
        {"refresh token only", Json{{"refresh_token", "r2"}, {"user", user}}},
        {"numbers", Json{{"access_token", 12}, {"refresh_token", 34}, {"user", user}}},
        {"nulls", Json{{"access_token", nullptr}, {"refresh_token", nullptr}, {"user", user}}},
        {"empty texts", Json{{"access_token", ""}, {"refresh_token", ""}, {"user", user}}},
        {"objects", Json{{"access_token", {{"value", "a2"}}}, {"refresh_token", "r2"}, {"user", user}}},
    };
    struct Call {
        const char *name;
        QString path;
        bool signedInBefore; // the unlock needs a stored refresh token
        std::function<QCoro::Task<Json>(ApiClient &)> run;
    };
    const Call calls[] = {
        {"login", "/v1/auth/driver/login", false,
         [](ApiClient &c) { return c.driverLogin("a@b.c", "123456"); }},
        {"registration", "/v1/auth/register", false,
         [](ApiClient &c) { return c.registerAccount("Иван", "a@b.c", "123456", "bg"); }},
        {"unlock", "/v1/auth/driver/unlock", true, [](ApiClient &c) { return c.unlock("123456"); }},
    };
    for (const auto &call : calls) {
        for (const auto &[name, body] : answers) {
            SCOPED_TRACE(std::string(call.name) + ", " + name);
            // Login and registration start with no tokens at all, so any token found afterwards
            // came from the bad answer.
            test::run(client->clear());
            if (call.signedInBefore) {
                signIn("a1", "r1");
                client->dropAccessToken();
            }
            server.on("POST", call.path, Reply::json(body));
            const auto outcome = finish(start(call.run(*client)));
            const auto e = outcome.errorAs();
            ASSERT_TRUE(e) << "the call gave a user";
            EXPECT_EQ(e->reason(), ApiFailure::BadAnswer) << toString(e->reason()).toStdString();
            EXPECT_TRUE(e->message().contains("could not be read")) << e->message().toStdString();
            EXPECT_FALSE(client->accessToken());
            // For the unlock the old token stays: an unreadable answer is no refusal.
            EXPECT_EQ(storedRefresh(), call.signedInBefore ? "r1" : "");
        }
    }
}
