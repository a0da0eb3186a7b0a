#include "api/realtime.h"

#include "api_fixture.h"
#include "fake_realtime_service.h"

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using fakes::FakeRealtimeService;
using fakes::FakeServer;

namespace {

// The realtime channel on a real WebSocket against the fake service, authorised by the client.
class RealtimeLoopback : public ApiFixture {
protected:
    RealtimeLoopback()
    {
        signIn("a1", "r1");
        service.acceptToken("a1");
    }

    void open(QStringList channels = {"private-user.5"})
    {
        ApiClient *api = client.get();
        realtime = std::make_unique<Realtime>(
            channels, [this](const QString &, const QString &event, const Json &) { events << event; },
            [this] { ++reconnects; }, service.url(),
            Realtime::Ports{sandbox.clock, QtRealtimeSocket::factory(),
                            [api](QString socketId, QString channel) { return api->broadcastAuth(socketId, channel); }});
        realtime->connect();
    }

    bool subscribed(int connection, int channels)
    {
        return FakeServer::waitUntil([&] {
            return int(service.connections().size()) > connection
                   && service.connections()[connection].subscribed.size() == channels;
        });
    }

    // Waits until the client has read everything the service sent so far (frames arrive in order).
    bool settled()
    {
        const int before = int(events.size());
        if (service.push("private-user.5", "test.marker", Json::object()) == 0)
            return false;
        return FakeServer::waitUntil([&] { return events.size() > before; });
    }

    FakeRealtimeService service{server};
    std::unique_ptr<Realtime> realtime;
    QStringList events;
    int reconnects = 0;
};

} // namespace

TEST_F(RealtimeLoopback, PingsASilentLinkAndReopensWhenNoAnswerComes)
{
    service.setGreeting({true, Json(10), false});
    open();
    ASSERT_TRUE(subscribed(0, 1));
    ASSERT_TRUE(settled());
    EXPECT_EQ(realtime->activityTimeout(), Millis(10s));

    service.ignorePings(true);
    sandbox.clock.advance(10s);
    ASSERT_TRUE(FakeServer::waitUntil([&] { return service.framesFromClient("pusher:ping").size() == 1; }));
    sandbox.clock.advance(30s);
    EXPECT_EQ(service.connections().size(), 1u);
    sandbox.clock.advance(10s); // the first check more than 30 s after the ping
    ASSERT_TRUE(subscribed(1, 1));
    ASSERT_TRUE(FakeServer::waitUntil([&] { return reconnects == 1; })); // once the service confirmed it
    EXPECT_FALSE(service.connections()[0].open);

    // The service's own pings are answered.
    service.ping();
    ASSERT_TRUE(FakeServer::waitUntil([&] { return !service.framesFromClient("pusher:pong").empty(); }));
    EXPECT_EQ(service.framesFromClient("pusher:pong").front().connection, 1);
}

TEST_F(RealtimeLoopback, ALateAuthorisationNeverReachesTheNextSocket)
{
    service.delayAuthorisation(10s);
    open();
    ASSERT_TRUE(FakeServer::waitUntil([&] { return service.authorisations().size() == 1; }));
    service.drop();
    ASSERT_TRUE(FakeServer::waitUntil([&] { return realtime->attempts() == 1; }));
    sandbox.clock.advance(5s); // the reconnect, greeted at once, asks for its own authorisation
    ASSERT_TRUE(FakeServer::waitUntil([&] { return service.authorisations().size() == 2; }));
    sandbox.clock.advance(5s); // the first socket's authorisation answers now
    sandbox.clock.advance(5s); // and the second one's
    ASSERT_TRUE(subscribed(1, 1));
    EXPECT_TRUE(service.connections()[1].refused.isEmpty());
    EXPECT_EQ(service.framesFromClient("pusher:subscribe").size(), 1u);

    // Events flow on the new socket; a channel without a subscription reaches nobody.
    EXPECT_EQ(service.push("private-company-drivers.3", "task.deleted", Json{{"id", 4}}), 0);
    EXPECT_EQ(service.push("private-user.5", "task.deleted", Json{{"id", 3}}), 1);
    ASSERT_TRUE(FakeServer::waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events, QStringList({"task.deleted"}));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(service.connections()[1].refused.isEmpty());
}

TEST_F(RealtimeLoopback, AnUngreetedSocketIsReplacedAndAWrongKeyIsTurnedAway)
{
    service.setGreeting({false});
    open();
    ASSERT_TRUE(FakeServer::waitUntil([&] { return service.connections().size() == 1; }));
    for (int i = 0; i < 10; ++i)
        sandbox.clock.advance(10s);
    ASSERT_TRUE(FakeServer::waitUntil([&] { return service.connections().size() == 2; }));
    service.greet();
    ASSERT_TRUE(subscribed(1, 1));
    EXPECT_EQ(reconnects, 0);

    realtime->close();
    ASSERT_TRUE(FakeServer::waitUntil([&] { return service.openConnections() == 0; }));

    FakeRealtimeService other(server, "otherkey");
    other.acceptToken("a1");
    realtime = std::make_unique<Realtime>(
        QStringList{"private-user.5"}, nullptr, nullptr, service.url(),
        Realtime::Ports{sandbox.clock, QtRealtimeSocket::factory(), [](QString, QString) -> QCoro::Task<Json> {
                            co_return Json::object();
                        }});
    realtime->connect();
    ASSERT_TRUE(FakeServer::waitUntil([&] { return other.connections().size() == 1 && !other.connections()[0].open; }));
    EXPECT_TRUE(other.connections()[0].subscribed.isEmpty());
}

// A realtime event is a few kilobytes. A message over a megabyte ends its connection, which is
// opened again as after any loss; messages under the bound come whole.
TEST_F(RealtimeLoopback, AMessageOverAMegabyteEndsItsConnection)
{
    open();
    ASSERT_TRUE(subscribed(0, 1));
    const std::string large(900 * 1024, 'x');
    ASSERT_EQ(service.push("private-user.5", "task.large", Json{{"pad", large}}), 1);
    ASSERT_TRUE(FakeServer::waitUntil([&] { return events.size() == 1; }));

    const std::string huge(1100 * 1024, 'x');
    ASSERT_EQ(service.push("private-user.5", "task.huge", Json{{"pad", huge}}), 1);
    ASSERT_TRUE(FakeServer::waitUntil([&] { return !service.connections()[0].open; }));
    EXPECT_EQ(events, QStringList({"task.large"}));
    for (int i = 0; i < 3 && service.connections().size() < 2; ++i)
        sandbox.clock.advance(10s);
    ASSERT_TRUE(subscribed(1, 1));
    ASSERT_TRUE(settled());
    EXPECT_EQ(events, QStringList({"task.large", "test.marker"}));
}
