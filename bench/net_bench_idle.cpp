// What the app's connections cost while the driver does nothing, and whether a poor link is taken for
// a lost one; part of net_bench, in its network namespace.
//   BM_IdleHour       the demo: two demo company servers, each with the demo app signed in to it (offscreen,
//                     a profile of its own), the one as built, the other with its sockets' keepalive probes
//                     turned off (bench/no_probes.cpp loaded before the app, everything else the same). After a
//                     minute's warm-up, every packet between each app and its server is counted for
//                     NET_BENCH_IDLE_MINUTES (10): bytes and packets an hour, their ratios (app over no
//                     probes), the connections open at the end. Beside them a kept connection to nginx after
//                     one call, through the app's transport and through Qt's client: its packets an hour.
//   BM_LossyLink      5 % of the packets lost each way at random on a 50 ms link (nginx behind the relay) and on
//                     the realtime link's connection, for NET_BENCH_IDLE_MINUTES: a call a minute to a server
//                     that takes 20 s (reads and bodies by turns), the link idle; the connections the system
//                     gave up, the realtime links lost and the calls answered, and asked, once.
// Each takes the minutes it counts; leave them out with --benchmark_filter=-'Idle|Lossy'.
#include "api/realtime.h"
#include "api/realtime_socket.h"
#include "core/clock.h"
#include "fake_realtime_service.h"
#include "fake_server.h"
#include "leftover_processes.h"
#include "net/transport.h"
#include "net_bench.h"
#include "net_namespace.h"
#include "nginx_server.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>
#include <memory>
#include <optional>

using namespace corvane;
using namespace std::chrono_literals;
using fakes::FakeServer;
using bench::pause;
using fakes::NetNamespace;

namespace {

std::chrono::minutes idleMinutes()
{
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("NET_BENCH_IDLE_MINUTES", &ok);
    return std::chrono::minutes(ok && minutes > 0 ? minutes : 10);
}

// The established connections with an end on `port` on this side of the namespace's loopback, counted
// once each (the server's end).
int connectionsOn(quint16 port)
{
    int n = 0;
    for (const bench::TcpSocket &s : bench::tcpSockets())
        n += s.state == 1 && s.localPort == port;
    return n;
}

// A demo company server and the demo app signed in to it, each a child process in the namespace.
struct DemoPair {
    QTemporaryDir root;
    QProcess server;
    QProcess app;
    quint16 port = 0;
    QString error;

    bool start(bool probes)
    {
        server.setProgram(QStringLiteral(CORVANE_DEMO_SERVER));
        server.setArguments({QStringLiteral("--quiet-timers")});
        server.start();
        if (!server.waitForStarted(30'000) || !FakeServer::waitUntil([&] { return server.canReadLine(); }, 30s))
            return fail(QStringLiteral("the demo server did not start"));
        const QString first = QString::fromUtf8(server.readLine()).trimmed();
        const QString url = first.section(u' ', 1);
        port = quint16(QUrl(url).port());
        if (port == 0)
            return fail(QStringLiteral("the demo server said: ") + first);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            const QString path = root.filePath(QString::fromLatin1(variable));
            QDir().mkpath(path);
            env.insert(QString::fromLatin1(variable), path);
        }
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.remove(QStringLiteral("CORVANE_GRAB"));
        if (!probes)
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CORVANE_NO_PROBES));
        app.setProcessEnvironment(env);
        app.setProgram(QStringLiteral(CORVANE_DEMO_APP));
        app.setArguments({QStringLiteral("--server"), url, QStringLiteral("--profile"), root.filePath(QStringLiteral("profile"))});
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start();
        QByteArray said;
        const bool ready = app.waitForStarted(30'000) && FakeServer::waitUntil([&] {
            said += app.readAll();
            return said.contains("session ready");
        }, 120s);
        return ready || fail(QStringLiteral("the demo app did not sign in: ") + QString::fromUtf8(said.right(2000)));
    }

    bool fail(const QString &why)
    {
        error = why;
        return false;
    }

    ~DemoPair()
    {
        for (QProcess *p : {&app, &server}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(30'000);
            }
        }
        fakes::endProcessesWith("XDG_RUNTIME_DIR=" + QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
    }
};

void BM_IdleHour(benchmark::State &state)
{
    if (!bench::needsNamespace(state))
        return;
    const auto minutes = idleMinutes();
    for (auto _ : state) {
        DemoPair built, noProbes;
        if (!built.start(true) || !noProbes.start(false)) {
            state.SkipWithError((built.error + noProbes.error).toUtf8().constData());
            return;
        }
        // A kept connection after one call, through the app's transport and through Qt's client.
        fakes::NginxServer nginx;
        if (!nginx.start()) {
            state.SkipWithError(nginx.errorString().toUtf8().constData());
            return;
        }
        nginx.addFile(QStringLiteral("me.json"), R"({"id":1})");
        const QUrl appLink = nginx.startSlowLink(50);
        const QUrl qtLink = nginx.startSlowLink(50);
        nginx.trustInThisProcess();
        net::HttpTransport transport;
        transport.trustAlso(nginx.certificatePath());
        bool appAnswered = false;
        auto call = [](net::HttpTransport &t, QUrl url, bool &answered) -> QCoro::Task<void> {
            url.setPath(QStringLiteral("/me.json"));
            // Named, not temporaries: GCC 12 destroys the temporaries of a co_await's call twice.
            net::HttpRequest request;
            request.url = url;
            const net::Limits limits;
            const net::Watch watch;
            const QString label;
            try {
                const auto answer = co_await t.fetch(Clock::instance(), std::move(request), limits, watch, label);
                answered = answer.status == 200;
            } catch (const std::exception &) {
            }
        };
        call(transport, appLink, appAnswered);
        QNetworkAccessManager qt;
        QUrl qtUrl = qtLink;
        qtUrl.setPath(QStringLiteral("/me.json"));
        QNetworkReply *reply = qt.get(QNetworkRequest(qtUrl));
        FakeServer::waitUntil([&] { return appAnswered && reply->isFinished(); }, 30s);
        reply->deleteLater();

        pause(60s);
        for (const quint16 port : {built.port, noProbes.port, quint16(appLink.port()), quint16(qtLink.port())})
            NetNamespace::count(port);
        QElapsedTimer span;
        span.start();
        pause(minutes);
        const double hours = double(span.elapsed()) / 3'600'000.0;
        state.SetIterationTime(double(span.elapsed()) / 1000);
        const auto app = NetNamespace::counted(built.port);
        const auto bare = NetNamespace::counted(noProbes.port);
        const auto appKept = NetNamespace::counted(quint16(appLink.port()));
        const auto qtKept = NetNamespace::counted(quint16(qtLink.port()));
        if (!app || !bare || !appKept || !qtKept) {
            state.SkipWithError(NetNamespace::why().toUtf8().constData());
            return;
        }
        state.counters["app_bytes_h"] = double(app->bytes) / hours;
        state.counters["app_packets_h"] = double(app->packets) / hours;
        state.counters["noprobe_bytes_h"] = double(bare->bytes) / hours;
        state.counters["noprobe_packets_h"] = double(bare->packets) / hours;
        state.counters["bytes_ratio"] = bare->bytes ? double(app->bytes) / double(bare->bytes) : 0;
        state.counters["packets_ratio"] = bare->packets ? double(app->packets) / double(bare->packets) : 0;
        state.counters["app_connections"] = connectionsOn(built.port);
        state.counters["noprobe_connections"] = connectionsOn(noProbes.port);
        state.counters["app_kept_packets_h"] = double(appKept->packets) / hours;
        state.counters["qt_kept_packets_h"] = double(qtKept->packets) / hours;
        std::fprintf(stderr,
                     "idle %lld min: the app as built %.0f bytes, %.0f packets an hour on %d connections; with no "
                     "probes %.0f bytes, %.0f packets on %d; a kept connection: app %llu packets, Qt %llu\n",
                     qint64(minutes.count()), double(app->bytes) / hours, double(app->packets) / hours,
                     connectionsOn(built.port), double(bare->bytes) / hours, double(bare->packets) / hours,
                     connectionsOn(noProbes.port), appKept->packets, qtKept->packets);
        NetNamespace::clear();
    }
}

void BM_LossyLink(benchmark::State &state)
{
    if (!bench::needsNamespace(state))
        return;
    const auto minutes = idleMinutes();
    for (auto _ : state) {
        FakeServer upstream{Clock::instance()};
        upstream.on("*", QStringLiteral("/busy/*"), [](const fakes::RecordedRequest &r) {
            return fakes::Reply::json(Json{{"bytes", r.body.size()}}).after(Millis(r.path.section(u'/', -1).toInt()));
        });
        fakes::NginxServer nginx;
        nginx.proxyTo(upstream.port());
        if (!nginx.start()) {
            state.SkipWithError(nginx.errorString().toUtf8().constData());
            return;
        }
        const QUrl link = nginx.startSlowLink(50);
        net::HttpTransport transport;
        transport.trustAlso(nginx.certificatePath());
        FakeServer company{Clock::instance()};
        fakes::FakeRealtimeService service{company};
        int pathsLost = 0;
        Realtime realtime(QStringList{"private-user.5"}, [](const QString &, const QString &, const Json &) {}, [] {},
                          service.url(),
                          Realtime::Ports{Clock::instance(), QtRealtimeSocket::factory(),
                                          [&service](QString socketId, QString channel) -> QCoro::Task<Json> {
                                              co_return service.authorisation(socketId, channel);
                                          },
                                          [&pathsLost] { ++pathsLost; }});
        realtime.connect();
        FakeServer::waitUntil([&] { return !service.connections().empty() && !service.connections()[0].subscribed.isEmpty(); }, 30s);
        int lost = 0;
        QObject::connect(&transport, &net::HttpTransport::connectionsLost, &transport, [&lost] { ++lost; });
        NetNamespace::loss(quint16(link.port()), 5);
        NetNamespace::loss(company.port(), 5);

        int answered = 0, askedOnce = 0;
        const int calls = int(minutes.count());
        QElapsedTimer span;
        span.start();
        for (int i = 0; i < calls; ++i) {
            bool done = false, ok = false;
            const QString path = QStringLiteral("/busy/%1/20000").arg(i);
            QUrl url = link;
            url.setPath(QStringLiteral("/up") + path);
            auto call = [](net::HttpTransport &t, net::HttpRequest request, bool &done, bool &ok) -> QCoro::Task<void> {
                const net::Limits limits; // named: see above
                const net::Watch watch;
                const QString label;
                try {
                    const auto answer = co_await t.fetch(Clock::instance(), std::move(request), limits, watch, label);
                    ok = answer.status == 200;
                } catch (const std::exception &) {
                }
                done = true;
            };
            net::HttpRequest request{i % 2 ? QByteArray("POST") : QByteArray("GET"), url, {}, {}, {}};
            if (i % 2) {
                request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
                request.body = R"({"lat":42.7})";
            }
            call(transport, std::move(request), done, ok);
            FakeServer::waitUntil([&] { return done; }, 60s);
            answered += ok;
            askedOnce += upstream.count(i % 2 ? "POST" : "GET", path) == 1;
            pause(std::chrono::milliseconds(std::max<qint64>(0, (i + 1) * 60'000 - span.elapsed())));
        }
        state.SetIterationTime(double(span.elapsed()) / 1000);
        state.counters["given_up"] = lost;
        state.counters["links_lost"] = pathsLost + int(service.connections().size()) - 1;
        state.counters["calls"] = calls;
        state.counters["answered"] = answered;
        state.counters["asked_once"] = askedOnce;
        std::fprintf(stderr, "lossy %lld min: %d connections given up, %d realtime links lost, %d of %d calls answered, %d asked once\n",
                     qint64(minutes.count()), lost, pathsLost + int(service.connections().size()) - 1, answered, calls,
                     askedOnce);
        NetNamespace::clear();
    }
}

} // namespace

BENCHMARK(BM_IdleHour)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LossyLink)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
