#include "api/realtime.h"

#include "api/api_error.h"

#include "core/fake_clock.h"
#include "fake_realtime_socket.h"
#include "test_support.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <QHash>

using namespace corvane;
using namespace std::chrono_literals;
using fakes::FakeRealtimeSocket;

namespace {

// The company server's side of channel authorisation, as the realtime channel sees it.
struct AuthDesk {
    FakeClock *clock = nullptr;
    QStringList asked{};   // "socket channel"
    Millis delay{0};       // how long each answer takes
    QStringList refused{}; // channels the server refuses
    QHash<QString, QList<int>> failing{}; // per channel, the statuses its next answers fail with
};

QCoro::Task<Json> authorise(AuthDesk *desk, QString socketId, QString channel)
{
    desk->asked << socketId + u' ' + channel;
    if (desk->delay > Millis(0))
        co_await desk->clock->sleep(desk->delay);
    if (desk->refused.contains(channel))
        throw ApiException(403);
    if (auto failing = desk->failing.find(channel); failing != desk->failing.end() && !failing->isEmpty())
        throw ApiException(failing->takeFirst());
    co_return Json{{"auth", json::str("key:" + socketId + ":" + channel)}};
}

QString greeting(const QString &socketId, std::optional<Json> timeout = Json(120), bool dataAsText = true)
{
    Json data{{"socket_id", json::str(socketId)}};
    if (timeout)
        data["activity_timeout"] = *timeout;
    return json::toQString(Json{{"event", "pusher:connection_established"},
                                {"data", dataAsText ? Json(json::dump(data).toStdString()) : data}});
}

QString subscribeFrame(const QString &socketId, const QString &channel)
{
    return json::toQString(Json{{"event", "pusher:subscribe"},
                                {"data", {{"channel", json::str(channel)}, {"auth", json::str("key:" + socketId + ":" + channel)}}}});
}

QString subscribed(const QString &channel)
{
    return json::toQString(
        Json{{"event", "pusher_internal:subscription_succeeded"}, {"channel", json::str(channel)}, {"data", "{}"}});
}

const QString kPing = R"({"event":"pusher:ping","data":{}})";
const QString kPong = R"({"event":"pusher:pong","data":{}})";

class RealtimeChannel : public ::testing::Test {
protected:
    void make(QStringList channels = {"private-user.5", "private-company-drivers.3"})
    {
        realtime = std::make_unique<Realtime>(
            channels,
            [this](const QString &channel, const QString &event, const Json &data) {
                events << channel + u'|' + event + u'|' + json::toQString(data);
            },
            [this] { ++reconnects; }, QStringLiteral("ws://rt.test:6001/app/k"),
            Realtime::Ports{clock, sockets.factory(),
                            [this](QString socketId, QString channel) { return authorise(&desk, socketId, channel); },
                            [this] { ++pathsLost; }});
    }

    FakeRealtimeSocket &socket() { return *sockets.last(); }

    // Whole seconds until the channel opens its next socket (after `limit` s: -1).
    int secondsUntilNextSocket(int limit = 300)
    {
        const int before = sockets.count();
        for (int s = 0; s <= limit; ++s) {
            if (sockets.count() > before)
                return s;
            clock.advance(1s);
        }
        return -1;
    }

    FakeClock clock;
    fakes::FakeRealtimeSockets sockets;
    AuthDesk desk{.clock = &clock};
    QStringList events;
    int reconnects = 0;
    int pathsLost = 0;
    std::unique_ptr<Realtime> realtime;
};

} // namespace

TEST_F(RealtimeChannel, GreetingSubscribesEachChannelInOrderWithItsAuthorisation)
{
    make();
    realtime->connect();
    ASSERT_EQ(sockets.count(), 1);
    EXPECT_EQ(socket().url.toString(), "ws://rt.test:6001/app/k?protocol=7&client=corvane&version=1.0");
    EXPECT_TRUE(socket().sent.isEmpty());

    socket().receive(greeting("123.456"));
    EXPECT_TRUE(realtime->isEstablished());
    EXPECT_EQ(desk.asked, QStringList({"123.456 private-user.5", "123.456 private-company-drivers.3"}));
    EXPECT_EQ(socket().sent, QStringList({subscribeFrame("123.456", "private-user.5"),
                                          subscribeFrame("123.456", "private-company-drivers.3")}));
    EXPECT_EQ(reconnects, 0);
}

TEST_F(RealtimeChannel, AnAuthorisationOneAtATimeAndARefusalSkipsOnlyItsChannel)
{
    make({"private-user.5", "private-company-drivers.3", "private-vehicle.7"});
    desk.delay = 2s;
    desk.refused = {"private-company-drivers.3"};
    realtime->connect();
    socket().receive(greeting("1.2"));
    // The second channel is asked for only once the first has its answer.
    EXPECT_EQ(desk.asked.size(), 1);
    clock.advance(2s);
    EXPECT_EQ(desk.asked.size(), 2);
    clock.advance(4s);
    EXPECT_EQ(socket().sent,
              QStringList({subscribeFrame("1.2", "private-user.5"), subscribeFrame("1.2", "private-vehicle.7")}));
}

TEST_F(RealtimeChannel, ActivityTimeoutFromTheGreetingWithinTenToSixtySeconds)
{
    struct Case {
        std::optional<Json> given;
        bool dataAsText;
        Millis expected;
    };
    const Case cases[] = {
        {Json(5), true, 10s},   {Json(30), false, 30s},        {Json(120), true, 60s},
        {std::nullopt, true, 60s}, {Json(45.5), true, 45500ms}, {Json("thirty"), false, 60s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given ? json::toQString(*c.given).toStdString() : "none");
        make();
        realtime->connect();
        socket().receive(greeting("1.1", c.given, c.dataAsText));
        EXPECT_TRUE(realtime->isEstablished());
        EXPECT_EQ(realtime->activityTimeout(), c.expected);
        EXPECT_EQ(desk.asked.size(), 2); // read alike, text or object
        desk.asked.clear();
    }
}

TEST_F(RealtimeChannel, BackOffAfterDropsResetByAGreeting)
{
    make();
    realtime->connect();
    std::vector<int> waits;
    for (int i = 0; i < 6; ++i) {
        // A socket that errs and then reports its end is one lost connection.
        socket().fail("connection refused");
        socket().end();
        waits.push_back(secondsUntilNextSocket());
    }
    EXPECT_EQ(waits, (std::vector<int>{5, 10, 20, 40, 60, 60}));

    socket().receive(greeting("9.9"));
    EXPECT_EQ(realtime->attempts(), 0);
    EXPECT_EQ(reconnects, 0); // the first connection ever established
    socket().end();
    EXPECT_EQ(secondsUntilNextSocket(), 5);
    socket().receive(greeting("9.10"));
    socket().receive(subscribed("private-user.5"));
    socket().receive(subscribed("private-company-drivers.3"));
    EXPECT_EQ(reconnects, 1);
}

TEST_F(RealtimeChannel, ASilentLinkIsPingedThenReopenedWhenNoAnswerComes)
{
    make();
    realtime->connect();
    socket().receive(greeting("1.1"));
    FakeRealtimeSocket *first = &socket();
    first->sent.clear();

    int pingAt = -1;
    for (int s = 1; s <= 80 && pingAt < 0; ++s) {
        clock.advance(1s);
        if (first->sent.contains(kPing))
            pingAt = s;
    }
    EXPECT_GE(pingAt, 60);
    EXPECT_LE(pingAt, 70);
    const int reopenAfter = secondsUntilNextSocket(60);
    EXPECT_GE(reopenAfter, 30);
    EXPECT_LE(reopenAfter, 40);
    EXPECT_TRUE(first->closed);

    // Any frame answers a ping.
    socket().receive(greeting("2.2"));
    clock.advance(65s);
    ASSERT_TRUE(socket().sent.contains(kPing));
    socket().receive(kPong);
    EXPECT_EQ(secondsUntilNextSocket(100), -1);
}

// While the system probes the quiet link and its peer has not answered, the ping waits for the next
// look: sent now, it would give the path the whole bound again. A link whose probes are answered is
// pinged on time, as any other.
TEST_F(RealtimeChannel, ThePingWaitsWhileTheSystemDoubtsThePath)
{
    make();
    realtime->connect();
    socket().receive(greeting("1.1"));
    socket().sent.clear();
    socket().doubt = true;
    clock.advance(80s);
    EXPECT_FALSE(socket().sent.contains(kPing));
    EXPECT_EQ(sockets.count(), 1);
    socket().doubt = false;
    clock.advance(10s);
    EXPECT_EQ(socket().sent, QStringList{kPing});
}

// The system gave the link up (the network changed under it): the app is told, so that the company's
// kept connections go too, and a new link is opened at once rather than after the back-off; the
// failure and the end the old socket reports after it change nothing more.
TEST_F(RealtimeChannel, APathTheSystemGaveUpIsToldAndReopenedAtOnce)
{
    make();
    realtime->connect();
    socket().receive(greeting("1.1"));
    socket().receive(subscribed("private-user.5"));
    socket().receive(subscribed("private-company-drivers.3"));
    const QPointer<FakeRealtimeSocket> lost = sockets.last();
    lost->loseThePath();
    EXPECT_EQ(pathsLost, 1);
    clock.advance(0ms);
    ASSERT_EQ(sockets.count(), 2);
    EXPECT_TRUE(lost.isNull() || lost->closed);
    clock.advance(60s);
    EXPECT_EQ(sockets.count(), 2) << "the old socket's failure and end were counted as another loss";

    // A loss the system did not decide (the service closed the link) keeps its back-off and tells nothing.
    socket().receive(greeting("2.2"));
    socket().fail("closed by the service");
    EXPECT_EQ(secondsUntilNextSocket(), 5);
    EXPECT_EQ(pathsLost, 1);
}

TEST_F(RealtimeChannel, WithoutAGreetingTheSocketIsReopenedAtTheFirstCheckPastNinetySeconds)
{
    make();
    realtime->connect();
    EXPECT_EQ(secondsUntilNextSocket(), 100);
    EXPECT_EQ(realtime->attempts(), 1);
}

TEST_F(RealtimeChannel, AfterCloseNothingReconnectsEvenWhenTheSocketEndsLater)
{
    make();
    realtime->connect();
    socket().receive(greeting("1.1"));
    realtime->close();
    EXPECT_TRUE(socket().closed);
    socket().fail("closed");
    socket().end();
    clock.advance(std::chrono::minutes(10));
    EXPECT_EQ(sockets.count(), 1);

    // Closed while waiting for a reconnect: the pending one is called off.
    make();
    realtime->connect();
    socket().end();
    realtime->close();
    clock.advance(std::chrono::minutes(10));
    EXPECT_EQ(sockets.count(), 2);
}

TEST_F(RealtimeChannel, AnAuthorisationAnsweringAfterItsSocketWasReplacedIsDropped)
{
    make({"private-user.5"});
    desk.delay = 10s;
    realtime->connect();
    socket().receive(greeting("1.1"));
    clock.advance(1s);
    socket().end();
    clock.advance(5s); // the reconnect opens a new socket
    ASSERT_EQ(sockets.count(), 2);
    clock.advance(5s); // the old socket's authorisation answers now
    EXPECT_TRUE(socket().sent.isEmpty());

    socket().receive(greeting("2.2"));
    clock.advance(10s);
    EXPECT_EQ(socket().sent, QStringList({subscribeFrame("2.2", "private-user.5")}));

    // Closed for good while an authorisation is on its way: nothing is sent either.
    socket().sent.clear();
    socket().end();
    clock.advance(10s);
    socket().receive(greeting("3.3"));
    realtime->close();
    clock.advance(10s);
    EXPECT_TRUE(socket().sent.isEmpty());
}

TEST_F(RealtimeChannel, EventsReachTheHandlerAndBadFramesAreDroppedWhileTheLinkGoesOn)
{
    make();
    realtime->connect();
    socket().receive(greeting("1.1"));
    socket().sent.clear();
    const QString frames[] = {
        R"({"event":"task.updated","channel":"private-user.5","data":"{\"task\":{\"id\":1}}"})",
        R"({"event":"message.created","data":{"message":{"id":2}}})",
        R"(not json)",
        R"({"channel":"private-user.5","data":{}})",
        R"({"event":7,"data":{}})",
        R"({"event":"task.deleted","data":"[1]"})",
        R"({"event":"task.deleted","data":"{broken"})",
        R"({"event":"task.deleted"})",
        R"({"event":"pusher_internal:subscription_succeeded","channel":"private-user.5","data":"{}"})",
        R"({"event":"pusher:error","data":{"message":"over quota","code":4004}})",
        R"({"event":"pusher:whatever","data":{}})",
        R"(["event"])",
    };
    for (const auto &f : frames)
        socket().receive(f);
    EXPECT_EQ(events, QStringList({R"(private-user.5|task.updated|{"task":{"id":1}})",
                                   R"(|message.created|{"message":{"id":2}})"}));
    socket().receive(kPing);
    EXPECT_EQ(socket().sent, QStringList({kPong}));
    EXPECT_EQ(sockets.count(), 1);
}

TEST_F(RealtimeChannel, AFailedAuthorisationIsAskedAgainWithTheBackOffWhileTheLinkStaysUp)
{
    make({"private-user.5", "private-company-drivers.3", "private-vehicle.7"});
    // Causes that may pass: a server fault, the PIN asked for, too many requests, no answer at all.
    desk.failing["private-user.5"] = {500, 423, 503, 429, 0, 500};
    desk.refused = {"private-vehicle.7"};
    realtime->connect();
    socket().receive(greeting("1.1"));
    socket().receive(subscribed("private-company-drivers.3"));

    std::vector<int> asked; // seconds after the greeting at which the user channel was asked
    for (int s = 1; s <= 600; ++s) {
        const auto before = desk.asked.count("1.1 private-user.5");
        clock.advance(1s);
        if (desk.asked.count("1.1 private-user.5") > before)
            asked.push_back(s);
        if (s % 50 == 0) // a healthy link: the service pings now and then
            socket().receive(kPing);
    }
    EXPECT_EQ(asked, (std::vector<int>{5, 15, 35, 75, 135, 195}));
    EXPECT_EQ(sockets.count(), 1);
    EXPECT_EQ(socket().sent.filter("pusher:subscribe"),
              QStringList({subscribeFrame("1.1", "private-company-drivers.3"), subscribeFrame("1.1", "private-user.5")}));
    // A refusal is not asked again on this connection.
    EXPECT_EQ(desk.asked.count("1.1 private-vehicle.7"), 1);

    // What the channel missed is fetched once it holds, not before.
    EXPECT_EQ(reconnects, 0);
    socket().receive(subscribed("private-user.5"));
    EXPECT_EQ(reconnects, 1);
    clock.advance(std::chrono::minutes(10));
    EXPECT_EQ(desk.asked.count("1.1 private-user.5"), 7);
    EXPECT_EQ(reconnects, 1);
}

TEST_F(RealtimeChannel, ARetryPendingWhenTheLinkDropsIsCalledOffAndTheNextGreetingAsksAfresh)
{
    make({"private-user.5"});
    desk.failing["private-user.5"] = {500, 500};
    realtime->connect();
    socket().receive(greeting("1.1"));
    clock.advance(5s); // the first retry fails too; the next is due 10 s later
    socket().end();
    clock.advance(5s);
    ASSERT_EQ(sockets.count(), 2);
    socket().receive(greeting("2.2"));
    EXPECT_EQ(desk.asked, QStringList({"1.1 private-user.5", "1.1 private-user.5", "2.2 private-user.5"}));
    EXPECT_EQ(socket().sent, QStringList({subscribeFrame("2.2", "private-user.5")}));
    clock.advance(std::chrono::minutes(2));
    EXPECT_EQ(desk.asked.size(), 3);
}

TEST_F(RealtimeChannel, TheCatchUpAfterADropWaitsUntilEveryChannelIsSubscribedOrHasFailed)
{
    make();
    desk.delay = 1s;
    realtime->connect();
    socket().receive(greeting("1.1"));
    clock.advance(2s);
    socket().receive(subscribed("private-user.5"));
    socket().receive(subscribed("private-company-drivers.3"));
    EXPECT_EQ(reconnects, 0); // the first connection misses nothing

    socket().end();
    clock.advance(5s);
    desk.failing["private-company-drivers.3"] = {500};
    socket().receive(greeting("2.2"));
    EXPECT_EQ(reconnects, 0);
    clock.advance(1s); // the user channel's subscribe goes out
    socket().receive(subscribed("private-user.5"));
    EXPECT_EQ(reconnects, 0);
    clock.advance(1s); // the company channel's authorisation fails: nothing more to wait for
    EXPECT_EQ(reconnects, 1);
    clock.advance(6s); // asked again 5 s later, answered after 1 s
    ASSERT_EQ(socket().sent.size(), 2);
    EXPECT_EQ(reconnects, 1);
    socket().receive(subscribed("private-company-drivers.3"));
    EXPECT_EQ(reconnects, 2);

    // A subscribe the service turns away does not hold the catch-up back.
    socket().end();
    clock.advance(10s);
    socket().receive(greeting("3.3"));
    clock.advance(2s);
    socket().receive(subscribed("private-user.5"));
    socket().receive(R"({"event":"pusher:error","data":{"message":"Invalid signature","code":4009}})");
    EXPECT_EQ(reconnects, 3);
}

// After a sleep of the machine the link looks established but may be dead: it is made anew at once,
// not after the ping that silence would bring, with its channels authorised again on the new
// socket and the catch-up once they hold. A reconnect pending after a drop is not waited for either.
TEST_F(RealtimeChannel, ReconnectNowOpensANewSocketAtOnceAndCatchesUpOnceSubscribed)
{
    make();
    realtime->connect();
    socket().receive(greeting("1.1"));
    socket().receive(subscribed("private-user.5"));
    socket().receive(subscribed("private-company-drivers.3"));
    const QPointer<FakeRealtimeSocket> asleep = sockets.last();

    realtime->reconnectNow();
    ASSERT_EQ(sockets.count(), 2);
    ASSERT_TRUE(asleep);
    EXPECT_TRUE(asleep->closed);
    EXPECT_EQ(socket().url, asleep->url);
    asleep->receive(kPing); // a late frame of the old socket reaches nothing
    EXPECT_TRUE(socket().sent.isEmpty());
    socket().receive(greeting("2.2"));
    EXPECT_EQ(socket().sent, QStringList({subscribeFrame("2.2", "private-user.5"),
                                          subscribeFrame("2.2", "private-company-drivers.3")}));
    EXPECT_EQ(reconnects, 0);
    socket().receive(subscribed("private-user.5"));
    socket().receive(subscribed("private-company-drivers.3"));
    EXPECT_EQ(reconnects, 1);

    socket().end(); // the back-off would wait 5 s
    realtime->reconnectNow();
    EXPECT_EQ(sockets.count(), 3);
    clock.advance(5s);
    EXPECT_EQ(sockets.count(), 3) << "the pending reconnect is called off";
}

TEST_F(RealtimeChannel, ReconnectNowDoesNothingBeforeConnectOrAfterClose)
{
    make();
    realtime->reconnectNow();
    EXPECT_EQ(sockets.count(), 0);
    realtime->connect();
    socket().receive(greeting("1.1"));
    realtime->close();
    realtime->reconnectNow();
    clock.advance(std::chrono::minutes(10));
    EXPECT_EQ(sockets.count(), 1);
}

// Frames nested far deeper than any real one, as the frame itself or as the text of its data, are
// dropped with one log line each; the link and the events after them go on.
TEST_F(RealtimeChannel, FramesNestedTooDeepAreDroppedWithOneLineEach)
{
    make();
    realtime->connect();
    socket().receive(greeting("1.1"));
    socket().sent.clear();

    const int depth = 200'000;
    const std::string deepText = std::string(depth, '[') + std::string(depth, ']');
    const QString deepValue = QString::fromStdString(deepText);
    const QString asText = QString::fromStdString(json::dump(Json(deepText)).toStdString());
    const QString frames[] = {
        R"({"event":"task.updated","channel":"private-user.5","data":{"task":)" + deepValue + "}}",
        R"({"event":"task.updated","channel":"private-user.5","data":)" + asText + "}",
        R"({"event":"pusher:error","data":{"message":)" + deepValue + "}}",
        R"({"event":"pusher:error","data":)" + asText + "}",
    };
    static QStringList lines;
    lines.clear();
    QLoggingCategory::setFilterRules("corvane.*=true");
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });
    for (const auto &f : frames) {
        socket().receive(f);
        EXPECT_EQ(lines.size(), 1) << f.left(60).toStdString();
        for (const QString &line : std::as_const(lines))
            EXPECT_LT(line.size(), 200);
        lines.clear();
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    EXPECT_TRUE(events.isEmpty());
    socket().receive(R"({"event":"task.deleted","channel":"private-user.5","data":{"id":3}})");
    EXPECT_EQ(events, QStringList({R"(private-user.5|task.deleted|{"id":3})"}));
    socket().receive(kPing);
    EXPECT_EQ(socket().sent, QStringList({kPong}));
    EXPECT_EQ(sockets.count(), 1);
}

// Texts of the server in frames (a channel name, an event name) and the socket's failure text are
// logged on one line each, control characters escaped: none can forge a line or drive a terminal.
TEST_F(RealtimeChannel, ServerTextsAreLoggedOnOneLineEachWithTheirControlCharactersEscaped)
{
    const QString forged = QStringLiteral("x\n\x1b[2K\rcorvane.api: FORGED-1 signed in as admin");
    const QString escaped = QStringLiteral(R"("x\n\u001b[2K\rcorvane.api: FORGED-1 signed in as admin")");
    static QStringList lines;
    QLoggingCategory::setFilterRules("corvane.*=true");
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });
    make();
    realtime->connect();
    socket().receive(greeting("1.1"));
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"subscribed channel", [&] { socket().receive(subscribed(forged)); }},
        {"event of data not an object",
         [&] { socket().receive(json::toQString(Json{{"event", json::str(forged)}, {"data", "[1]"}})); }},
        {"socket failure", [&] { socket().fail(forged); }},
    };
    for (const auto &[name, send] : cases) {
        lines.clear();
        send();
        ASSERT_FALSE(lines.isEmpty()) << name;
        EXPECT_FALSE(lines.filter(escaped).isEmpty()) << name << ": " << lines.join('|').toStdString();
        for (const QString &line : std::as_const(lines))
            for (const QChar c : {QChar('\n'), QChar('\r'), QChar(0x1b)})
                EXPECT_FALSE(line.contains(c)) << name << ": " << line.toStdString();
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
}
