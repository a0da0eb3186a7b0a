/*
 * Drives a Session against a fake server, a fake secure store and a recorded realtime service, and
 * checks which page state each outcome leaves it in. The table at the top covers start(): a row's
 * script sets the server's answers, then one shared body runs start() and compares state, reason,
 * stored token and loads. The later tests usually reach a known state with startReady() or a bare
 * start(), and only then script the answers of the call under test, because reaching that state
 * needs working routes. Session calls are coroutines, so test::run drives them to their end before
 * the checks look at the result.
 */
#include "session_test_kit.h"

#include "api/session_error.h"

using namespace corvane;
using test::SessionFixture;
using fakes::Reply;

namespace {

// StartCase names this class in its script type, while the class needs StartCase as its parameter
// type. The forward declaration breaks that circle; a reference in a function signature does not
// need the complete type.
class SessionStart;

// One row of the start() table. The script runs after the fixture has set its quiet default routes
// and before start(), so what it scripts takes the place of those defaults. A reason of nullopt
// means that signOutReason() must be empty.
struct StartCase {
    const char *name;
    std::function<void(SessionStart &)> script;
    SessionState state;
    std::optional<QString> reason;
    // Whether the refresh token must still be in the secure store afterwards. A locked session
    // keeps it, and only the row that signs the driver out expects it gone.
    bool tokenKept;
    bool loaded; // the vehicle, tasks, chat and map configuration were asked for
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

// The fixture's members are protected, and the row scripts are lambdas outside the class, so they
// reach the server only through these public wrappers. user() is public and static for the same
// reason, and the plain SessionFixture tests borrow it too.
class SessionStart : public test::SessionFixture, public ::testing::WithParamInterface<StartCase> {
public:
    void knows(const Json &user) { serverKnows(user); }
    // Call this after knows(), which scripts a successful refresh on the same route; the later
    // answer is the one that must count.
    void refreshAnswers(Reply reply) { server.on("POST", "/v1/auth/refresh", std::move(reply)); }
    fakes::FakeServer &fake() { return server; }
    static Json user(bool isDriver, bool pinKnown)
    {
        Json u = driver();
        u["is_driver"] = isDriver;
        u["pin_known"] = pinKnown;
        return u;
    }
};

// The code under "error" is what comes back from signOutReason() when the session is signed out;
// the "message" text is not expected there.
Json errorBody(const char *code) { return Json{{"error", code}, {"message", "refused"}}; }

// Read together, the rows show that pin_known matters only for drivers: false locks a driver, but
// leaves a user who is not a driver ready. They also separate a refused token, which leads to
// login, from failures that merely lock.
const StartCase startCases[] = {
    {"MeAnswered", [](SessionStart &t) { t.knows(SessionStart::user(true, true)); }, SessionState::ready,
     std::nullopt, true, true},
    {"PinNotKnown", [](SessionStart &t) { t.knows(SessionStart::user(true, false)); }, SessionState::needPin,
     std::nullopt, true, false},
    {"NotADriverWhateverPinKnown", [](SessionStart &t) { t.knows(SessionStart::user(false, false)); },
     SessionState::ready, std::nullopt, true, true},
    {"RefreshExpired",
     [](SessionStart &t) {
         t.knows(SessionStart::user(true, true));
         // A 401 with this code ends the sign-in for good: the token is deleted and the code is
         // kept as the reason for the login page.
         t.refreshAnswers(Reply::json(errorBody("refresh_token_expired"), 401));
     },
     SessionState::needLogin, QString("refresh_token_expired"), false, false},
    {"RefreshWantsPin",
     [](SessionStart &t) {
         t.knows(SessionStart::user(true, true));
         // The server still accepts the device but wants the PIN, so the token stays and no
         // sign-out reason is set.
         t.refreshAnswers(Reply::json(errorBody("pin_required"), 423));
     },
     SessionState::needPin, std::nullopt, true, false},
    {"ConnectionLost",
     [](SessionStart &t) {
         t.knows(SessionStart::user(true, true));
         // No answer at all says nothing about the token, so the session locks instead of signing
         // out and the token survives for a later attempt.
         t.refreshAnswers(Reply::cut());
     },
     SessionState::needPin, std::nullopt, true, false},
    {"MeFails",
     [](SessionStart &t) {
         t.knows(SessionStart::user(true, true));
         // Here the refresh itself succeeds and the user request fails afterwards. The outcome is
         // the same lock, and the loads are not requested.
         t.fake().on("GET", "/v1/me", Reply::json(Json{{"message", "down"}}, 500));
     },
     SessionState::needPin, std::nullopt, true, false},
    {"TasksFailAfterReady",
     [](SessionStart &t) {
         t.knows(SessionStart::user(true, true));
         // This row is the only one that ends locked with loaded set: the user was accepted and
         // the loads were sent out before the tasks answer failed. The session then turns back
         // from ready to needPin.
         t.fake().on("GET", "/v1/my/tasks", Reply::json(Json{{"message", "down"}}, 503));
     },
     SessionState::needPin, std::nullopt, true, true},
};

} // namespace

TEST_P(SessionStart, EndsOnThePageItsOutcomeAsksFor)
{
    const StartCase &c = GetParam();
    c.script(*this);
    int notes = 0;
    // The connection is made before start() so that a notification sent early in the call is
    // counted as well.
    QObject::connect(session.get(), &Observable::changed, [&] { ++notes; });
    test::run(session->start());

    EXPECT_EQ(session->state(), c.state);
    EXPECT_EQ(session->signOutReason(), c.reason);
    EXPECT_EQ(secure.values.contains(ApiClient::kRefreshTokenKey), c.tokenKept);
    // A row with loaded set demands exactly one request, so loading twice would fail it. The
    // vehicle and map configuration routes represent the whole group of loads here.
    EXPECT_EQ(server.count("GET", "/v1/my/vehicle") == 1, c.loaded);
    EXPECT_EQ(server.count("GET", "/v1/maps/config") == 1, c.loaded);
    // The number of notifications differs with the path taken, so only a lower bound is checked:
    // the screen must hear of the outcome at least once.
    EXPECT_GE(notes, 1);
    if (c.state != SessionState::ready) {
        // No realtime connection outlives the turn away from the home page.
        EXPECT_EQ(realtime.opened.size(), realtime.closed.size());
        // Equal counts also hold when no connection was opened, so this checks separately that the
        // session holds no connection object.
        EXPECT_EQ(session->realtime(), nullptr);
    }
}

// The row name becomes the end of the test name, as in
// Table/SessionStart.EndsOnThePageItsOutcomeAsksFor/MeAnswered. GoogleTest needs these names to be
// unique and made of letters and digits, so a new row must not use spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Table, SessionStart, ::testing::ValuesIn(startCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The fixture stores no refresh token by itself, so a bare start() is how other tests reach
// needLogin. The reason stays empty because nobody was signed out, and the change is announced
// exactly once.
TEST_F(SessionFixture, StartWithoutRefreshTokenAsksForLoginWithoutARequest)
{
    int notes = 0;
    QObject::connect(session.get(), &Observable::changed, [&] { ++notes; });
    test::run(session->start());
    EXPECT_EQ(session->state(), SessionState::needLogin);
    EXPECT_EQ(session->signOutReason(), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(notes, 1);
}

TEST_F(SessionFixture, ReadyHoldsUserLoadsAndOpensUserAndCompanyChannels)
{
    startReady();
    EXPECT_EQ(session->userId(), 5);
    EXPECT_EQ(session->companyId(), 3);
    EXPECT_EQ(session->companyName(), "Транс ООД");
    EXPECT_TRUE(session->canRoute());
    // The vehicle route answered with a null assignment. That still counts as loaded, which keeps
    // "no vehicle" apart from "not asked yet".
    EXPECT_TRUE(session->assignmentLoaded());
    // The log joins the channels of one connection with a space, so this single entry means one
    // connection carrying both channels, not two connections.
    EXPECT_EQ(realtime.opened, QStringList({"private-user.5 private-company-drivers.3"}));
    EXPECT_EQ(session->realtime() != nullptr, true);
}

TEST_F(SessionFixture, GettersFallBackAcrossUserShapes)
{
    // This user has a flat company_id and no company object, so the id comes from the flat field
    // and the name falls back to an empty string. With no is_driver flag and no pin_known, the
    // session still becomes ready.
    Json user{{"id", 8}, {"company_id", 12}, {"is_individual", true}, {"pin_change_required", true}};
    startReady(user);
    EXPECT_EQ(session->companyId(), 12);
    EXPECT_EQ(session->companyName(), "");
    EXPECT_TRUE(session->isIndividual());
    EXPECT_TRUE(session->pinChangeRequired());
    EXPECT_FALSE(session->lightVehicle());
}

TEST_F(SessionFixture, GuardTurnsSessionConditionsIntoPagesAndNone)
{
    startReady();
    // PinRequired: the session locks and the call gives none.
    auto pin = test::run(session->guard([]() -> QCoro::Task<std::optional<Json>> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception is therefore stored in the task and surfaces where guard() awaits it, as it
        // would from a real call.
        throw PinRequired();
        co_return Json(1);
    }));
    EXPECT_EQ(pin, std::nullopt);
    EXPECT_EQ(session->state(), SessionState::needPin);
    EXPECT_EQ(client->accessToken(), std::nullopt);
    EXPECT_EQ(realtime.closed.size(), 1);

    // SignedOut: the login page with its reason, and none.
    auto out = test::run(session->guard([]() -> QCoro::Task<std::optional<Json>> {
        // The session is already locked by the step above, so this also shows that a sign-out
        // takes effect from needPin and not just from ready.
        throw SignedOut("device_revoked");
        co_return Json(1);
    }));
    EXPECT_EQ(out, std::nullopt);
    EXPECT_EQ(session->state(), SessionState::needLogin);
    EXPECT_EQ(session->signOutReason(), QString("device_revoked"));
    // The user and the lists stay until the next sign-in replaces them.
    EXPECT_EQ(session->userId(), 5);

    // Any other failure reaches the caller unchanged; an answer passes through.
    EXPECT_THROW(test::run(session->guard([]() -> QCoro::Task<std::optional<Json>> {
                     throw ApiException(500, Json{{"message", "x"}});
                     co_return Json(1);
                 })),
                 ApiException);
    // The session is in needLogin at this point and the answer 7 still passes through: guard()
    // itself does not refuse by state, it only translates the outcome.
    EXPECT_EQ(test::run(session->guard([]() -> QCoro::Task<std::optional<Json>> { co_return Json(7); })), Json(7));
}

TEST_F(SessionFixture, GuardedCallMeetingARefreshThatWantsThePinLocks)
{
    startReady();
    // Scripted after startReady(), whose own refresh has to succeed. The 401 here makes the client
    // try a refresh, and the answer to that refresh decides what happens to the session; the
    // caller gets an empty list rather than an exception.
    server.on("GET", "/v1/my/vehicles", Reply::json(Json{{"message", "Unauthenticated."}}, 401));
    server.on("POST", "/v1/auth/refresh", Reply::json(errorBody("pin_required"), 423));
    EXPECT_TRUE(test::run(session->vehicles()).empty());
    EXPECT_EQ(session->state(), SessionState::needPin);
    EXPECT_TRUE(secure.values.contains(ApiClient::kRefreshTokenKey));
}

TEST_F(SessionFixture, GuardedCallMeetingARefusedRefreshSignsOut)
{
    startReady();
    server.on("GET", "/v1/my/vehicles", Reply::json(Json{{"message", "Unauthenticated."}}, 401));
    // Same path as the previous test up to the refresh. The 401 with device_revoked in place of
    // 423 with pin_required turns the lock into a sign-out with a reason.
    server.on("POST", "/v1/auth/refresh", Reply::json(errorBody("device_revoked"), 401));
    EXPECT_TRUE(test::run(session->vehicles()).empty());
    EXPECT_EQ(session->state(), SessionState::needLogin);
    EXPECT_EQ(session->signOutReason(), QString("device_revoked"));
}

TEST_F(SessionFixture, LockActsOnlyWhileReady)
{
    int notes = 0;
    QObject::connect(session.get(), &Observable::changed, [&] { ++notes; });
    test::run(session->start()); // no token: needLogin
    // start() has announced its own change, so the counter is cleared to see what lock() alone
    // does.
    notes = 0;
    session->lock();
    EXPECT_EQ(session->state(), SessionState::needLogin);
    EXPECT_EQ(notes, 0);

    // The same session object is started a second time, now with a stored token, and becomes
    // ready.
    startReady();
    ASSERT_TRUE(client->accessToken());
    notes = 0;
    session->lock();
    EXPECT_EQ(session->state(), SessionState::needPin);
    EXPECT_EQ(client->accessToken(), std::nullopt);
    EXPECT_TRUE(secure.values.contains(ApiClient::kRefreshTokenKey));
    EXPECT_EQ(session->realtime(), nullptr);
    // Locking drops the access token, closes the realtime connection and changes the state, yet
    // listeners are told once. The refresh token stays, since a lock is not a sign-out.
    EXPECT_EQ(notes, 1);
}

TEST_F(SessionFixture, UnlockGivesTheServersMessageWithAttemptsLeft)
{
    serverKnows(SessionStart::user(true, false));
    test::run(session->start());
    ASSERT_EQ(session->state(), SessionState::needPin);

    // once() scripts a single answer, so each unlock attempt in this test gets its own reply.
    server.once("POST", "/v1/auth/driver/unlock",
                Reply::json(Json{{"message", "Грешен ПИН"}, {"attempts_left", 2}}, 422));
    // unlock() returns the text to show, with the remaining attempts appended in brackets:
    // attempts_left 2 gives "(2)". The null below leaves the message bare.
    EXPECT_EQ(test::run(session->unlock("1111")), QString("Грешен ПИН (2)"));
    server.once("POST", "/v1/auth/driver/unlock",
                Reply::json(Json{{"message", "Грешен ПИН"}, {"attempts_left", nullptr}}, 422));
    EXPECT_EQ(test::run(session->unlock("1111")), QString("Грешен ПИН"));
    EXPECT_EQ(session->state(), SessionState::needPin);

    Json user = driver();
    user["name"] = "Петър";
    // The unlock answer brings its own user, and that one replaces the user fetched at start, as
    // the changed name shows.
    server.once("POST", "/v1/auth/driver/unlock",
                Reply::json(Json{{"access_token", "a9"}, {"refresh_token", "r9"}, {"user", user}}));
    EXPECT_EQ(test::run(session->unlock("2222")), std::nullopt);
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_EQ(json::stringOr(*session->user(), "name"), "Петър");
    // Requests were not cleared since start(), so a count of one proves that the locked start
    // loaded nothing and the unlock loaded once.
    EXPECT_EQ(server.count("GET", "/v1/my/vehicle"), 1);
}

TEST_F(SessionFixture, UnlockRefusedForTheDeviceSignsOut)
{
    serverKnows(SessionStart::user(true, false));
    test::run(session->start());
    server.once("POST", "/v1/auth/driver/unlock", Reply::json(errorBody("device_locked"), 423));
    // nullopt means there is no message for the PIN page, not that the unlock succeeded. Here the
    // session has moved to the login page, so a caller must look at the state as well.
    EXPECT_EQ(test::run(session->unlock("1111")), std::nullopt);
    EXPECT_EQ(session->state(), SessionState::needLogin);
    EXPECT_EQ(session->signOutReason(), QString("device_locked"));
}

TEST_F(SessionFixture, ChangePinSendsBothPinsAndClearsTheReminder)
{
    Json user = driver();
    user["pin_change_required"] = true;
    startReady(user);
    // The first text under errors.pin becomes the returned message, and the reminder has to stay
    // because the PIN was not changed.
    server.once("PUT", "/v1/me/pin", Reply::json(Json{{"errors", {{"pin", {"Твърде кратък"}}}}}, 422));
    EXPECT_EQ(test::run(session->changePin("1234", "1")), QString("Твърде кратък"));
    EXPECT_TRUE(session->pinChangeRequired());

    server.on("PUT", "/v1/me/pin", Reply::empty());
    // onlyBody() expects a single request on the route, so the refused attempt above must be
    // cleared first.
    server.clearRequests();
    EXPECT_EQ(test::run(session->changePin("1234", "5678")), std::nullopt);
    EXPECT_EQ(json::dump(onlyBody("PUT", "/v1/me/pin")), R"({"current_pin":"1234","pin":"5678"})");
    // The server's answer is empty, so the session clears the flag in the user it holds without
    // fetching the user again.
    EXPECT_FALSE(session->pinChangeRequired());
}

TEST_F(SessionFixture, LoginSetsServerAndBecomesReady)
{
    test::run(session->start());
    server.once("POST", "/v1/auth/driver/login",
                Reply::json(Json{{"access_token", "a1"}, {"refresh_token", "r1"}, {"user", driver()}}));
    // Surrounding spaces and both trailing slashes must go from the server address, and the e-mail
    // is trimmed and lowercased before it is sent.
    test::run(session->login("  " + server.url() + "//", "Ivan@Example.com ", "123456"));
    EXPECT_EQ(client->server(), server.url());
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_EQ(session->userId(), 5);
    EXPECT_EQ(onlyBody("POST", "/v1/auth/driver/login")["email"], "ivan@example.com");
}

TEST_F(SessionFixture, RegistrationFailureReachesTheScreen)
{
    test::run(session->start());
    server.once("POST", "/v1/auth/register", Reply::json(Json{{"errors", {{"email", {"Заето"}}}}}, 422));
    // Unlike unlock() and changePin(), which return a text for a 422, registration throws, and the
    // screen reads the errors from the exception.
    EXPECT_THROW(test::run(session->registerAccount(server.url(), "Иван", "a@b.bg", "123456")), ApiException);
    EXPECT_EQ(session->state(), SessionState::needLogin);
}

TEST_F(SessionFixture, SignInAnswersWithoutTokensLeaveTheSessionSignedOut)
{
    test::run(session->start());
    server.on("POST", "/v1/auth/driver/login", Reply::json(Json{{"user", driver()}}));
    // The token is present but is a number, not a string; this must fail in the same way as a
    // login answer with no tokens at all.
    server.on("POST", "/v1/auth/register", Reply::json(Json{{"access_token", 1}, {"user", driver()}}));
    // Runs a task of either result type and gives the reason of its ApiError, or nullopt if it
    // finishes. An unexpected success therefore shows up as a mismatch, and other exception types
    // escape and fail the test.
    const auto failure = [](auto task) -> std::optional<ApiFailure> {
        try {
            test::run(std::move(task));
        } catch (const ApiError &e) {
            return e.reason();
        }
        return std::nullopt;
    };
    EXPECT_EQ(failure(session->login(server.url(), "a@b.bg", "123456")), ApiFailure::BadAnswer);
    EXPECT_EQ(failure(session->registerAccount(server.url(), "Иван", "a@b.bg", "123456")), ApiFailure::BadAnswer);
    EXPECT_EQ(session->state(), SessionState::needLogin);
    // Both answers contained a valid user. It must not be kept, or the session would show an
    // account it has no tokens for.
    EXPECT_EQ(session->user(), std::nullopt);
    EXPECT_FALSE(secure.values.contains(ApiClient::kRefreshTokenKey));
    EXPECT_EQ(server.count("GET", "/v1/my/vehicle"), 0);
    EXPECT_TRUE(realtime.opened.isEmpty());
}

TEST_F(SessionFixture, LoadFailureAfterLoginReachesTheCallerWhileReady)
{
    test::run(session->start());
    server.once("POST", "/v1/auth/driver/login",
                Reply::json(Json{{"access_token", "a1"}, {"refresh_token", "r1"}, {"user", driver()}}));
    server.on("GET", "/v1/messages", Reply::json(Json{{"message", "down"}}, 500));
    // After a login the state stays ready when a load fails and the caller gets the exception.
    // start() differs: there a failed load turns the session back to needPin.
    EXPECT_THROW(test::run(session->login(server.url(), "a@b.bg", "123456")), ApiException);
    EXPECT_EQ(session->state(), SessionState::ready);
}

TEST_F(SessionFixture, LogoutForgetsAccountAndData)
{
    startReady();
    server.on("POST", "/v1/auth/logout", Reply::empty());
    test::run(session->logout());
    EXPECT_EQ(server.count("POST", "/v1/auth/logout"), 1);
    EXPECT_EQ(session->state(), SessionState::needLogin);
    EXPECT_EQ(session->user(), std::nullopt);
    // Back to false, not merely an empty assignment, so the next account starts from "not asked
    // yet".
    EXPECT_FALSE(session->assignmentLoaded());
    EXPECT_FALSE(secure.values.contains(ApiClient::kRefreshTokenKey));
    EXPECT_EQ(session->realtime(), nullptr);
}

TEST_F(SessionFixture, SetLocaleSendsAndKeepsItAndIgnoresFailures)
{
    startReady();
    server.on("PUT", "/v1/me/locale", Reply::empty());
    test::run(session->setLocale("en"));
    EXPECT_EQ(json::dump(onlyBody("PUT", "/v1/me/locale")), R"({"locale":"en"})");
    // The reply has no body, so the new locale is written into the held user locally.
    EXPECT_EQ(json::stringOr(*session->user(), "locale"), "en");

    server.on("PUT", "/v1/me/locale", Reply::json(Json{{"message", "down"}}, 500));
    // The locale is a convenience setting, so a 500 from the server is swallowed instead of
    // reaching the screen.
    EXPECT_NO_THROW(test::run(session->setLocale("bg")));
}

TEST_F(SessionFixture, BackgroundUploadsRefuseWhileNotReady)
{
    test::run(session->start());
    try {
        test::run(session->uploadPositions(Json::array({Json{{"lat", 1}}})));
        // Without this line the test would pass silently if no exception were thrown.
        FAIL() << "the upload went through";
    } catch (const SessionError &e) {
        EXPECT_EQ(e.reason(), SessionFailure::locked);
        EXPECT_STREQ(e.what(), "locked");
    }
    EXPECT_THROW(test::run(session->uploadTachoSnapshots(Json::array({Json{{"at", "x"}}}))), SessionError);
    EXPECT_THROW(test::run(session->reportMapUsage(1, 2)), SessionError);
    // The refusal is made locally: neither the bare start() nor the three calls sent anything.
    EXPECT_TRUE(server.requests().empty());
}

// Mend: the data of one account never stays visible under another.
TEST_F(SessionFixture, SignInOfAnotherAccountDropsThePreviousAccountsData)
{
    // serverKnows() is used instead of startReady() so that the vehicle, task and message routes
    // can be filled before the first load.
    serverKnows(driver(5));
    server.on("GET", "/v1/my/tasks",
              Reply::json(Json::array({Json{{"id", 1}, {"title", "Товар за Русе"}, {"status", "assigned"}}})));
    server.on("GET", "/v1/messages",
              Reply::json(Json::array({Json{{"id", 4}, {"body", "Здравей"}, {"from_driver", false}}})));
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7)}}));
    test::run(session->start());
    ASSERT_EQ(session->tasks().size(), 1);
    // The message is from the other side and has no read_at, so it counts as unread.
    ASSERT_EQ(session->unread(), 1);

    // The first account is signed out by the server; another driver signs in and the loads fail.
    session->guard([]() -> QCoro::Task<std::optional<Json>> {
        throw SignedOut("refresh_token_expired");
        co_return std::nullopt;
    });
    // The guard() task above is not awaited. QCoro tasks start at once and the lambda throws
    // without suspending, so the sign-out is already done here.
    ASSERT_EQ(session->state(), SessionState::needLogin);
    server.once("POST", "/v1/auth/driver/login",
                Reply::json(Json{{"access_token", "b1"}, {"refresh_token", "s1"}, {"user", driver(6)}}));
    // The loads of the second account must fail: if they answered, new data would overwrite the
    // old and hide whether the old data had been dropped.
    server.on("GET", "/v1/my/tasks", Reply::json(Json{{"message", "down"}}, 500));
    server.on("GET", "/v1/messages", Reply::json(Json{{"message", "down"}}, 500));
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"message", "down"}}, 500));
    EXPECT_ANY_THROW(test::run(session->login(server.url(), "b@b.bg", "123456")));
    EXPECT_EQ(session->userId(), 6);
    EXPECT_TRUE(session->tasks().isEmpty());
    EXPECT_TRUE(session->messages().isEmpty());
    EXPECT_EQ(session->unread(), 0);
    EXPECT_EQ(session->assignment(), std::nullopt);
    EXPECT_FALSE(session->assignmentLoaded());
}

// Mend: a failed task fetch does not leave the list "loading".
TEST_F(SessionFixture, TasksLoadingFallsBackWhenTheFetchFails)
{
    startReady();
    std::vector<bool> seen;
    QObject::connect(session.get(), &Observable::changed, [&] { seen.push_back(session->tasksLoading()); });
    server.on("GET", "/v1/my/tasks", Reply::json(Json{{"message", "down"}}, 500));
    EXPECT_THROW(test::run(session->refreshTasks()), ApiException);
    EXPECT_FALSE(session->tasksLoading());
    // Exactly two notifications: one when the fetch begins and one when it has failed. If the flag
    // were reset without the second, the screen would go on showing the list as loading.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // This time the request succeeds and reading the answer fails on the null title. The flag must
    // fall back on this path too.
    server.on("GET", "/v1/my/tasks", Reply::json(Json::array({Json{{"id", 1}, {"title", nullptr}}})));
    EXPECT_THROW(test::run(session->refreshTasks()), json::JsonError);
    EXPECT_FALSE(session->tasksLoading());
}

TEST_F(SessionFixture, MessagesAreKeptOldestFirstWithUnreadCount)
{
    startReady();
    server.on("GET", "/v1/messages", Reply::json(Json::parse(R"([
        {"id": 3, "body": "c", "from_driver": false, "read_at": null},
        {"id": 2, "body": "b", "from_driver": true},
        {"id": 1, "body": "a", "from_driver": false, "read_at": "2025-01-01T08:00:00Z"}])")));
    test::run(session->refreshMessages());
    ASSERT_EQ(session->messages().size(), 3);
    // The server lists the newest first, ids 3, 2, 1, and the session holds them the other way
    // round, so the front is id 1.
    EXPECT_EQ(session->messages().front().id, 1);
    // Only id 3 counts: id 2 was written by the driver and id 1 has a read_at time.
    EXPECT_EQ(session->unread(), 1);
    EXPECT_EQ(server.requestsTo("GET", "/v1/messages").front().query, "limit=100");
}
