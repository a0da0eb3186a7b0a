/*
 * Checks which address and key a session uses for realtime, which channels it joins, and how it
 * behaves over a real socket on loopback. The first two tests read what the fixture's recording
 * connector was given; the later ones pass a null connector, so the session's own connection talks
 * to a fake service on the same port as the fake HTTP server. Timing runs on the sandbox clock,
 * while socket traffic is awaited with waitUntil. Tests therefore wait for a state to be reached
 * before they advance the clock, or the timer they mean to fire may not exist yet.
 */
#include "session_test_kit.h"

#include "api/realtime.h"
#include "fake_realtime_service.h"

using namespace corvane;
using namespace std::chrono_literals;
using test::SessionFixture;
using fakes::FakeServer;
using fakes::Reply;

namespace {

// The user is taken by value, so the caller's object stays unchanged. A missing key leaves
// "realtime_key" out altogether, while "" writes an empty one; the address table needs both forms.
Json withRealtime(Json user, const Json &settings, std::optional<const char *> key = std::nullopt)
{
    user["realtime"] = settings;
    if (key)
        user["realtime_key"] = *key;
    return user;
}

} // namespace

TEST_F(SessionFixture, RealtimeUrlFromTheUsersSettingsElseBesideTheServer)
{
    // Expected in every case below where neither the settings nor the user supply a usable key.
    const QString key = Session::fallbackRealtimeKey();
    EXPECT_EQ(key.size(), 20);
    struct Case {
        const char *name;
        Json settings;
        std::optional<const char *> userKey;
        QString server; // empty: the fake server
        QString url;
    };
    const QString fake = server.url().mid(QStringLiteral("http://").size());
    // The key comes from the settings first, then from the user, then from the fallback: "k2" wins
    // over "abc", and "abc" is used once the settings name none. An empty key counts as missing.
    // Turning TLS off gives ws and port 80. With the "pusher" driver a host of one's own is
    // honoured but its port is not, so 6001 becomes 443.
    const Case cases[] = {
        {"host without TLS", Json{{"host", "rt.example.com"}, {"tls", false}}, "abc", {}, "ws://rt.example.com:80/app/abc"},
        {"host with port and key", Json{{"host", "rt.example.com"}, {"port", 6001}, {"key", "k2"}}, "abc", {},
         "wss://rt.example.com:6001/app/k2"},
        {"hosted, no cluster", Json{{"driver", "pusher"}, {"key", "k3"}}, {}, {}, "wss://ws-eu.pusher.com:443/app/k3"},
        {"hosted, own cluster", Json{{"driver", "pusher"}, {"cluster", "ap2"}}, "abc", {},
         "wss://ws-ap2.pusher.com:443/app/abc"},
        {"hosted, own host", Json{{"driver", "pusher"}, {"host", "rt.example.com"}, {"port", 6001}}, {}, {},
         "wss://rt.example.com:443/app/" + key},
        {"no settings, https server", nullptr, {}, "https://api.example.com", "wss://api.example.com/app/" + key},
        {"no settings, loopback server", nullptr, {}, {}, "ws://" + fake + "/app/" + key},
        {"settings of the wrong kind", Json{{"host", 5}, {"key", ""}}, "", "https://api.example.com:8443",
         "wss://api.example.com:8443/app/" + key},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Session s(*client, *sandbox.prefs);
        s.setRealtimeConnector(realtime.connector());
        // The client is shared by all the cases, and an earlier one may have left it pointing at
        // another server; starting the session has to reach the fake one.
        test::run(client->setServer(server.url()));
        serverKnows(withRealtime(driver(), c.settings, c.userKey));
        test::run(s.start());
        ASSERT_EQ(s.state(), SessionState::ready);
        EXPECT_EQ(realtime.last.url, s.realtimeUrl());
        // The server is switched after the start, because nothing answers at the example
        // addresses. This works as realtimeUrl() follows the client's current server instead of
        // keeping the address it connected to.
        if (!c.server.isEmpty())
            test::run(client->setServer(c.server));
        EXPECT_EQ(s.realtimeUrl(), c.url);
    }
}

TEST_F(SessionFixture, WithoutACompanyOnlyTheUserChannelIsOpened)
{
    Json user = driver();
    // The drivers' channel is named after the company's id, so without a company there is nothing
    // to name it by.
    user.erase("company");
    startReady(user);
    EXPECT_EQ(realtime.opened, QStringList({"private-user.5"}));
}

// The whole road over loopback: the session's own realtime connection against the fake service.
TEST_F(SessionFixture, OverLoopbackTheSessionSubscribesReceivesTasksAndCatchesUpAfterADrop)
{
    fakes::FakeRealtimeService service(server);
    // Must match the bearer token the session sends, or both channels are refused, as in the next
    // test.
    service.acceptToken("a1");
    session->setRealtimeConnector(nullptr); // the session opens the real one
    QList<std::int64_t> announced;
    session->onNewTask.set([&](const TaskModel &t) { announced << t.id; });
    server.on("GET", "/v1/my/tasks", Reply::json(Json::array({Json{{"id", 1}, {"title", "Стара"}, {"status", "assigned"}}})));
    startReady(withRealtime(driver(), Json{{"host", "127.0.0.1"}, {"port", server.port()}, {"tls", false},
                                           {"key", json::str(service.appKey())}}));

    // The session is ready before its socket has finished greeting and subscribing, so the
    // subscriptions have to be waited for.
    ASSERT_TRUE(FakeServer::waitUntil(
        [&] { return !service.connections().empty() && service.connections()[0].subscribed.size() == 2; }));
    const auto &first = service.connections()[0];
    EXPECT_EQ(first.path, "/app/testkey");
    EXPECT_EQ(first.query, "protocol=7&client=corvane&version=1.0");
    EXPECT_EQ(first.subscribed, QStringList({"private-user.5", "private-company-drivers.3"}));
    EXPECT_TRUE(first.refused.isEmpty());
    // Authorised for the bearer token in use and each subscribe signed for this very socket.
    EXPECT_EQ(service.authorisations(), QStringList({first.socketId + " private-user.5",
                                                     first.socketId + " private-company-drivers.3"}));

    const Json task{{"id", 40}, {"title", "Рейс Варна"}, {"status", "assigned"}, {"stops", Json::array()}};
    EXPECT_EQ(service.push("private-user.5", "task.updated", Json{{"task", task}}), 1);
    ASSERT_TRUE(FakeServer::waitUntil([&] { return session->task(40).has_value(); }));
    ASSERT_EQ(session->tasks().size(), 2);
    EXPECT_EQ(session->tasks().first().id, 40);
    EXPECT_EQ(announced, QList<std::int64_t>({40}));
    // The same task arriving over the other channel is recognised by its id: the title changes,
    // but the driver isn't told of a new task twice.
    Json renamed = task;
    renamed["title"] = "Рейс Бургас";
    service.push("private-company-drivers.3", "task.updated", Json{{"task", renamed}});
    ASSERT_TRUE(FakeServer::waitUntil([&] { return session->task(40)->title == "Рейс Бургас"; }));
    EXPECT_EQ(announced, QList<std::int64_t>({40}));

    // A dropped link comes back 5 s later, greets and catches up on what it missed.
    auto *channel = dynamic_cast<Realtime *>(session->realtime());
    ASSERT_TRUE(channel);
    // Forgets the requests made at start, so the counts below cover the catch-up alone.
    server.clearRequests();
    service.drop();
    // The attempt is counted once the client has noticed the drop. Moving the clock sooner could
    // pass the 5 s before the wait for them has begun.
    ASSERT_TRUE(FakeServer::waitUntil([&] { return channel->attempts() == 1; }));
    sandbox.clock.advance(4900ms);
    EXPECT_EQ(service.connections().size(), 1u);
    sandbox.clock.advance(100ms);
    ASSERT_TRUE(FakeServer::waitUntil([&] {
        return service.connections().size() == 2 && service.connections()[1].subscribed.size() == 2
               && server.count("GET", "/v1/my/tasks") == 1 && server.count("GET", "/v1/messages") == 1;
    }));
    EXPECT_EQ(server.requestsTo("GET", "/v1/messages").front().query, "limit=100");
    // The catch-up replaces the list with the server's.
    ASSERT_TRUE(FakeServer::waitUntil([&] { return session->tasks().size() == 1; }));
    EXPECT_EQ(session->tasks().first().id, 1);

    // Locking closes the link for good.
    session->lock();
    ASSERT_TRUE(FakeServer::waitUntil([&] { return service.openConnections() == 0; }));
    // Far longer than the 5 s wait that brought the link back before, so a reconnect left pending
    // would show up as a third connection.
    sandbox.clock.advance(std::chrono::minutes(5));
    EXPECT_EQ(service.connections().size(), 2u);
}

TEST_F(SessionFixture, OverLoopbackARefusedAuthorisationLeavesTheChannelOutAndTheLinkUp)
{
    fakes::FakeRealtimeService service(server);
    // The session's token is not the accepted one, so both authorisation requests are refused.
    service.acceptToken("someone-else");
    session->setRealtimeConnector(nullptr);
    startReady(withRealtime(driver(), Json{{"host", "127.0.0.1"}, {"port", server.port()}, {"tls", false},
                                           {"key", json::str(service.appKey())}}));
    ASSERT_TRUE(FakeServer::waitUntil([&] { return service.authorisations().size() == 2; }));
    EXPECT_TRUE(service.authorisations()[1].startsWith("refused: "));
    EXPECT_EQ(service.openConnections(), 1);
    EXPECT_TRUE(service.connections()[0].subscribed.isEmpty());
    // The subscribe frame needs a granted authorisation, so a refused channel sends none, and the
    // link itself stays open.
    EXPECT_TRUE(service.framesFromClient("pusher:subscribe").empty());
}

namespace {

// A session on its own realtime connection against the fake service, both channels subscribed.
class SessionOverLoopback : public SessionFixture {
protected:
    SessionOverLoopback()
    {
        // The token and the connector have to be set before ready() starts the session, since
        // starting it opens the connection.
        service.acceptToken("a1");
        session->setRealtimeConnector(nullptr);
        session->onNewTask.set([this](const TaskModel &t) { announced << t.id; });
        // Counted at the HTTP server and not in the service, because an answer forced by failNext
        // is given before the service's route sees the request.
        QObject::connect(&server, &FakeServer::requestReceived, [this](const fakes::RecordedRequest &r) {
            if (r.path == u"/broadcasting/auth")
                ++authAsked;
        });
    }

    // An assertion that fails here returns from this helper but not from the test, so callers
    // check HasFatalFailure() before they use channel.
    void ready()
    {
        startReady(withRealtime(driver(), Json{{"host", "127.0.0.1"}, {"port", server.port()}, {"tls", false},
                                               {"key", json::str(service.appKey())}}));
        channel = dynamic_cast<Realtime *>(session->realtime());
        ASSERT_TRUE(channel);
    }

    // Takes the connection's index from zero and ignores the order of the channels. The size is
    // checked first because polling may begin before that connection exists.
    bool subscribed(int connection, const QStringList &channels)
    {
        return FakeServer::waitUntil([&] {
            return int(service.connections().size()) > connection
                   && service.connections()[connection].subscribed.size() == channels.size()
                   && std::all_of(channels.begin(), channels.end(), [&](const QString &c) {
                          return service.connections()[connection].subscribed.contains(c);
                      });
        });
    }

    fakes::FakeRealtimeService service{server};
    Realtime *channel = nullptr;
    QList<std::int64_t> announced;
    int authAsked = 0; // authorisation requests, failed ones too
};

const Json kTask{{"id", 40}, {"title", "Рейс Варна"}, {"status", "assigned"}, {"stops", Json::array()}};

} // namespace

TEST_F(SessionOverLoopback, AChannelWhoseAuthorisationFailedIsAskedAgainWithinItsBackOffAndCatchesUp)
{
    // The user channel is asked for first, so it takes the 500 while the drivers' channel goes
    // through.
    server.failNext("POST", "/broadcasting/auth", 500);
    ready();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(subscribed(0, QStringList({"private-company-drivers.3"})));
    ASSERT_EQ(service.authorisations().size(), 1); // the 500 never reached the service's route
    EXPECT_EQ(authAsked, 2);
    EXPECT_EQ(channel->authorisationFailures("private-user.5"), 1);
    server.clearRequests();
    // Set up now for the first retry: the second failure in a row should lengthen the wait,
    // whatever its status.
    server.failNext("POST", "/broadcasting/auth", 423, "pin_required");

    sandbox.clock.advance(4900ms);
    EXPECT_EQ(authAsked, 2);
    sandbox.clock.advance(100ms); // asked again 5 s later: the PIN is asked for
    ASSERT_TRUE(FakeServer::waitUntil([&] { return channel->authorisationFailures("private-user.5") == 2; }));
    sandbox.clock.advance(9900ms);
    // The wait has grown from 5 s to 10 s: after 9.9 s the count is still 3, two requests at start
    // and one retry.
    EXPECT_EQ(authAsked, 3);
    sandbox.clock.advance(100ms); // and 10 s after that, granted
    ASSERT_TRUE(subscribed(0, QStringList({"private-company-drivers.3", "private-user.5"})));
    // The late channel joins the socket that is already open; no reconnect is needed.
    EXPECT_EQ(service.openConnections(), 1);

    // What the user channel may have missed is fetched, and what is pushed now arrives.
    ASSERT_TRUE(FakeServer::waitUntil(
        [&] { return server.count("GET", "/v1/my/tasks") == 1 && server.count("GET", "/v1/messages") == 1; }));
    EXPECT_EQ(service.push("private-user.5", "task.updated", Json{{"task", kTask}}), 1);
    ASSERT_TRUE(FakeServer::waitUntil([&] { return session->task(40).has_value(); }));
    EXPECT_EQ(announced, QList<std::int64_t>({40}));

    // A healthy link for ten minutes: nothing is asked again, nothing is fetched again.
    for (std::size_t i = 1; i <= 10; ++i) {
        sandbox.clock.advance(std::chrono::minutes(1));
        service.ping();
        ASSERT_TRUE(FakeServer::waitUntil([&] { return service.framesFromClient("pusher:pong").size() == i; }));
    }
    // Two requests at start and two retries; the granted one ended the asking.
    EXPECT_EQ(authAsked, 4);
    EXPECT_EQ(server.count("GET", "/v1/my/tasks"), 1);
    EXPECT_EQ(session->tasks().size(), 1);
    EXPECT_EQ(service.openConnections(), 1);
}

TEST_F(SessionOverLoopback, AMessageStoredAndPushedJustAfterTheCatchUpAnsweredIsShown)
{
    ready();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(subscribed(0, QStringList({"private-user.5", "private-company-drivers.3"})));
    // The server stores and pushes a message the moment it has answered the catch-up's fetch.
    const Json message{{"id", 20}, {"body", "Обади се"}, {"from_driver", false}, {"created_at", "2025-01-01T08:00:00Z"}};
    Json stored = Json::array();
    int delivered = -1;
    // The answer is taken before the message is stored, so the first fetch returns an empty list
    // and the message can reach the session by push alone. The negative delivered value makes this
    // happen once.
    server.on("GET", "/v1/messages", [&](const fakes::RecordedRequest &) {
        const Reply answer = Reply::json(stored);
        if (delivered < 0) {
            stored.push_back(message);
            delivered = service.push("private-user.5", "message.created", Json{{"message", message}});
        }
        return answer;
    });
    // Set after the first connection, so it slows the reconnect alone. A catch-up fetched before
    // the channels are joined would have its message pushed to nobody and lost.
    service.delayAuthorisation(1s);

    service.drop();
    ASSERT_TRUE(FakeServer::waitUntil([&] { return channel->attempts() == 1; }));
    sandbox.clock.advance(5s);
    // Two authorisations came from the first connection. The third has to be released by the clock
    // before the fourth is asked for, hence two separate steps of 1 s.
    ASSERT_TRUE(FakeServer::waitUntil([&] { return service.authorisations().size() == 3; }));
    sandbox.clock.advance(1s);
    ASSERT_TRUE(FakeServer::waitUntil([&] { return service.authorisations().size() == 4; }));
    sandbox.clock.advance(1s);
    ASSERT_TRUE(subscribed(1, QStringList({"private-user.5", "private-company-drivers.3"})));

    // On failure the text tells the cases apart: -1 means the fetch was never made, 0 that the
    // push found no subscriber.
    ASSERT_TRUE(FakeServer::waitUntil([&] { return !session->messages().isEmpty(); }, 5s))
        << "delivered to " << delivered << " subscriber(s)";
    // A single fetch, whose answer was empty, shows that the message came over the channel and not
    // from a second reload.
    EXPECT_EQ(server.count("GET", "/v1/messages"), 1);
    EXPECT_EQ(session->messages().size(), 1);
    EXPECT_EQ(session->messages().first().id, 20);
    EXPECT_EQ(session->unread(), 1);
}
