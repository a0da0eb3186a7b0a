/*
 * These tests pin down which server addresses the client may use and how ApiClient stores,
 * restores and replaces the chosen one. The first test calls the address check directly, while the
 * rest go through clients that share the sandbox preferences. A second ApiClient on the same
 * preferences plays the part of a restarted app: it picks up the stored values in init(), so a
 * test must change the preferences before that call.
 */
#include "api/server_address.h"
#include "api_fixture.h"

#include <QRegularExpression>

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

TEST(ServerAddress, OnlyHttpsOrLoopbackHttpIsAccepted)
{
    const char *accepted[] = {"https://fleet.example.com", "https://10.0.0.5:8443/api", "http://127.0.0.1:8080",
                              "http://127.4.5.6", "http://localhost:3000", "http://LOCALHOST", "http://[::1]:9000"};
    for (const char *a : accepted)
        EXPECT_NO_THROW(server_address::requireSecure(a)) << a;
    const char *refused[] = {"http://fleet.example.com", "http://192.168.1.10", "http://localhost.example.com",
                             "http://128.0.0.1", "ftp://fleet.example.com", "fleet.example.com", "https://", ""};
    for (const char *r : refused) {
        try {
            server_address::requireSecure(r);
            // ADD_FAILURE, unlike FAIL, does not leave the function, so the remaining addresses
            // are still tried.
            ADD_FAILURE() << r << " was accepted";
        } catch (const ApiError &e) {
            EXPECT_EQ(e.reason(), ApiFailure::InsecureServer) << r;
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

using ServerSetting = ApiFixture;

TEST_F(ServerSetting, IsTrimmedStrippedAndStored)
{
    test::run(client->setServer("  https://fleet.example.com///  "));
    EXPECT_EQ(client->server(), "https://fleet.example.com");
    // The base is the server plus "/v1", so a slash left on the server would double here.
    EXPECT_EQ(client->base(), "https://fleet.example.com/v1");
    EXPECT_EQ(sandbox.prefs->getString("api.server"), QString("https://fleet.example.com"));
    EXPECT_EQ(test::run(ApiClient::storedServer()), "https://fleet.example.com");
}

TEST_F(ServerSetting, APlainHttpServerOfAnotherHostIsRefusedWithAClearError)
{
    const QString before = client->server();
    // The coroutine uses the captures of a temporary lambda, so start and finish must stay in one
    // expression, which keeps that lambda alive until the call ends.
    const auto call = finish(start([&]() -> QCoro::Task<int> {
        co_await client->setServer("http://fleet.example.com/");
        co_return 0;
    }()));
    ASSERT_TRUE(call.errorAs());
    EXPECT_EQ(call.errorAs()->reason(), ApiFailure::InsecureServer);
    EXPECT_EQ(call.errorAs()->message(), QString::fromUtf8("адресът на сървъра трябва да започва с https://"));
    EXPECT_EQ(client->server(), before);
    EXPECT_EQ(sandbox.prefs->getString("api.server"), before);
}

TEST_F(ServerSetting, AStoredPlainHttpServerIsNeverCalled)
{
    // Written straight to the preferences, past the check in setServer; init() lets it through and
    // the request is what fails.
    sandbox.prefs->setString("api.server", "http://fleet.example.com");
    ApiClient other(sandbox.clock, *sandbox.prefs, secure, device);
    test::run(other.init());
    secure.values.insert(ApiClient::kRefreshTokenKey, "r1");
    const auto call = finish(start(other.get("/me")));
    ASSERT_TRUE(call.errorAs());
    EXPECT_EQ(call.errorAs()->reason(), ApiFailure::InsecureServer);
    // The refusal must not cost the user the stored sign-in.
    EXPECT_EQ(storedRefresh(), "r1");
}

TEST_F(ServerSetting, DefaultsWhenNothingIsStored)
{
    sandbox.prefs->remove("api.server");
    ApiClient other(sandbox.clock, *sandbox.prefs, secure, device);
    test::run(other.init());
    EXPECT_EQ(other.server(), ApiClient::defaultServer());
    EXPECT_TRUE(ApiClient::defaultServer().startsWith("https://"));
    EXPECT_EQ(test::run(ApiClient::storedServer()), ApiClient::defaultServer());
}

TEST_F(ServerSetting, ChangingTheServerDropsTheAccessToken)
{
    signIn("a1", "r1");
    // The added slash is stripped before the comparison, so this counts as the same server and the
    // token stays.
    test::run(client->setServer(server.url() + "/"));
    EXPECT_EQ(client->accessToken(), QString("a1")) << "the same server keeps it";
    test::run(client->setServer("https://other.example.com"));
    EXPECT_FALSE(client->accessToken());
}

TEST_F(ServerSetting, TheDeviceIdIsMadeOnceAndKept)
{
    const QString id = client->deviceId();
    EXPECT_TRUE(QRegularExpression("^app-[0-9a-f]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(sandbox.prefs->getString("api.deviceId"), id);
    ApiClient again(sandbox.clock, *sandbox.prefs, secure, device);
    test::run(again.init());
    EXPECT_EQ(again.deviceId(), id);

    // With the stored id gone, the next init() has nothing to reuse and makes another.
    sandbox.prefs->remove("api.deviceId");
    ApiClient fresh(sandbox.clock, *sandbox.prefs, secure, device);
    test::run(fresh.init());
    EXPECT_NE(fresh.deviceId(), id);
}
