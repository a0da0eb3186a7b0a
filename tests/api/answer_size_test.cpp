#include "api_fixture.h"
#include "streaming_server.h"

#include <QAbstractEventDispatcher>
#include <functional>

using namespace corvane;
using namespace corvane::test;
using fakes::StreamingServer;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const QByteArray kJsonHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json";
const QByteArray kTokenBody = R"({"access_token":"a1","refresh_token":"r2","user":{"id":1},"pad":")";

struct Call {
    const char *name;
    std::function<QCoro::Task<int>(ApiClient &)> run;
};

// A token call reads its answer on a connection of its own; every other call through the client's
// network thread.
const Call calls[] = {
    {"token call", [](ApiClient &c) -> QCoro::Task<int> {
         co_await c.driverLogin("a@b.c", "123456");
         co_return 0;
     }},
    {"request", [](ApiClient &c) -> QCoro::Task<int> {
         co_await c.get("/me");
         co_return 0;
     }},
};

struct Endless {
    const char *name;
    StreamingServer::Answer answer;
};

// Answers of 256 MiB and more, in every framing, that the server sends as fast as it is let.
std::vector<Endless> overTheBound()
{
    std::vector<Endless> answers{
        {"declared 4 GiB, nothing sent", {kJsonHead + "\r\nContent-Length: 4294967296", {}, 0, {}, 0, false}}};
    for (const auto &[name, answer] : StreamingServer::inEveryFraming(kJsonHead, kTokenBody, 256 * kMiB))
        answers.push_back({name, answer});
    return answers;
}

// What the system's socket buffers on both ends of a loopback connection take in beyond what the
// client reads, and a little of the client's own read window.
constexpr qint64 kSocketSlack = 32 * kMiB;

} // namespace

class AnswerSize : public ApiFixture {
protected:
    // Points the client at `stream`, with a stored refresh token that the stream's server accepts.
    void useStream(StreamingServer &stream)
    {
        ASSERT_TRUE(stream.listen());
        const QByteArray tokens = R"({"access_token":"a1","refresh_token":"r2"})";
        stream.answerFixed("/v1/auth/refresh", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                                   + QByteArray::number(tokens.size()) + "\r\n\r\n" + tokens);
        test::run(client->setServer(stream.url()));
        secure.values.insert(ApiClient::kRefreshTokenKey, "r1");
    }
};

// Whatever a server declares or sends, the client holds at most the bound of a JSON answer: it ends
// the call as unreadable and closes the connection as soon as the answer shows it is larger. The
// server here could send 256 MiB; it gets to send little more than the bound before the client
// closes (the rest of what it sent sits in the system's socket buffers).
TEST_F(AnswerSize, AnAnswerOverTheBoundEndsTheCallAtOnce)
{
    for (const auto &call : calls) {
        for (const auto &c : overTheBound()) {
            SCOPED_TRACE(std::string(call.name) + ", " + c.name);
            StreamingServer stream(c.answer);
            useStream(stream);
            const auto running = start(call.run(*client));
            ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return running->done; }, std::chrono::seconds(60)));
            const auto e = running->errorAs();
            ASSERT_TRUE(e);
            EXPECT_EQ(e->reason(), ApiFailure::BadAnswer) << e->message().toStdString();
            EXPECT_FALSE(client->accessToken() && call.name == std::string("token call"));
            EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return stream.streamsClosedByClient() == 1; },
                                                     std::chrono::seconds(60)))
                << "the connection stays open";
            // Beyond the bound, only what the system's socket buffers take in before the close.
            EXPECT_LE(stream.bodyBytesSent(), kMaxJsonAnswerBytes + kSocketSlack);
        }
    }
}

// However the thread that reads an answer is scheduled, an answer over the bound costs no more than
// the bound. Here that thread (the network thread of a request, the event loop's of a token call) is
// held right after the request goes out, as a loaded machine holds it, while a server on a thread of
// its own sends as fast as the connection lets it: the server gets to send little more than the
// bound, the client's memory grows by no more, the connection is closed and the call ends as
// unreadable.
TEST_F(AnswerSize, AnAnswerOverTheBoundStaysBoundedWhileTheReadingThreadIsHeld)
{
    const QByteArray tokens = R"({"access_token":"a1","refresh_token":"r2"})";
    const std::vector<std::pair<QByteArray, QByteArray>> refresh{
        {"/v1/auth/refresh", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                 + QByteArray::number(tokens.size()) + "\r\n\r\n" + tokens}};
    const qint64 allowed = kMaxJsonAnswerBytes + kSocketSlack;
    using Hook = std::function<void()>;
    using Hold = fakes::StreamingServerThread::Hold;
    // A token call is read on the event loop thread, which a loaded machine keeps busy; a request on
    // the network thread, which it may not run at all.
    const std::pair<Hold, std::function<void(ApiClient &, Hook)>> holds[] = {
        {Hold::Busy, [](ApiClient &c, Hook hold) { c.setTokenCallSentHook(std::move(hold)); }},
        {Hold::Blocked, [](ApiClient &c, Hook hold) { c.transport().setRequestSentHook(std::move(hold)); }},
    };
    static_assert(std::size(holds) == std::size(calls));
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        for (const auto &c : overTheBound()) {
            SCOPED_TRACE(std::string(calls[i].name) + ", " + c.name);
            fakes::StreamingServerThread stream(c.answer, refresh);
            ASSERT_FALSE(stream.url().isEmpty());
            test::run(client->setServer(stream.url()));
            secure.values.insert(ApiClient::kRefreshTokenKey, "r1");
            client->dropAccessToken();
            // Held on the next turn of its loop: right as the request starts on its way.
            holds[i].second(*client, [&stream, allowed, how = holds[i].first] {
                QMetaObject::invokeMethod(
                    QAbstractEventDispatcher::instance(), [&stream, allowed, how] { stream.holdCaller(allowed + 1, how); },
                    Qt::QueuedConnection);
            });
            const test::PeakMemory memory;
            const auto running = start(calls[i].run(*client));
            ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return running->done; }, std::chrono::seconds(60)));
            const qint64 grown = memory.grownBytes();
            holds[i].second(*client, {});
            const auto e = running->errorAs();
            ASSERT_TRUE(e);
            EXPECT_EQ(e->reason(), ApiFailure::BadAnswer) << e->message().toStdString();
            EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return stream.streamsClosedByClient() == 1; },
                                                     std::chrono::seconds(60)))
                << "the connection stays open";
            EXPECT_LE(stream.bodyBytesSent(), allowed) << "MiB sent: " << stream.bodyBytesSent() / kMiB;
            EXPECT_LE(grown, allowed) << "MiB held: " << grown / kMiB;
        }
    }
}

// Answers under the bound but larger than what the client's network thread reads ahead come whole,
// and the connection they came on carries the next request: bounding how far ahead an answer is
// read costs neither the answer nor the kept-alive connection.
TEST_F(AnswerSize, AnswersUnderTheBoundComeWholeOverOneKeptConnection)
{
    signIn("a1", "r1");
    const QString pad(3 * kMiB, QLatin1Char('x'));
    server.on("GET", "/v1/me", fakes::Reply::json(Json{{"id", 1}, {"pad", json::str(pad)}}));
    server.on("POST", "/v1/echo", [](const fakes::RecordedRequest &r) { return fakes::Reply::json(*r.json()); });
    const int acceptedBefore = server.acceptedConnections();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto me = finish(start(client->get("/me")));
        ASSERT_TRUE(me.value && *me.value) << "the answer did not come";
        EXPECT_TRUE(json::stringOr(**me.value, "pad") == pad);
        const auto echo = finish(start(client->post("/echo", Json{{"pad", json::str(pad)}, {"n", i}})));
        ASSERT_TRUE(echo.value && *echo.value) << "the answer did not come";
        EXPECT_EQ((**echo.value)["n"], i);
        EXPECT_TRUE(json::stringOr(**echo.value, "pad") == pad);
    }
    EXPECT_EQ(server.acceptedConnections() - acceptedBefore, 1);
}

// A kept connection that the server closes before answering a read (it timed the connection out
// as the request went) costs the read nothing: it goes once more on a new connection. A read that
// meets a closed connection twice fails as a lost connection, and nothing goes a third time.
TEST_F(AnswerSize, AReadOnAKeptConnectionClosedBeforeItsAnswerGoesOnceMore)
{
    signIn("a1", "r1");
    server.on("GET", "/v1/me", fakes::Reply::json(Json{{"id", 1}}));
    ASSERT_TRUE(finish(start(client->get("/me"))).value);
    for (const int closes : {1, 2}) {
        SCOPED_TRACE(closes);
        server.clearRequests();
        for (int i = 0; i < closes; ++i)
            server.once("GET", "/v1/me", fakes::Reply::cut(fakes::Reply::Fault::CloseBeforeAnswer));
        const auto me = finish(start(client->get("/me")));
        EXPECT_EQ(server.count("GET", "/v1/me"), 2);
        if (closes == 1) {
            ASSERT_TRUE(me.value && *me.value) << "the read was not sent again";
            EXPECT_EQ((**me.value)["id"], 1);
        } else {
            const auto e = me.errorAs();
            ASSERT_TRUE(e);
            EXPECT_EQ(e->reason(), ApiFailure::NoConnection);
        }
    }
}

// An answer under the bound arrives whole however finely it is cut: here in chunks of one byte,
// large enough to be parsed off the event loop.
TEST_F(AnswerSize, AnAnswerInOneByteChunksArrivesWhole)
{
    for (const auto &call : calls) {
        SCOPED_TRACE(call.name);
        StreamingServer stream({kJsonHead, kTokenBody, 300 * 1024, R"("})", 1, true});
        useStream(stream);
        const auto pending = start(call.run(*client));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return pending->done; }, std::chrono::seconds(60)));
        const auto outcome = *pending;
        EXPECT_FALSE(outcome.error) << outcome.errorAs()->message().toStdString();
        EXPECT_EQ(client->accessToken(), QString("a1"));
    }
}

// An answer nested far deeper than any real one, small enough to be read yet large enough to be
// parsed off the event loop, is unreadable like any answer that is not JSON: the call fails, the
// app goes on and the next call is answered.
TEST_F(AnswerSize, AnAnswerNestedTooDeepIsUnreadable)
{
    signIn("a1", "r1");
    const int depth = 300'000;
    const QByteArray deep = "{\"data\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    ASSERT_GT(deep.size(), 512 * 1024);
    const auto deepReply = fakes::Reply::raw(deep, "application/json");
    server.on("POST", "/v1/auth/driver/login", deepReply);
    server.on("GET", "/v1/me", deepReply);
    for (const auto &call : calls) {
        SCOPED_TRACE(call.name);
        const auto outcome = finish(start(call.run(*client)));
        const auto e = outcome.errorAs();
        ASSERT_TRUE(e) << "the deep answer was taken";
        EXPECT_EQ(e->reason(), ApiFailure::BadAnswer) << e->message().toStdString();
    }
    server.on("GET", "/v1/me", fakes::Reply::json(Json{{"id", 7}}));
    const auto me = finish(start(client->get("/me")));
    ASSERT_TRUE(me.value && *me.value);
    EXPECT_EQ((**me.value)["id"], 7);
}
