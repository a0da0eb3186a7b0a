// The app's HTTP exchanges over a mobile network's round trip: nginx on loopback (HTTPS, HTTP/2
// offered) behind tools/slow-link at 50 and 150 ms, in one run.
//   BM_TileScreen/<rtt>  a screen of 24 new raster tiles (50-60 KB PNGs) through the map's TileStore,
//                        and the same tiles through Qt's QNetworkAccessManager as it comes, each client
//                        kept from round to round; medians of the timed rounds and app_over_qt.
//   BM_RangeReads/<rtt>  30 reads of 64 KiB at random places of a remote 7.6 MB country file through
//                        the map files' range reads, then the file opened as the app opens it.
//   ./build/bench/net_bench
#include "core/clock.h"
#include "map/tile_image.h"
#include "map/tile_store.h"
#include "nginx_server.h"
#include "offline/http_range_fetch.h"
#include "offline/pmtiles_file.h"
#include "offline/pmtiles_writer.h"
#include "offline/tile_id.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

using namespace corvane;
using namespace corvane::map;

namespace {

constexpr int kPoolTiles = 64;
constexpr int kScreenColumns = 6, kScreenRows = 4; // 24 tiles
constexpr int kTimedRounds = 5;
constexpr int kZoom = 15;
constexpr int kRangeReads = 30;
constexpr qint64 kRangeBytes = 64 * 1024;
constexpr std::chrono::milliseconds kScreenLimit{60'000};
const QByteArray kUserAgent = "corvane-bench/1.0";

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

// The server, its content and one relay per round trip, made once for the run.
struct Fixture {
    fakes::NginxServer server;
    std::map<int, QUrl> links; // by round trip in ms
    std::map<QString, QByteArray> countries; // by path
    QString error;
    qsizetype smallestTile = 1 << 30, largestTile = 0;

    Fixture()
    {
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

// The run's server and the relay of the benchmark's round trip (its argument), made on first use;
// null when they cannot be, the benchmark skipped with the reason.
Fixture *fixture(benchmark::State &state, QUrl &link)
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    if (!g_fixture->error.isEmpty()) {
        state.SkipWithError(g_fixture->error.toUtf8().constData());
        return nullptr;
    }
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

} // namespace

BENCHMARK(BM_TileScreen)->Arg(50)->Arg(150)->Iterations(kTimedRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeReads)->Arg(50)->Arg(150)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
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
