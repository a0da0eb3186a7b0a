// The company's calls and realtime link behind a cab modem whose uplink queue holds seconds of data
// (fakes/routed_network.h): a slow path is not a lost one. The app's own upload fills the queue while
// it reads every 5 s and its realtime link waits quiet, or another device's upload fills it: every call
// is answered once, the link is kept and nothing is given up or dropped, as a client that leaves the
// system's defaults alone has it.
#include "api/realtime.h"
#include "api/realtime_socket.h"
#include "fake_realtime_service.h"
#include "fake_server.h"
#include "net/transport.h"
#include "nginx_server.h"
#include "routed_network.h"
#include "transport_call.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <optional>

using namespace corvane;
using namespace std::chrono_literals;
using fakes::FakeServer;
using fakes::RoutedNetwork;
using Protocol = fakes::NginxServer::Protocol;

namespace {

constexpr int kUplinkKbit = 128;
constexpr int kDownlinkKbit = 1000;

// The cab behind the router, the company behind nginx in the server's namespace, its realtime service,
// and the app's transport and realtime link in the cab.
class SlowUplink : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = RoutedNetwork::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        net.emplace();
        ASSERT_TRUE(net->isUp()) << net->why().toStdString();
        company.emplace(Clock::instance());
        // "/busy/<anything>/<ms>" answers after that many milliseconds.
        company->on("*", QStringLiteral("/busy/*"), [](const fakes::RecordedRequest &r) {
            return fakes::Reply::json(Json{{"bytes", r.body.size()}}).after(Millis(r.path.section(u'/', -1).toInt()));
        });
        ASSERT_TRUE(net->inServer([&] { return company->listenOn(RoutedNetwork::serverAddress()); }));
        service.emplace(*company);
        // The link pings the service after 10 s of quiet.
        service->setGreeting({true, Json(10), true});
        nginx.emplace();
        nginx->listenOn(RoutedNetwork::serverAddress());
        nginx->proxyTo(RoutedNetwork::serverAddress(), company->port());
        ASSERT_TRUE(net->inServer([&] { return nginx->start(); })) << nginx->errorString().toStdString();
        transport.emplace();
        net::HttpTransport::setInstance(&*transport);
        transport->trustAlso(nginx->certificatePath());
        realtime = std::make_unique<Realtime>(
            QStringList{"private-user.5"}, [](const QString &, const QString &, const Json &) {}, [] {}, service->url(),
            Realtime::Ports{Clock::instance(), QtRealtimeSocket::factory(),
                            [this](QString socketId, QString channel) -> QCoro::Task<Json> {
                                co_return service->authorisation(socketId, channel);
                            },
                            [this] { ++pathsLost; }});
        realtime->connect();
        ASSERT_TRUE(FakeServer::waitUntil([&] {
            return !service->connections().empty() && service->connections()[0].subscribed.size() == 1;
        }, 30s));
    }
    void TearDown() override
    {
        realtime.reset();
        net::HttpTransport::setInstance(nullptr);
        transport.reset();
        nginx.reset();
        service.reset();
        company.reset();
        net.reset();
    }

    QUrl at(Protocol protocol, const QString &path) const
    {
        QUrl url = protocol == Protocol::Http2 ? nginx->url() : nginx->http1Url();
        url.setPath(path);
        return url;
    }

    std::shared_ptr<test::TransportCall> send(QByteArray method, const QUrl &url, QByteArray body, Millis timeout)
    {
        return test::sendThrough(*transport, std::move(method), url, std::move(body), timeout);
    }

    // Two kept connections to nginx, from two calls at once.
    bool keepTwo(Protocol protocol)
    {
        auto a = send("GET", at(protocol, QStringLiteral("/up/busy/warm-a/300")), {}, 30s);
        auto b = send("GET", at(protocol, QStringLiteral("/up/busy/warm-b/300")), {}, 30s);
        return FakeServer::waitUntil([&] { return a->done && b->done; }, 30s) && a->answer && b->answer;
    }

    // Reads sent every 5 s while `busy` holds; each must be answered once.
    struct Reads {
        std::vector<std::shared_ptr<test::TransportCall>> calls;
        QStringList paths;
    };
    Reads readEvery5s(Protocol protocol, const QString &tag, const std::function<bool()> &busy, std::chrono::seconds limit)
    {
        Reads reads;
        QElapsedTimer since;
        since.start();
        while (busy() && since.elapsed() < std::chrono::milliseconds(limit).count()) {
            const QString path = QStringLiteral("/busy/%1-%2/0").arg(tag).arg(reads.calls.size());
            reads.paths << path;
            reads.calls.push_back(send("GET", at(protocol, QStringLiteral("/up") + path), {}, 30s));
            FakeServer::waitUntil([&] { return !busy(); }, 5s);
        }
        return reads;
    }

    void expectEachAnsweredOnce(const Reads &reads)
    {
        ASSERT_TRUE(FakeServer::waitUntil([&] {
            return std::all_of(reads.calls.begin(), reads.calls.end(), [](const auto &c) { return c->done; });
        }, 60s));
        for (std::size_t i = 0; i < reads.calls.size(); ++i) {
            SCOPED_TRACE(reads.paths[qsizetype(i)].toStdString());
            const auto &call = reads.calls[i];
            ASSERT_TRUE(call->answer) << call->error->message().toStdString() << " after " << call->ms << " ms";
            EXPECT_EQ(call->answer->status, 200);
            EXPECT_EQ(company->count("GET", reads.paths[qsizetype(i)]), 1);
        }
    }

    void expectNothingGivenUp(const QSignalSpy &lost)
    {
        EXPECT_EQ(lost.count(), 0) << "a connection was given up";
        EXPECT_EQ(pathsLost, 0) << "the realtime link was taken for lost";
        EXPECT_EQ(service->connections().size(), 1u) << "the realtime link was made anew";
        EXPECT_TRUE(realtime->isEstablished());
    }

    // Made first, ended last: the servers' sockets go before their namespace.
    std::optional<RoutedNetwork> net;
    std::optional<FakeServer> company;
    std::optional<fakes::FakeRealtimeService> service;
    std::optional<fakes::NginxServer> nginx;
    std::optional<net::HttpTransport> transport;
    std::unique_ptr<Realtime> realtime;
    int pathsLost = 0;
};

struct OwnUpload : SlowUplink, ::testing::WithParamInterface<std::tuple<Protocol, int>> {};

std::string ownUploadName(const ::testing::TestParamInfo<std::tuple<Protocol, int>> &info)
{
    return (std::get<0>(info.param) == Protocol::Http2 ? "Http2_" : "Http1_") + std::to_string(std::get<1>(info.param)) + "s";
}

} // namespace

// The app uploads 400 KiB through an uplink of 128 kbit/s whose queue holds 12 or 20 s of data (26 s on
// the wire, after the link's quiet of 10 s with its first probe due meanwhile): the upload is answered,
// each read sent every 5 s meanwhile is answered once, the link is kept and its ping answered, and no
// connection is given up or dropped.
TEST_P(OwnUpload, NothingIsGivenUpAndEveryCallIsAnsweredOnce)
{
    const auto [protocol, queueSeconds] = GetParam();
    ASSERT_TRUE(keepTwo(protocol));
    QSignalSpy lost(&*transport, &net::HttpTransport::connectionsLost);
    ASSERT_TRUE(net->shapeUplink(kUplinkKbit, std::chrono::seconds(queueSeconds))) << net->why().toStdString();
    ASSERT_TRUE(net->shapeDownlink(kDownlinkKbit, 2s)) << net->why().toStdString();
    // The link quiet a while: its probe goes out into the queue.
    FakeServer::waitUntil([] { return false; }, 5s);

    QElapsedTimer since;
    since.start();
    auto upload = send("POST", at(protocol, QStringLiteral("/up/busy/upload/0")), QByteArray(400 * 1024, 'p'), 120s);
    const Reads reads = readEvery5s(protocol, QStringLiteral("read"), [&] { return !upload->done; }, 120s);
    ASSERT_TRUE(FakeServer::waitUntil([&] { return upload->done; }, 130s));
    ASSERT_TRUE(upload->answer) << upload->error->message().toStdString() << " after " << upload->ms << " ms";
    EXPECT_EQ(upload->answer->status, 200);
    EXPECT_EQ(company->count("POST", QStringLiteral("/busy/upload/0")), 1);
    expectEachAnsweredOnce(reads);
    EXPECT_GE(reads.calls.size(), 5u);

    // The link's ping, held up by the queue or sent once it drained, is answered.
    ASSERT_TRUE(net->clearShaping()) << net->why().toStdString();
    ASSERT_TRUE(FakeServer::waitUntil([&] {
        return !service->framesFromClient(QStringLiteral("pusher:ping")).empty() && !realtime->isClosed()
               && std::any_of(service->frames().begin(), service->frames().end(), [](const auto &f) {
                      return !f.fromClient && json::optString(f.json, "event") == QStringLiteral("pusher:pong");
                  });
    }, 30s)) << "no ping answered";
    expectNothingGivenUp(lost);
}

INSTANTIATE_TEST_SUITE_P(Queue, OwnUpload,
                         ::testing::Values(std::tuple{Protocol::Http1, 12}, std::tuple{Protocol::Http2, 20}),
                         ownUploadName);

// Another device on the cab's link keeps the uplink's queue full while the app reads every 5 s for a
// minute: every read is answered once, and nothing is given up.
TEST_F(SlowUplink, AnotherDevicesUploadGivesNothingUp)
{
    ASSERT_TRUE(keepTwo(Protocol::Http1));
    QSignalSpy lost(&*transport, &net::HttpTransport::connectionsLost);
    ASSERT_TRUE(net->shapeUplink(kUplinkKbit, 12s)) << net->why().toStdString();
    ASSERT_TRUE(net->startCrossTraffic()) << net->why().toStdString();
    ASSERT_TRUE(net->waitUntilQueued(RoutedNetwork::Way::Uplink, 8s, 30s)) << net->why().toStdString();
    QElapsedTimer since;
    since.start();
    const Reads reads = readEvery5s(Protocol::Http1, QStringLiteral("beside"), [&] { return since.elapsed() < 60'000; }, 70s);
    expectEachAnsweredOnce(reads);
    net->stopCrossTraffic();
    EXPECT_GE(reads.calls.size(), 11u);
    expectNothingGivenUp(lost);
}
