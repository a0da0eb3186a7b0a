#pragma once

#include "api/api_error.h"
#include "api/client.h"
#include "net/transport.h"
#include "fake_secure_store.h"
#include "fake_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

namespace corvane::test {

// The outcome of a task that runs while the test drives the clock and the event loop.
template<class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // The failure as an ApiError of the given kind, or null.
    template<class E = ApiError>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template<class T>
QCoro::Task<void> captureInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Starts `task` now and records how it ends.
template<class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    captureInto(std::move(task), out);
    return out;
}

// Runs the event loop until the task has ended (real loopback I/O only; the fake clock stands still).
template<class T>
Outcome<T> finish(const std::shared_ptr<Outcome<T>> &o)
{
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return o->done; })) << "the call never ended";
    return *o;
}

// A client against a fresh fake server, with a fake clock, preferences and secure store.
// Header-only: a test that includes it links corvane_api and corvane_fakes.
class ApiFixture : public ::testing::Test {
protected:
    ApiFixture()
    {
        device.appVersion = QStringLiteral("0.1.0 (7)");
        device.deviceName = QStringLiteral("CAB-PC · Windows 11 Pro");
        sandbox.prefs->setString(ApiClient::kServerKey, server.url());
        client = std::make_unique<ApiClient>(sandbox.clock, *sandbox.prefs, secure, device);
        test::run(client->init());
    }

    // Signs in through the login call; the record of requests starts empty afterwards.
    void signIn(const QString &access, const QString &refresh)
    {
        server.once("POST", "/v1/auth/driver/login",
                    fakes::Reply::json(Json{{"access_token", json::str(access)},
                                            {"refresh_token", json::str(refresh)},
                                            {"user", {{"id", 1}}}}));
        test::run(client->driverLogin("driver@example.com", "123456"));
        server.clearRequests();
    }

    // Answers "/v1/me" with 200 for `good` and 401 for any other bearer token.
    void meAcceptsOnly(const QString &good)
    {
        server.on("GET", "/v1/me", [good](const fakes::RecordedRequest &r) {
            if (r.header("Authorization") == "Bearer " + good.toUtf8())
                return fakes::Reply::json(Json{{"id", 1}});
            return fakes::Reply::json(Json{{"message", "Unauthenticated."}}, 401);
        });
    }

    // Waits in real time until every call on the wire is one the server holds back on its clock, so
    // that a test driving fake time never lets a time-out overtake loopback I/O (on a loaded machine
    // a request can sit unsent or unread for a while). False after `limit` of real time.
    bool loopbackCaughtUp(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        return fakes::FakeServer::waitUntil([&] { return client->callsOnTheWire() <= server.heldAnswers(); }, limit);
    }

    QString storedRefresh() const { return secure.values.value(ApiClient::kRefreshTokenKey); }

    Sandbox sandbox;
    fakes::FakeSecureStore secure;
    fakes::FakeServer server{sandbox.clock};
    DeviceInfo device;
    std::unique_ptr<ApiClient> client;
};

} // namespace corvane::test
