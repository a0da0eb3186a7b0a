// The app behind a cab modem whose uplink queue holds seconds of data, beside Qt's client, which sets
// no socket option of its own and so has the system's defaults; part of net_bench, in its network
// namespace, on a router of its own (fakes/routed_network.h: the queue sits on the router, 128 kbit/s
// towards the server, 1 Mbit/s back).
//   BM_SlowUplink/queue:<s>/http:<v>
//                     nginx (HTTP/2 port for v 2, HTTP/1.1-only for v 1) in front of a server of the
//                     bench's own, and its realtime service. Each client has two kept connections and a
//                     realtime link quiet for 5 s; then it uploads 400 KiB (bound 120 s) and reads every
//                     5 s (bound 30 s) while the upload goes, the uplink's queue holding <s> seconds.
//                     Per client: the upload's seconds (-1: failed), the reads answered and those asked
//                     of the server once, whether the link was kept (never lost, never made anew) and
//                     its ping answered, and for the app the connections it took for lost.
//   BM_CrossTraffic/queue:<s>
//                     another device's upload keeps the uplink's queue full while each client reads
//                     every 5 s for a minute: the same counts.
// A few minutes; leave them out with --benchmark_filter=-'Uplink|Cross'.
#include "api/realtime.h"
#include "api/realtime_socket.h"
#include "core/clock.h"
#include "fake_realtime_service.h"
#include "fake_server.h"
#include "net/transport.h"
#include "net_bench.h"
#include "nginx_server.h"
#include "routed_network.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include <QCoroTask>

#include <cstdio>
#include <memory>
#include <optional>

using namespace corvane;
using namespace std::chrono_literals;
using fakes::FakeServer;
using bench::pause;
using fakes::RoutedNetwork;

namespace {

constexpr int kUplinkKbit = 128;
constexpr int kDownlinkKbit = 1000;
constexpr qint64 kUploadBytes = 400 * 1024;
constexpr std::chrono::milliseconds kUploadBound{120'000};
constexpr std::chrono::milliseconds kReadBound{30'000};

// One call of either client: its seconds once answered with a 2xx, -1 when it failed.
struct Outcome {
    bool done = false;
    double seconds = -1;
    QString path;
};

// What one client did in one run.
struct Tally {
    double uploadSeconds = -1;
    int reads = 0, answered = 0, askedOnce = 0;
    bool linkKept = true, pingAnswered = false;
    int givenUp = 0;
};

// The servers in the router's server namespace: nginx in front of the company's server, which also
// carries the realtime service.
struct Company {
    std::optional<RoutedNetwork> net;
    std::optional<FakeServer> server;
    std::optional<fakes::FakeRealtimeService> service;
    std::optional<fakes::NginxServer> nginx;
    QString error;

    bool start()
    {
        net.emplace();
        if (!net->isUp())
            return fail(net->why());
        server.emplace(Clock::instance());
        // "/busy/<anything>/<ms>" answers after that many milliseconds.
        server->on("*", QStringLiteral("/busy/*"), [](const fakes::RecordedRequest &r) {
            return fakes::Reply::json(Json{{"bytes", r.body.size()}}).after(Millis(r.path.section(u'/', -1).toInt()));
        });
        if (!net->inServer([&] { return server->listenOn(RoutedNetwork::serverAddress()); }))
            return fail(QStringLiteral("the server did not listen"));
        service.emplace(*server);
        // Links ping after 10 s of quiet.
        service->setGreeting({true, Json(10), true});
        nginx.emplace();
        nginx->listenOn(RoutedNetwork::serverAddress());
        nginx->proxyTo(RoutedNetwork::serverAddress(), server->port());
        if (!net->inServer([&] { return nginx->start(); }))
            return fail(nginx->errorString());
        nginx->trustInThisProcess();
        return true;
    }

    bool fail(const QString &why)
    {
        error = why;
        return false;
    }

    QUrl at(bool http2, const QString &path) const
    {
        QUrl url = http2 ? nginx->url() : nginx->http1Url();
        url.setPath(path);
        return url;
    }

    // Whether the service answered a ping on connection `link` after its frame number `frame`.
    bool pongSince(int link, std::size_t frame) const
    {
        const auto &frames = service->frames();
        for (std::size_t i = frame; i < frames.size(); ++i) {
            if (frames[i].connection == link && !frames[i].fromClient
                && json::optString(frames[i].json, "event") == QStringLiteral("pusher:pong"))
                return true;
        }
        return false;
    }

    ~Company()
    {
        nginx.reset();
        service.reset();
        server.reset();
        net.reset();
    }
};

// A client as the bench drives it: calls with a body or without, and a realtime link.
class Client {
public:
    virtual ~Client() = default;
    virtual const char *name() const = 0;
    virtual std::shared_ptr<Outcome> call(QByteArray method, QUrl url, QByteArray body, std::chrono::milliseconds bound) = 0;
    // Opens the link and waits until it is up.
    virtual bool openLink(const QString &url) = 0;
    // The service's number of the link's connection.
    int link() const { return m_link; }
    // Sends the link's ping now (the app's link sends its own after 10 s of quiet).
    virtual void ping() = 0;
    virtual bool linkKept() const = 0;
    virtual int givenUp() const = 0;

protected:
    int m_link = -1;
};

class AppClient final : public Client {
public:
    explicit AppClient(Company &company) : m_company(company)
    {
        net::HttpTransport::setInstance(&m_transport);
        m_transport.trustAlso(company.nginx->certificatePath());
        QObject::connect(&m_transport, &net::HttpTransport::connectionsLost, &m_transport, [this] { ++m_lost; });
    }
    ~AppClient() override
    {
        m_realtime.reset();
        net::HttpTransport::setInstance(nullptr);
    }
    const char *name() const override { return "app"; }

    std::shared_ptr<Outcome> call(QByteArray method, QUrl url, QByteArray body, std::chrono::milliseconds bound) override
    {
        auto out = std::make_shared<Outcome>();
        out->path = url.path();
        auto run = [](net::HttpTransport *transport, std::shared_ptr<Outcome> out, net::HttpRequest request,
                      net::Limits limits) -> QCoro::Task<void> {
            QElapsedTimer since;
            since.start();
            try {
                const auto answer = co_await transport->fetch(Clock::instance(), std::move(request), limits, {}, QString());
                if (answer.status / 100 == 2)
                    out->seconds = double(since.elapsed()) / 1000;
            } catch (const net::HttpError &) {
            }
            out->done = true;
        };
        net::Limits limits;
        limits.timeout = bound;
        run(&m_transport, out, net::HttpRequest{method, url, {}, std::move(body), {}}, limits);
        return out;
    }

    bool openLink(const QString &url) override
    {
        fakes::FakeRealtimeService &service = *m_company.service;
        m_realtime = std::make_unique<Realtime>(
            QStringList{"private-user.5"}, [](const QString &, const QString &, const Json &) {}, [] {}, url,
            Realtime::Ports{Clock::instance(), QtRealtimeSocket::factory(),
                            [&service](QString socketId, QString channel) -> QCoro::Task<Json> {
                                co_return service.authorisation(socketId, channel);
                            },
                            [this] { ++m_pathsLost; }});
        m_linksBefore = service.connections().size();
        m_link = int(m_linksBefore);
        m_realtime->connect();
        return FakeServer::waitUntil([&] {
            return service.connections().size() > m_linksBefore && service.connections().back().subscribed.size() == 1;
        }, 30s);
    }
    void ping() override {}
    bool linkKept() const override
    {
        return m_pathsLost == 0 && m_realtime && m_realtime->isEstablished()
               && m_company.service->connections().size() == m_linksBefore + 1;
    }
    int givenUp() const override { return m_lost + m_pathsLost; }

private:
    Company &m_company;
    net::HttpTransport m_transport;
    std::unique_ptr<Realtime> m_realtime;
    std::size_t m_linksBefore = 0;
    int m_lost = 0, m_pathsLost = 0;
};

// Qt's own HTTP client and WebSocket, which set no socket option: the system's defaults.
class QtClient final : public Client {
public:
    explicit QtClient(Company &company) : m_company(company) {}
    const char *name() const override { return "Qt"; }

    std::shared_ptr<Outcome> call(QByteArray method, QUrl url, QByteArray body, std::chrono::milliseconds bound) override
    {
        auto out = std::make_shared<Outcome>();
        out->path = url.path();
        QNetworkRequest request(url);
        request.setTransferTimeout(int(bound.count()));
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply *reply = m_client.sendCustomRequest(request, method, body);
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, out, since] {
            reply->deleteLater();
            if (reply->error() == QNetworkReply::NoError
                && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2)
                out->seconds = double(since->elapsed()) / 1000;
            out->done = true;
        });
        return out;
    }

    bool openLink(const QString &url) override
    {
        QObject::connect(&m_socket, &QWebSocket::disconnected, &m_socket, [this] { m_linkLost = true; });
        m_link = int(m_company.service->connections().size());
        m_socket.open(QUrl(url + Realtime::protocolQuery()));
        return FakeServer::waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 30s);
    }
    void ping() override { m_socket.sendTextMessage(QStringLiteral(R"({"event":"pusher:ping","data":{}})")); }
    bool linkKept() const override { return !m_linkLost && m_socket.state() == QAbstractSocket::ConnectedState; }
    int givenUp() const override { return 0; }

private:
    Company &m_company;
    QNetworkAccessManager m_client;
    QWebSocket m_socket;
    bool m_linkLost = false;
};

// Reads every 5 s while `busy` says so: each counted once it has ended, with the times the server was
// asked for it.
void readEvery5s(Company &company, Client &client, bool http2, const QString &tag, const std::function<bool()> &busy,
                 Tally &tally)
{
    std::vector<std::shared_ptr<Outcome>> reads;
    QElapsedTimer since;
    since.start();
    while (busy() && since.elapsed() < 150'000) {
        const QString path = QStringLiteral("/busy/%1-%2-%3/0").arg(QLatin1String(client.name()), tag).arg(reads.size());
        reads.push_back(client.call("GET", company.at(http2, QStringLiteral("/up") + path), {}, kReadBound));
        FakeServer::waitUntil([&] { return !busy(); }, 5s);
    }
    FakeServer::waitUntil([&] { return std::all_of(reads.begin(), reads.end(), [](const auto &r) { return r->done; }); },
                          kReadBound + 10s);
    for (const auto &read : reads) {
        ++tally.reads;
        tally.answered += read->seconds >= 0 ? 1 : 0;
        tally.askedOnce += company.server->count("GET", read->path.mid(3)) == 1 ? 1 : 0;
    }
}

// Two kept connections of `client`, from two calls at once.
bool keepTwo(Company &company, Client &client, bool http2)
{
    auto a = client.call("GET", company.at(http2, QStringLiteral("/up/busy/warm-a/300")), {}, kReadBound);
    auto b = client.call("GET", company.at(http2, QStringLiteral("/up/busy/warm-b/300")), {}, kReadBound);
    return FakeServer::waitUntil([&] { return a->done && b->done; }, 30s) && a->seconds >= 0 && b->seconds >= 0;
}

void report(benchmark::State &state, const char *what, const Client &client, const Tally &t, bool uploaded)
{
    const std::string n = client.name() == std::string("app") ? "app_" : "qt_";
    if (uploaded)
        state.counters[n + "upload_s"] = t.uploadSeconds;
    state.counters[n + "answered"] = t.answered;
    state.counters[n + "asked_once"] = t.askedOnce;
    state.counters[n + "reads"] = t.reads;
    state.counters[n + "link_kept"] = t.linkKept ? 1 : 0;
    state.counters[n + "ping_answered"] = t.pingAnswered ? 1 : 0;
    if (n == "app_")
        state.counters["app_given_up"] = t.givenUp;
    const QByteArray upload = !uploaded ? QByteArray()
                              : t.uploadSeconds >= 0 ? "upload " + QByteArray::number(t.uploadSeconds, 'f', 1) + " s, "
                                                     : QByteArray("upload failed, ");
    std::fprintf(stderr, "%s, %s: %sreads %d of %d answered (%d asked once), link %s, ping %s, given up %d\n", what,
                 client.name(), upload.constData(), t.answered, t.reads, t.askedOnce, t.linkKept ? "kept" : "lost",
                 t.pingAnswered ? "answered" : "unanswered", t.givenUp);
}

// On one router, the app and then Qt's client: each with its realtime link open and two kept
// connections, the router shaped with a queue of `queue`; then `exercise`, which sends the link's ping
// into the queue (the app's link sends its own); then the queue cleared and the ping's answer looked for. False (the benchmark skipped) when a client could not
// reach the server.
bool eachClient(benchmark::State &state, const QByteArray &what, bool http2, std::chrono::seconds queue, bool uploads,
                const std::function<void(Company &, Client &, Tally &)> &exercise)
{
    Company company;
    if (!company.start()) {
        state.SkipWithError(("no router: " + company.error).toUtf8().constData());
        return false;
    }
    AppClient app(company);
    QtClient qt(company);
    for (Client *client : {static_cast<Client *>(&app), static_cast<Client *>(&qt)}) {
        Tally tally;
        if (!client->openLink(company.service->url()) || !keepTwo(company, *client, http2)) {
            state.SkipWithError("the client could not reach the server");
            return false;
        }
        company.net->shapeUplink(kUplinkKbit, queue);
        company.net->shapeDownlink(kDownlinkKbit, 2s);
        const std::size_t frame = company.service->frames().size();
        exercise(company, *client, tally);
        company.net->clearShaping();
        tally.pingAnswered = FakeServer::waitUntil([&] { return company.pongSince(client->link(), frame); }, 30s);
        tally.linkKept = client->linkKept();
        tally.givenUp = client->givenUp();
        report(state, what.constData(), *client, tally, uploads);
        if (client == &app)
            state.SetIterationTime(uploads ? std::max(0.0, tally.uploadSeconds) : 60.0);
    }
    return true;
}

void BM_SlowUplink(benchmark::State &state)
{
    if (!bench::needsNamespace(state))
        return;
    const auto queue = std::chrono::seconds(state.range(0));
    const bool http2 = state.range(1) == 2;
    const QByteArray what = QByteArray::number(qint64(queue.count())) + " s of queue, " + (http2 ? "HTTP/2" : "HTTP/1.1");
    for (auto _ : state) {
        // The link quiet a while first: its probe goes out into the queue.
        const bool ran = eachClient(state, what, http2, queue, true, [http2](Company &company, Client &client, Tally &tally) {
            pause(5s);
            client.ping();
            const QString path = QStringLiteral("/up/busy/upload-%1/0").arg(QLatin1String(client.name()));
            auto upload = client.call("POST", company.at(http2, path), QByteArray(kUploadBytes, 'p'), kUploadBound);
            readEvery5s(company, client, http2, QStringLiteral("read"), [&] { return !upload->done; }, tally);
            FakeServer::waitUntil([&] { return upload->done; }, kUploadBound + 10s);
            tally.uploadSeconds = upload->seconds;
        });
        if (!ran)
            return;
    }
}

void BM_CrossTraffic(benchmark::State &state)
{
    if (!bench::needsNamespace(state))
        return;
    const auto queue = std::chrono::seconds(state.range(0));
    const QByteArray what = "another device, " + QByteArray::number(qint64(queue.count())) + " s of queue";
    for (auto _ : state) {
        const bool ran = eachClient(state, what, false, queue, false, [queue](Company &company, Client &client, Tally &tally) {
            company.net->startCrossTraffic();
            company.net->waitUntilQueued(RoutedNetwork::Way::Uplink, queue * 2 / 3, 30s);
            client.ping();
            QElapsedTimer since;
            since.start();
            readEvery5s(company, client, false, QStringLiteral("beside"), [&] { return since.elapsed() < 60'000; }, tally);
            company.net->stopCrossTraffic();
        });
        if (!ran)
            return;
    }
}

} // namespace

BENCHMARK(BM_SlowUplink)
    ->ArgNames({"queue", "http"})
    ->ArgsProduct({{12, 20}, {2, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_CrossTraffic)->ArgName("queue")->Arg(8)->Arg(12)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
