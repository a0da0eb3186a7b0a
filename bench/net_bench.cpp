// The app's HTTP exchanges over a mobile network's round trip: nginx on loopback (HTTPS, HTTP/2
// offered) behind tools/slow-link at 50 and 150 ms, in one run. The run goes into a network namespace
// of its own first thing in main, so that nginx, the relays and the bench's own servers listen on a
// loopback nobody else sees, and packet rules there change the network under open connections.
//   BM_TileScreen/<rtt>  a screen of 24 new raster tiles (50-60 KB PNGs) through the map's TileStore,
//                        and the same tiles through Qt's QNetworkAccessManager as it comes, each client
//                        kept from round to round; medians of the timed rounds and app_over_qt.
//   BM_RangeReads/<rtt>  30 reads of 64 KiB at random places of a remote 7.6 MB country file through
//                        the map files' range reads, then the file opened as the app opens it.
//   BM_BusyServer/<ms>   nginx's HTTP/2 port in front of a server of the bench's own that answers after
//                        <ms> (9 and 20 s), on a connection kept from a quick call before: a read, a call
//                        with a 1 KiB JSON body and a screen of 24 tiles, through the app's transport and
//                        TileStore and through Qt's client, all at once. Seconds until answered (the
//                        screen whole), -1 when not within the call's bound (30 s; 15 s for a tile), and
//                        how often the server was asked for each. About half a minute.
//   BM_NetworkChange/change:<c>/http:<v>
//                        a change of network under kept connections at 50 ms, then a screen of 24 new tiles:
//                        c 0 the client's open connections to its relay lose every packet from then on (a
//                        handover to another network), 1 and 2 no packet to or from the relay's port
//                        passes for 30 and 38 s (a tunnel); v 2 the server's HTTP/2 port, 1 its
//                        HTTP/1.1-only port. For the app's TileStore and for Qt's client, each on a relay
//                        of its own: seconds until the screen is whole, from the change (handover) or the
//                        tunnel's end, and the connections opened for it. Minutes; leave it out with
//                        --benchmark_filter=-NetworkChange.
// Where the system gives no namespace (or nft is missing) the reason goes to stderr, and BM_BusyServer
// and BM_NetworkChange are skipped with it; the others run on the machine's own loopback.
//   ./build/bench/net_bench
#include "core/clock.h"
#include "fake_server.h"
#include "fake_tile_server.h"
#include "map/tile_image.h"
#include "map/tile_store.h"
#include "net/transport.h"
#include "net_bench.h"
#include "net_namespace.h"
#include "nginx_server.h"
#include "offline/http_range_fetch.h"
#include "offline/pmtiles_file.h"
#include "offline/pmtiles_writer.h"
#include "offline/tile_id.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

using namespace corvane;
using namespace corvane::map;
using fakes::NetNamespace;
using bench::needsNamespace;

namespace {

constexpr int kPoolTiles = 64;
constexpr int kScreenColumns = 6, kScreenRows = 4; // 24 tiles
constexpr int kTimedRounds = 5;
constexpr int kZoom = 15;
constexpr int kRangeReads = 30;
constexpr qint64 kRangeBytes = 64 * 1024;
constexpr std::chrono::milliseconds kScreenLimit{60'000};
// BM_NetworkChange: the round trip, and how long a screen may take after the change (or after the
// tunnel's end) before it counts as not loaded.
constexpr int kChangeRtt = 50;
constexpr std::chrono::milliseconds kChangeLimit{120'000};
// Qt's client is held to the app's bound on a tile's silence (NetworkTileProvider's 15 s).
constexpr int kQtTransferTimeoutMs = 15'000;
// BM_BusyServer: a call's bound (the app's default for a call; Qt's client gets the same as its
// transfer timeout) and a tile's, and how long all the calls of one delay may take at most.
constexpr std::chrono::milliseconds kCallBound{30'000};
constexpr std::chrono::milliseconds kTileBound{kQtTransferTimeoutMs};
constexpr std::chrono::milliseconds kBusyLimit{60'000};
const QByteArray kUserAgent = "corvane-bench/1.0";

// Why the run has no network namespace of its own; empty when it has one.
QString g_noNamespace;

// A tile like a map's: smooth colour with a block of noise in raster order, the noise as long as it
// takes for the PNG to weigh `target` bytes (within a few hundred).
QByteArray pngOfSize(qint64 target, std::mt19937 &rng)
{
    QImage image(256, 256, QImage::Format_RGB32);
    std::vector<QRgb> noise(256 * 256);
    for (QRgb &p : noise)
        p = qRgb(int(rng() & 0xff), int(rng() & 0xff), int(rng() & 0xff));
    const int hue = int(rng() % 360);
    auto encode = [&](int noisy) {
        for (int y = 0; y < 256; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < 256; ++x) {
                const int i = y * 256 + x;
                line[x] = i < noisy ? noise[i] : QColor::fromHsv(hue, 40 + y / 8, 200 + x / 8).rgb();
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    int noisy = int(target / 3);
    QByteArray bytes = encode(noisy);
    for (int i = 0; i < 6 && std::abs(bytes.size() - target) > 512; ++i) {
        noisy = std::clamp(int(noisy * double(target) / double(bytes.size())), 0, 256 * 256);
        bytes = encode(noisy);
    }
    return bytes;
}

// A country file of about 7.6 MB: level-12 tiles of 3.5-4.5 KB of incompressible bytes, stored plain.
QByteArray countryFile(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<offline::PmTileInput> tiles;
    for (int x = 2300; x < 2360; ++x) {
        for (int y = 1490; y < 1522; ++y) {
            QByteArray data(3500 + int(rng() % 1000), Qt::Uninitialized);
            for (char &c : data)
                c = char(rng() & 0xff);
            tiles.push_back({offline::zxyToTileId(12, quint32(x), quint32(y)), data});
        }
    }
    std::sort(tiles.begin(), tiles.end(), [](const auto &a, const auto &b) { return a.tileId < b.tileId; });
    offline::PmWriteOptions options;
    options.tileCompression = offline::pmCompressionNone;
    options.minLon = 22.1, options.minLat = 42.0, options.maxLon = 27.4, options.maxLat = 44.3;
    return offline::writePmTiles(tiles, options);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// The server, its content and one relay per round trip, made once for the run; and behind nginx's
// "/up/" the slow server of BM_BusyServer: "/busy/<anything>/<ms>" answers JSON after that many
// milliseconds, "/tiles/<anything>/<ms>/<z>/<x>/<y>.png" the tile's PNG after that many, as a tile
// server that draws on demand.
struct Fixture {
    // Declared first, so gone last: nginx stops before the server it hands requests on to.
    fakes::FakeServer upstream{Clock::instance()};
    fakes::NginxServer server;
    std::map<int, QUrl> links; // by round trip in ms
    std::map<QString, QByteArray> countries; // by path
    QString error;
    qsizetype smallestTile = 1 << 30, largestTile = 0;

    Fixture()
    {
        upstream.on("*", QStringLiteral("/busy/*"), [](const fakes::RecordedRequest &r) {
            return fakes::Reply::json(Json{{"path", r.path.toStdString()}, {"bytes", r.body.size()}})
                .after(Millis(r.path.section(u'/', -1).toInt()));
        });
        upstream.on("GET", QStringLiteral("/tiles/*"), [](const fakes::RecordedRequest &r) {
            static const QRegularExpression tile(QStringLiteral("^/tiles/[^/]+/(\\d+)/(\\d+)/(\\d+)/(\\d+)\\.png$"));
            const auto m = tile.match(r.path);
            if (!m.hasMatch())
                return fakes::Reply::empty(404);
            return fakes::Reply::raw(test::FakeTileServer::tilePng(m.captured(2).toInt(), m.captured(3).toInt(),
                                                                   m.captured(4).toInt()),
                                     "image/png")
                .after(Millis(m.captured(1).toInt()));
        });
        if (!upstream.isListening()) {
            error = QStringLiteral("the slow server behind nginx could not listen");
            return;
        }
        server.proxyTo(upstream.port());
        if (!server.start()) {
            error = server.errorString();
            return;
        }
        server.trustInThisProcess();
        std::mt19937 rng(104);
        std::uniform_int_distribution<qint64> size(50'000, 60'000);
        for (int i = 0; i < kPoolTiles; ++i) {
            const QByteArray png = pngOfSize(size(rng), rng);
            server.addFile(QStringLiteral("pool/%1.png").arg(i), png);
            smallestTile = std::min(smallestTile, png.size());
            largestTile = std::max(largestTile, png.size());
        }
        std::fprintf(stderr, "%d tiles of %lld to %lld bytes\n", kPoolTiles, qint64(smallestTile), qint64(largestTile));
        countries[QStringLiteral("/maps/a.pmtiles")] = countryFile(1);
        countries[QStringLiteral("/maps/b.pmtiles")] = countryFile(2);
        for (const auto &[path, bytes] : countries) {
            server.addFile(path.mid(1), bytes);
            std::fprintf(stderr, "%s: %lld bytes\n", qPrintable(path), qint64(bytes.size()));
        }
    }

    QUrl link(int rttMs)
    {
        if (!links.count(rttMs)) {
            const QUrl url = server.startSlowLink(rttMs);
            if (url.isEmpty())
                return {};
            links[rttMs] = url;
        }
        return links[rttMs];
    }

    // The tiles of one screen: new places for every round trip and round, each served by a tile of
    // the pool.
    std::vector<TileId> screen(int rttMs, int round)
    {
        std::vector<TileId> tiles;
        const int x0 = 17000 + round * kScreenColumns, y0 = 11000 + rttMs * kScreenRows;
        for (int r = 0; r < kScreenRows; ++r) {
            for (int c = 0; c < kScreenColumns; ++c) {
                const TileId t{kZoom, x0 + c, y0 + r};
                server.addLink(QStringLiteral("tiles/%1/%2/%3.png").arg(t.z).arg(t.x).arg(t.y),
                               QStringLiteral("pool/%1.png").arg((round * 24 + r * kScreenColumns + c + rttMs) % kPoolTiles));
                tiles.push_back(t);
            }
        }
        return tiles;
    }
};

std::unique_ptr<Fixture> g_fixture;

// The run's server, made on first use; null when it cannot be, the benchmark skipped with the reason.
Fixture *fixture(benchmark::State &state)
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    if (!g_fixture->error.isEmpty()) {
        state.SkipWithError(g_fixture->error.toUtf8().constData());
        return nullptr;
    }
    return g_fixture.get();
}

// The run's server and the relay of the benchmark's round trip (its argument), made on first use;
// null when they cannot be, the benchmark skipped with the reason.
Fixture *fixture(benchmark::State &state, QUrl &link)
{
    if (!fixture(state))
        return nullptr;
    link = g_fixture->link(int(state.range(0)));
    if (link.isEmpty()) {
        state.SkipWithError(g_fixture->server.errorString().toUtf8().constData());
        return nullptr;
    }
    return g_fixture.get();
}

// One screen through the app's tile store: from the ask to the last tile decoded. Negative when a
// tile failed or the screen took longer than the limit.
double appScreen(TileStore &store, const std::vector<TileId> &tiles)
{
    int ready = 0;
    QEventLoop loop;
    QObject::connect(&store, &TileStore::tileReady, &loop, [&] {
        if (++ready == int(tiles.size()))
            loop.quit();
    });
    QObject::connect(&store, &TileStore::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(kScreenLimit, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    store.want(tiles);
    if (ready < int(tiles.size()))
        loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    return ready == int(tiles.size()) ? ms : -1;
}

// The same screen through Qt's own client as it comes (HTTP/2 where offered, connections kept),
// each tile decoded as the store decodes it.
double qtScreen(QNetworkAccessManager &client, const QString &urlTemplate, const std::vector<TileId> &tiles)
{
    int done = 0, good = 0;
    const int n = int(tiles.size());
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    for (const TileId &t : tiles) {
        QNetworkRequest request(*tileUrl(urlTemplate, t));
        request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
        QNetworkReply *reply = client.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            reply->deleteLater();
            const bool ok = reply->error() == QNetworkReply::NoError
                && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            if (!ok) {
                if (++done == n)
                    loop.quit();
                return;
            }
            auto *decoded = new QFutureWatcher<QImage>(&loop);
            QObject::connect(decoded, &QFutureWatcher<QImage>::finished, &loop, [&, decoded] {
                good += decoded->result().isNull() ? 0 : 1;
                decoded->deleteLater();
                if (++done == n)
                    loop.quit();
            });
            decoded->setFuture(decodeTileAsync(reply->readAll(), {}));
        });
    }
    QTimer::singleShot(kScreenLimit, &loop, &QEventLoop::quit);
    loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    return good == n ? ms : -1;
}

// How the requests of one screen came to the server, once all of them are logged.
fakes::NginxConnections logged(fakes::NginxServer &server, qsizetype mark, int requests)
{
    server.waitForRequests(mark + requests);
    return server.connections(mark);
}

QByteArray describe(const fakes::NginxConnections &c)
{
    return QByteArray::number(c.requests) + " requests on " + QByteArray::number(c.connections) + " connections ("
        + QByteArray::number(c.opened) + " new, " + c.protocols.join('+') + ")";
}

void BM_TileScreen(benchmark::State &state)
{
    QUrl link;
    Fixture *f = fixture(state, link);
    if (!f)
        return;
    const int rtt = int(state.range(0));
    const QString urlTemplate = link.toString() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    // Both clients kept from round to round.
    TileStore store;
    TileSourceConfig config;
    config.urlTemplate = urlTemplate;
    config.userAgent = kUserAgent;
    store.setConfig(config);
    QNetworkAccessManager qt;

    struct Leg {
        std::vector<double> ms;
        std::vector<fakes::NginxConnections> connections;
    };
    Leg app, other;
    auto runApp = [&](const std::vector<TileId> &tiles) {
        const qsizetype mark = f->server.requestCount();
        app.ms.push_back(appScreen(store, tiles));
        app.connections.push_back(logged(f->server, mark, int(tiles.size())));
    };
    auto runQt = [&](const std::vector<TileId> &tiles) {
        const qsizetype mark = f->server.requestCount();
        other.ms.push_back(qtScreen(qt, urlTemplate, tiles));
        other.connections.push_back(logged(f->server, mark, int(tiles.size())));
    };
    auto failed = [&] {
        return std::any_of(app.ms.begin(), app.ms.end(), [](double ms) { return ms < 0; })
            || std::any_of(other.ms.begin(), other.ms.end(), [](double ms) { return ms < 0; });
    };

    // The first round opens the connections that the timed rounds find kept.
    int round = 0;
    {
        const auto tiles = f->screen(rtt, round++);
        runApp(tiles);
        runQt(tiles);
    }
    for (auto _ : state) {
        const auto tiles = f->screen(rtt, round);
        // Who goes first changes from round to round.
        if (round++ % 2) {
            runApp(tiles);
            runQt(tiles);
        } else {
            runQt(tiles);
            runApp(tiles);
        }
        if (failed()) {
            state.SkipWithError("a screen's tiles did not all load");
            return;
        }
        state.SetIterationTime(app.ms.back() / 1000);
    }
    const std::vector<double> appTimed(app.ms.begin() + 1, app.ms.end());
    const std::vector<double> qtTimed(other.ms.begin() + 1, other.ms.end());
    state.counters["app_ms"] = median(appTimed);
    state.counters["qt_ms"] = median(qtTimed);
    state.counters["app_over_qt"] = median(appTimed) / median(qtTimed);
    state.counters["app_first_ms"] = app.ms.front();
    state.counters["qt_first_ms"] = other.ms.front();
    auto newPerScreen = [](const Leg &leg) {
        double opened = 0;
        for (std::size_t i = 1; i < leg.connections.size(); ++i)
            opened += leg.connections[i].opened;
        return opened / double(leg.connections.size() - 1);
    };
    state.counters["app_new_conns"] = newPerScreen(app);
    state.counters["qt_new_conns"] = newPerScreen(other);
    std::fprintf(stderr, "%d ms: app, last screen: %s; Qt: %s\n", rtt, describe(app.connections.back()).constData(),
                 describe(other.connections.back()).constData());
}

void BM_RangeReads(benchmark::State &state)
{
    QUrl link;
    Fixture *f = fixture(state, link);
    if (!f)
        return;
    const int rtt = int(state.range(0));
    // A file of its own for each round trip.
    const QString path = rtt <= 50 ? QStringLiteral("/maps/a.pmtiles") : QStringLiteral("/maps/b.pmtiles");
    const QByteArray &file = f->countries[path];
    QUrl url = link;
    url.setPath(path);
    std::mt19937 rng(rtt);
    std::uniform_int_distribution<qint64> at(0, file.size() - kRangeBytes);
    for (auto _ : state) {
        QNetworkAccessManager client;
        const qsizetype mark = f->server.requestCount();
        auto fetch = offline::httpRangeFetch(&client, url, Clock::instance());
        std::vector<double> ms;
        for (int i = 0; i < kRangeReads; ++i) {
            const qint64 offset = at(rng);
            QElapsedTimer timer;
            timer.start();
            QByteArray bytes;
            try {
                bytes = QCoro::waitFor(fetch(offset, kRangeBytes));
            } catch (const std::exception &e) {
                state.SkipWithError(e.what());
                return;
            }
            ms.push_back(timer.nsecsElapsed() / 1e6);
            if (bytes != file.mid(offset, kRangeBytes)) {
                state.SkipWithError("a range read gave the wrong bytes");
                return;
            }
        }
        const auto reads = logged(f->server, mark, kRangeReads);
        // Then the file opened as the app opens a map it has not installed.
        QElapsedTimer timer;
        timer.start();
        const auto opened = QCoro::waitFor(offline::PmTilesFile::openUrl(url, &client, Clock::instance()));
        const double openMs = timer.nsecsElapsed() / 1e6;
        if (!opened) {
            state.SkipWithError(opened.refusal().message().toUtf8().constData());
            return;
        }
        const std::vector<double> after(ms.begin() + 1, ms.end());
        state.SetIterationTime(mean(ms) / 1000);
        state.counters["first_ms"] = ms.front();
        state.counters["mean_ms"] = mean(after);
        state.counters["median_ms"] = median(after);
        state.counters["min_ms"] = *std::min_element(after.begin(), after.end());
        state.counters["max_ms"] = *std::max_element(after.begin(), after.end());
        state.counters["new_conns"] = reads.opened;
        state.counters["open_ms"] = openMs;
        QByteArray each;
        for (double x : ms)
            each += ' ' + QByteArray::number(x, 'f', 0);
        std::fprintf(stderr, "%d ms: %d reads of 64 KiB (ms):%s; %s\n", rtt, kRangeReads, each.constData(),
                     describe(reads).constData());
    }
}

// One exchange of BM_BusyServer: seconds from its start until it was answered (a screen: until every
// tile was in), -1 when it failed or did not come within its bound; and, then, why.
struct BusyCase {
    double seconds = -1;
    bool done = false;
    QString failure;

    // The first word on it counts.
    void end(const QElapsedTimer &since)
    {
        if (!done)
            seconds = double(since.nsecsElapsed()) / 1e9;
        done = true;
    }
    void fail(const QString &why)
    {
        if (!done)
            failure = why;
        done = true;
    }
};

// A call through the app's transport, bounded as the app's calls are unless they say otherwise.
QCoro::Task<void> appCall(QByteArray method, QUrl url, QByteArray body, std::shared_ptr<BusyCase> out)
{
    QElapsedTimer since;
    since.start();
    net::HttpRequest request{method, url, {{"User-Agent", kUserAgent}}, body, {}};
    if (!body.isEmpty())
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    net::Limits limits;
    limits.timeout = kCallBound;
    net::Watch watch;
    const QString label = QString::fromLatin1(method) + u' ' + url.path();
    try {
        const net::HttpAnswer answer =
            co_await net::HttpTransport::instance().fetch(Clock::instance(), std::move(request), limits, watch, label);
        if (answer.status == 200)
            out->end(since);
        else
            out->fail(QStringLiteral("status %1").arg(answer.status));
    } catch (const net::HttpError &e) {
        out->fail(e.message());
    }
}

// The same call through Qt's client, held to the same bound by its transfer timeout.
void qtCall(QNetworkAccessManager &client, const QByteArray &method, const QUrl &url, const QByteArray &body,
            std::shared_ptr<BusyCase> out)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setTransferTimeout(int(kCallBound.count()));
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QElapsedTimer since;
    since.start();
    QNetworkReply *reply = method == "GET" ? client.get(request) : client.post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, &client, [reply, out, since] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200)
            out->end(since);
        else
            out->fail(reply->errorString());
    });
}

// A screen through the app's tile store, asked for at once: whole when every tile is in; failed when
// the store gave up on one, or when a tile's bound passed first.
void appBusyScreen(TileStore &store, const std::vector<TileId> &tiles, std::shared_ptr<BusyCase> out,
                   QObject *context)
{
    QElapsedTimer since;
    since.start();
    auto in = std::make_shared<std::set<TileId>>();
    const std::set<TileId> wanted(tiles.begin(), tiles.end());
    QObject::connect(&store, &TileStore::tileReady, context, [in, wanted, out, since](const TileId &tile) {
        if (wanted.count(tile) && in->insert(tile).second && in->size() == wanted.size())
            out->end(since);
    });
    QObject::connect(&store, &TileStore::idle, context, [out] { out->fail(QStringLiteral("the store gave up on a tile")); });
    QTimer::singleShot(kTileBound, context, [out, in] {
        out->fail(QStringLiteral("%1 tiles in within %2 s").arg(in->size()).arg(kTileBound.count() / 1000));
    });
    store.want(tiles);
}

// The same screen through Qt's client: each tile held to the store's bound by its transfer timeout and
// decoded as the store decodes it; whole when all are in, failed once all have ended otherwise.
void qtBusyScreen(QNetworkAccessManager &client, const QString &urlTemplate, const std::vector<TileId> &tiles,
                  std::shared_ptr<BusyCase> out, QObject *context)
{
    struct Count {
        int ended = 0, good = 0, total = 0;
        QElapsedTimer since;
    };
    auto count = std::make_shared<Count>();
    count->total = int(tiles.size());
    count->since.start();
    auto ended = [count, out](bool good) {
        count->good += good ? 1 : 0;
        if (++count->ended < count->total)
            return;
        if (count->good == count->total)
            out->end(count->since);
        else
            out->fail(QStringLiteral("%1 tiles in").arg(count->good));
    };
    for (const TileId &t : tiles) {
        QNetworkRequest request(*tileUrl(urlTemplate, t));
        request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
        request.setTransferTimeout(kQtTransferTimeoutMs);
        QNetworkReply *reply = client.get(request);
        QObject::connect(reply, &QNetworkReply::finished, context, [reply, ended, context] {
            reply->deleteLater();
            const bool ok = reply->error() == QNetworkReply::NoError
                && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            if (!ok) {
                ended(false);
                return;
            }
            auto *decoded = new QFutureWatcher<QImage>(context);
            QObject::connect(decoded, &QFutureWatcher<QImage>::finished, context, [decoded, ended] {
                decoded->deleteLater();
                ended(!decoded->result().isNull());
            });
            decoded->setFuture(decodeTileAsync(reply->readAll(), {}));
        });
    }
}

void BM_BusyServer(benchmark::State &state)
{
    if (!needsNamespace(state))
        return;
    Fixture *f = fixture(state);
    if (!f)
        return;
    const int ms = int(state.range(0));
    auto at = [&](const QString &path) {
        QUrl url = f->server.url();
        url.setPath(path);
        return url;
    };
    // 1 KiB of JSON.
    const QByteArray json = "{\"message\":\"" + QByteArray(1024 - 14, 'm') + "\"}";
    // Each client's paths apart, so that the server's record and nginx's log tell them apart.
    auto call = [ms](const char *client, const char *what) {
        return QStringLiteral("/busy/%1/%2/%3").arg(QLatin1String(client), QLatin1String(what)).arg(ms);
    };
    auto tiles = [ms](const char *client) { return QStringLiteral("/tiles/%1/%2").arg(QLatin1String(client)).arg(ms); };
    const QString tileTemplate = QStringLiteral("/{z}/{x}/{y}.png");
    std::vector<TileId> screen;
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenColumns; ++c)
            screen.push_back({kZoom, 17000 + c, 12000 + r});
    }

    struct Leg {
        std::shared_ptr<BusyCase> read = std::make_shared<BusyCase>();
        std::shared_ptr<BusyCase> body = std::make_shared<BusyCase>();
        std::shared_ptr<BusyCase> screen = std::make_shared<BusyCase>();
        int readAsks = 0, bodyAsks = 0, tileAsks = 0; // the most for one tile
        fakes::NginxConnections connections;
    };
    Leg app, qt;
    for (auto _ : state) {
        TileStore store;
        TileSourceConfig config;
        config.urlTemplate = f->server.url().toString() + QStringLiteral("/up") + tiles("app") + tileTemplate;
        config.userAgent = kUserAgent;
        store.setConfig(config);
        QNetworkAccessManager client;
        // Declared last, so gone first: nothing left running calls back into this frame.
        QObject context;

        // A quick call first: each client has a kept connection to nginx, over HTTP/2 the one that
        // carries everything after.
        auto appWarm = std::make_shared<BusyCase>(), qtWarm = std::make_shared<BusyCase>();
        const qsizetype warmMark = f->server.requestCount();
        appCall("GET", at(QStringLiteral("/up/busy/warm/0")), {}, appWarm);
        qtCall(client, "GET", at(QStringLiteral("/up/busy/warm/0")), {}, qtWarm);
        fakes::FakeServer::waitUntil([&] { return appWarm->done && qtWarm->done; }, kBusyLimit);
        if (appWarm->seconds < 0 || qtWarm->seconds < 0) {
            const QString why = appWarm->seconds < 0 ? appWarm->failure : qtWarm->failure;
            state.SkipWithError(("the quick call before failed: " + why).toUtf8().constData());
            return;
        }
        logged(f->server, warmMark, 2);
        const qsizetype mark = f->server.requestCount();

        // Everything at once: over HTTP/2 each exchange is a stream of its own on the kept connection,
        // and the server holds every answer for the same time.
        appCall("GET", at(QStringLiteral("/up") + call("app", "read")), {}, app.read);
        appCall("POST", at(QStringLiteral("/up") + call("app", "body")), json, app.body);
        appBusyScreen(store, screen, app.screen, &context);
        qtCall(client, "GET", at(QStringLiteral("/up") + call("qt", "read")), {}, qt.read);
        qtCall(client, "POST", at(QStringLiteral("/up") + call("qt", "body")), json, qt.body);
        qtBusyScreen(client, f->server.url().toString() + QStringLiteral("/up") + tiles("qt") + tileTemplate, screen, qt.screen,
                     &context);
        const std::vector<BusyCase *> all{app.read.get(), app.body.get(), app.screen.get(),
                                          qt.read.get(),  qt.body.get(),  qt.screen.get()};
        const auto allDone = [&] { return std::all_of(all.begin(), all.end(), [](BusyCase *c) { return c->done; }); };
        if (!fakes::FakeServer::waitUntil(allDone, kBusyLimit)) {
            state.SkipWithError("a call did not end");
            return;
        }

        // How often the server was asked, once every case of the delay has ended.
        for (auto [leg, name] : {std::pair{&app, "app"}, std::pair{&qt, "qt"}}) {
            leg->readAsks = f->upstream.count("GET", call(name, "read"));
            leg->bodyAsks = f->upstream.count("POST", call(name, "body"));
            for (const TileId &t : screen) {
                leg->tileAsks = std::max(leg->tileAsks, f->upstream.count("GET", tiles(name)
                                             + QStringLiteral("/%1/%2/%3.png").arg(t.z).arg(t.x).arg(t.y)));
            }
        }
        // The connections they came on, as nginx logged them (an exchange a client gave up on is logged
        // once nginx has seen it go).
        f->server.waitForRequests(mark + 2 * (2 + qsizetype(screen.size())), std::chrono::seconds(3));
        std::vector<fakes::NginxRequest> ofApp, ofQt;
        for (const fakes::NginxRequest &r : f->server.requests(mark))
            (r.target.contains("/app/") ? ofApp : ofQt).push_back(r);
        app.connections = fakes::NginxServer::connectionsOf(ofApp);
        qt.connections = fakes::NginxServer::connectionsOf(ofQt);

        // The app's time: its longest case, one that did not come counted at its bound.
        auto orBound = [](const BusyCase &c, std::chrono::milliseconds bound) {
            return c.seconds >= 0 ? c.seconds : double(bound.count()) / 1000;
        };
        state.SetIterationTime(std::max({orBound(*app.read, kCallBound), orBound(*app.body, kCallBound),
                                         orBound(*app.screen, kTileBound)}));
    }
    state.counters["app_read_s"] = app.read->seconds;
    state.counters["qt_read_s"] = qt.read->seconds;
    state.counters["app_body_s"] = app.body->seconds;
    state.counters["qt_body_s"] = qt.body->seconds;
    state.counters["app_screen_s"] = app.screen->seconds;
    state.counters["qt_screen_s"] = qt.screen->seconds;
    state.counters["app_read_asks"] = app.readAsks;
    state.counters["qt_read_asks"] = qt.readAsks;
    state.counters["app_body_asks"] = app.bodyAsks;
    state.counters["qt_body_asks"] = qt.bodyAsks;
    state.counters["app_tile_asks"] = app.tileAsks;
    state.counters["qt_tile_asks"] = qt.tileAsks;
    auto seconds = [](const BusyCase &c) -> QByteArray {
        if (c.seconds >= 0)
            return QByteArray::number(c.seconds, 'f', 1) + " s";
        return "not in (" + c.failure.toUtf8() + ")";
    };
    for (auto [leg, name] : {std::pair{&app, "app"}, std::pair{&qt, "Qt"}}) {
        std::fprintf(stderr, "%.0f s, %s: read %s, body %s, screen %s; server asked %d, %d, %d (most for one tile); %s\n",
                     ms / 1000.0, name, seconds(*leg->read).constData(), seconds(*leg->body).constData(),
                     seconds(*leg->screen).constData(), leg->readAsks, leg->bodyAsks, leg->tileAsks,
                     describe(leg->connections).constData());
    }
}

// BM_NetworkChange's first argument.
enum Change { Handover = 0, Tunnel30 = 1, Tunnel38 = 2 };

const char *changeName(int change)
{
    switch (change) {
    case Handover:
        return "handover";
    case Tunnel30:
        return "tunnel 30 s";
    default:
        return "tunnel 38 s";
    }
}

std::chrono::milliseconds tunnelLength(int change)
{
    return change == Tunnel30 ? std::chrono::seconds(30) : std::chrono::seconds(38);
}

// Starts one client on a screen and calls `whole` once every tile of it is in. Everything it connects
// or makes hangs on `context`, which ends when the measure does.
using AskScreen = std::function<void(QObject *context, std::function<void()> whole)>;

// One client's screen after a change of network: seconds from the change (handover) or from the
// tunnel's end until the last tile, -1 when the screen is not whole kChangeLimit after that moment.
// `error` is set when the packet rules could not be set.
struct AfterChange {
    double seconds = -1;
    QString error;
};

// Makes `change` on the client's connections to the relay on `port` with the namespace's packet rules
// and, as soon as it is in force, has `ask` start the screen. A tunnel's tiles are asked for at its
// start, so the wait for its end runs the event loop and the client goes on meanwhile; the screen's
// time counts from the moment the kernel has surely taken the tunnel's rule away.
AfterChange afterChange(quint16 port, int change, const AskScreen &ask)
{
    AfterChange out;
    QElapsedTimer clock;
    qint64 wholeAtNs = -1;
    QEventLoop loop;
    // Declared last, so gone first: nothing the client left running calls back into this frame.
    QObject context;
    auto whole = [&] {
        if (wholeAtNs < 0) {
            wholeAtNs = clock.nsecsElapsed();
            loop.quit();
        }
    };
    qint64 fromNs = 0;
    if (change == Handover) {
        if (!NetNamespace::handover(port)) {
            out.error = NetNamespace::why();
            return out;
        }
        clock.start();
        ask(&context, whole);
    } else {
        const auto length = tunnelLength(change);
        if (!NetNamespace::tunnel(port, length)) {
            out.error = NetNamespace::why();
            return out;
        }
        clock.start();
        ask(&context, whole);
        if (!fakes::FakeServer::waitUntil(&NetNamespace::tunnelOver, length + std::chrono::seconds(30))) {
            out.error = QStringLiteral("the tunnel did not end");
            return out;
        }
        fromNs = clock.nsecsElapsed();
    }
    const qint64 limitNs = fromNs + qint64(kChangeLimit.count()) * 1'000'000;
    if (wholeAtNs < 0) {
        QTimer::singleShot(std::max<qint64>(1, (limitNs - clock.nsecsElapsed()) / 1'000'000), &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (wholeAtNs >= 0 && wholeAtNs <= limitNs)
        out.seconds = double(std::max<qint64>(0, wholeAtNs - fromNs)) / 1e9;
    return out;
}

// The app's screen after a change, asked for as the map view asks: a tile the store gave up on (after
// its provider's attempts) is asked for again until the screen is whole. The store leaves a failed
// tile alone for kRetryAfter on the clock, which is real time here, so a new ask sooner is passed over
// by the store itself; the screen is asked for again whenever the store goes idle with tiles missing
// and, besides, every second, and the store's own pause decides when a failed tile goes out again.
void askApp(TileStore &store, const std::vector<TileId> &tiles, QObject *context, std::function<void()> whole)
{
    auto in = std::make_shared<std::set<TileId>>();
    const std::set<TileId> wanted(tiles.begin(), tiles.end());
    QObject::connect(&store, &TileStore::tileReady, context, [in, wanted, whole](const TileId &tile) {
        if (wanted.count(tile) && in->insert(tile).second && in->size() == wanted.size())
            whole();
    });
    auto again = [&store, tiles, in] {
        if (in->size() < tiles.size())
            store.want(tiles);
    };
    // Queued: the store announces idle from within a tile's end.
    QObject::connect(&store, &TileStore::idle, context, again, Qt::QueuedConnection);
    auto *everySecond = new QTimer(context);
    QObject::connect(everySecond, &QTimer::timeout, context, again);
    everySecond->start(1000);
    store.want(tiles);
}

// Qt's client on a screen after a change: each request with a transfer timeout like the app's bound on
// a tile's silence, and a request that fails (an error, a status other than 200, an image that does
// not decode) made again at once, the same, until every tile is in.
class QtScreen : public QObject {
public:
    // `requests` counts the requests made, first ones and again.
    QtScreen(QNetworkAccessManager &client, std::function<void()> whole, int *requests, QObject *parent)
        : QObject(parent), m_client(client), m_whole(std::move(whole)), m_requests(requests)
    {
    }

    void start(const QString &urlTemplate, const std::vector<TileId> &tiles)
    {
        m_count = int(tiles.size());
        for (const TileId &t : tiles) {
            QNetworkRequest request(*tileUrl(urlTemplate, t));
            request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
            request.setTransferTimeout(kQtTransferTimeoutMs);
            get(request);
        }
    }

private:
    void get(const QNetworkRequest &request)
    {
        ++*m_requests;
        QNetworkReply *reply = m_client.get(request);
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, request] {
            reply->deleteLater();
            const bool ok = reply->error() == QNetworkReply::NoError
                && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            if (!ok) {
                get(request);
                return;
            }
            auto *decoded = new QFutureWatcher<QImage>(this);
            QObject::connect(decoded, &QFutureWatcher<QImage>::finished, this, [this, decoded, request] {
                decoded->deleteLater();
                if (decoded->result().isNull())
                    get(request);
                else if (++m_good == m_count)
                    m_whole();
            });
            decoded->setFuture(decodeTileAsync(reply->readAll(), {}));
        });
    }

    QNetworkAccessManager &m_client;
    std::function<void()> m_whole;
    int *m_requests;
    int m_count = 0, m_good = 0;
};

void BM_NetworkChange(benchmark::State &state)
{
    if (!needsNamespace(state))
        return;
    Fixture *f = fixture(state);
    if (!f)
        return;
    // The case's rules go when it ends, however it ends.
    struct ClearRules {
        ~ClearRules()
        {
            if (!NetNamespace::clear())
                std::fprintf(stderr, "the packet rules could not be cleared: %s\n", qPrintable(NetNamespace::why()));
        }
    } clearRules;
    const int change = int(state.range(0));
    const bool http2 = state.range(1) == 2;
    const auto target = http2 ? fakes::NginxServer::Protocol::Http2 : fakes::NginxServer::Protocol::Http1;
    // New places for every run, client and screen, apart from BM_TileScreen's.
    const int run = change * 2 + (http2 ? 0 : 1);
    auto places = [&](int client, int screen) { return f->screen(kChangeRtt, 100 + run * 4 + client * 2 + screen); };
    // A relay of its own for each client, started now, so that one client's change leaves the other's
    // connections alone; null (the benchmark skipped) when it cannot be started.
    auto newRelay = [&](QString &urlTemplate) -> fakes::SlowLink * {
        const QUrl link = f->server.startSlowLink(kChangeRtt, target);
        fakes::SlowLink *relay = link.isEmpty() ? nullptr : f->server.slowLink(link);
        if (!relay)
            state.SkipWithError(f->server.errorString().toUtf8().constData());
        urlTemplate = link.toString() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
        return relay;
    };

    struct Leg {
        double seconds = -1;
        fakes::NginxConnections connections;
    };
    // The connections the requests of a second screen came on, once every tile of it is logged as
    // answered (when the screen was whole; within 10 s). Only the requests for its own tiles count:
    // the one server logs both relays, and a connection held up by the change may bring another
    // client's earlier requests through long after.
    auto secondScreen = [&](qsizetype mark, const std::vector<TileId> &tiles, double seconds) {
        QSet<QByteArray> paths;
        for (const TileId &t : tiles)
            paths.insert(QStringLiteral("/tiles/%1/%2/%3.png").arg(t.z).arg(t.x).arg(t.y).toUtf8());
        const QDeadlineTimer deadline(std::chrono::seconds(10));
        std::vector<fakes::NginxRequest> mine;
        for (;;) {
            const auto requests = f->server.requests(mark);
            QSet<QByteArray> answered;
            mine.clear();
            for (const fakes::NginxRequest &r : requests) {
                if (paths.contains(r.target)) {
                    mine.push_back(r);
                    if (r.status == 200)
                        answered.insert(r.target);
                }
            }
            if (seconds < 0 || answered.size() == paths.size() || deadline.hasExpired())
                break;
            f->server.waitForRequests(mark + qsizetype(requests.size()) + 1,
                                      std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        }
        return fakes::NginxServer::connectionsOf(mine);
    };
    Leg app, qt;
    int qtRequests = 0;
    for (auto _ : state) {
        {
            QString urlTemplate;
            fakes::SlowLink *relay = newRelay(urlTemplate);
            if (!relay)
                return;
            TileStore store;
            TileSourceConfig config;
            config.urlTemplate = urlTemplate;
            config.userAgent = kUserAgent;
            store.setConfig(config);
            const auto first = places(0, 0), second = places(0, 1);
            qsizetype mark = f->server.requestCount();
            // The first screen leaves the transport with kept connections to the relay.
            if (appScreen(store, first) < 0) {
                state.SkipWithError("the app's first screen did not load");
                return;
            }
            logged(f->server, mark, int(first.size()));
            mark = f->server.requestCount();
            const AfterChange after = afterChange(relay->port(), change, [&](QObject *context, std::function<void()> whole) {
                askApp(store, second, context, std::move(whole));
            });
            if (!after.error.isEmpty()) {
                state.SkipWithError(after.error.toUtf8().constData());
                return;
            }
            app.seconds = after.seconds;
            app.connections = secondScreen(mark, second, app.seconds);
        }
        {
            QString urlTemplate;
            fakes::SlowLink *relay = newRelay(urlTemplate);
            if (!relay)
                return;
            // As it comes: HTTP/2 where offered, HTTP/1.1 on the port that offers nothing else.
            QNetworkAccessManager client;
            const auto first = places(1, 0), second = places(1, 1);
            qsizetype mark = f->server.requestCount();
            if (qtScreen(client, urlTemplate, first) < 0) {
                state.SkipWithError("Qt's first screen did not load");
                return;
            }
            logged(f->server, mark, int(first.size()));
            mark = f->server.requestCount();
            const AfterChange after = afterChange(relay->port(), change, [&](QObject *context, std::function<void()> whole) {
                auto *screen = new QtScreen(client, std::move(whole), &qtRequests, context);
                screen->start(urlTemplate, second);
            });
            if (!after.error.isEmpty()) {
                state.SkipWithError(after.error.toUtf8().constData());
                return;
            }
            qt.seconds = after.seconds;
            qt.connections = secondScreen(mark, second, qt.seconds);
        }
        // The app's time, a screen that did not load counted at the limit.
        state.SetIterationTime(app.seconds >= 0 ? app.seconds : double(kChangeLimit.count()) / 1000);
    }
    state.counters["app_s"] = app.seconds;
    state.counters["qt_s"] = qt.seconds;
    state.counters["app_connections"] = app.connections.opened;
    state.counters["qt_connections"] = qt.connections.opened;
    auto seconds = [](double s) {
        return s >= 0 ? QByteArray::number(s, 'f', 1) + " s" : QByteArray("not whole in 120 s");
    };
    std::fprintf(stderr, "%s, %s: app %s, %s; Qt %s, %d requests made, %s\n", changeName(change),
                 http2 ? "HTTP/2 port" : "HTTP/1.1 port", seconds(app.seconds).constData(),
                 describe(app.connections).constData(), seconds(qt.seconds).constData(), qtRequests,
                 describe(qt.connections).constData());
}

} // namespace

bool bench::needsNamespace(benchmark::State &state)
{
    if (NetNamespace::entered())
        return true;
    state.SkipWithError(("no network namespace of the bench's own: " + g_noNamespace).toUtf8().constData());
    return false;
}

BENCHMARK(BM_TileScreen)->Arg(50)->Arg(150)->Iterations(kTimedRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeReads)->Arg(50)->Arg(150)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// The cases of one delay run at once: as long as the longer of the delay and a tile's bound.
BENCHMARK(BM_BusyServer)->Arg(9'000)->Arg(20'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
// Slow by nature (minutes): one round each, after the others.
BENCHMARK(BM_NetworkChange)
    ->ArgNames({"change", "http"})
    ->ArgsProduct({{Handover, Tunnel30, Tunnel38}, {2, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    // Before anything else: a namespace entered once threads run would hold only this one.
    if (!NetNamespace::enter()) {
        g_noNamespace = NetNamespace::why();
        std::fprintf(stderr, "no network namespace of the bench's own: %s\n", qPrintable(g_noNamespace));
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server and its relays end before the application object.
    g_fixture.reset();
    return 0;
}
