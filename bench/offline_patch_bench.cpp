// A 91-link patch run of the offline map store on a 100,000-tile country over loopback, ending in
// the merge of its files: wall time, and the longest the event loop was held at one stretch
// (a zero-interval timer notes the largest gap between its ticks).
//   ./build/bench/offline_bench --benchmark_filter=PatchRun
#include "core/fake_clock.h"
#include "fake_map_publisher.h"
#include "i18n/lang.h"
#include "offline/offline_maps.h"
#include "platform/preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

using namespace corvane;
using namespace corvane::offline;

namespace {

constexpr int kPatchTiles = 100'000;
constexpr int kLinks = 91;

// Tiles of 160 to 319 random bytes, about 24 MB in all, which hardly compress. The fixed seed
// gives the same country on every run.
fakes::FakeMapPublisher::Tiles countryTiles()
{
    QRandomGenerator rng(91);
    fakes::FakeMapPublisher::Tiles tiles;
    for (int i = 0; i < kPatchTiles; ++i) {
        QByteArray data(160 + rng.bounded(160), Qt::Uninitialized);
        for (char &c : data)
            c = char(rng.bounded(256));
        tiles[quint64(i)] = data;
    }
    return tiles;
}

// The condition is tested before each wait, and the wait sleeps until an event comes, so whatever
// makes it true has to happen in an event handler.
void spinUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

static void BM_PatchRun91LinksAndMerge(benchmark::State &state)
{
    FakeClock clock; // never advanced: no time-out of the run fires
    fakes::FakeServer server(clock);
    const QDate first(2024, 1, 1);
    fakes::FakeMapPublisher publisher(server, QStringLiteral("bg"), first, countryTiles());
    // The chain is built once, outside the timed part; seeding each edit with its index makes it
    // the same on every run.
    for (int i = 0; i < kLinks; ++i)
        publisher.publish(publisher.randomEdit(quint32(i), 120, 12));

    for (auto _ : state) {
        QTemporaryDir dir;
        const QString maps = QDir(dir.path()).filePath(QStringLiteral("maps"));
        QDir().mkpath(maps);
        const QString base = QDir(maps).filePath(QStringLiteral("bg-%1.pmtiles").arg(publisher.firstState()));
        const QByteArray full = publisher.fullFile(publisher.firstState());
        {
            // The inner scope closes the file, and so flushes it, before the store is created.
            QFile f(base);
            f.open(QIODevice::WriteOnly);
            f.write(full);
        }
        Preferences prefs(QDir(dir.path()).filePath(QStringLiteral("prefs.ini")));
        InstalledMap installed(QStringLiteral("bg"), publisher.firstState(), base, full.size(), {});
        // The old map is entered as installed before the store loads, so the run starts from a
        // base 91 states behind instead of a full download.
        prefs.setString(OfflineMaps::kInstalledKey, json::toQString(Json::array({installed.toJson()})));
        Lang lang(&prefs);
        OfflineMaps store(clock, prefs, maps, &lang);
        bool loaded = false;
        // The store and the flag are passed as parameters, not captured: the lambda object is gone
        // after this statement, while the coroutine may still be suspended in load().
        [](OfflineMaps &s, bool &flag) -> QCoro::Task<void> {
            co_await s.load();
            flag = true;
        }(store, loaded);
        spinUntil([&] { return loaded; });
        store.useServer(server.url());
        // Both tests are needed, as an empty list that is not loading may just mean that loading
        // has not begun.
        spinUntil([&] { return !store.listLoading() && !store.countries().empty(); });
        // Any other chain length would time different work, so the benchmark stops here.
        if (!store.updatesFor(QStringLiteral("bg")) || store.updatesFor(QStringLiteral("bg"))->size() != kLinks) {
            state.SkipWithError("no chain of 91 links");
            return;
        }

        QElapsedTimer wall;
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // Ticks at 0, 2 and 45 ms leave 43 ms here: the handlers between the last two held the
            // loop that long.
            longest = std::max(longest, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        wall.start();
        sinceTick.start();
        probe.start();
        store.download(QStringLiteral("bg"));
        // Waits only for the store to fall idle, which a failed run may do too; state_ok tells
        // whether the newest state was reached.
        spinUntil([&] { return !store.busy(); });
        probe.stop();
        const double seconds = wall.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        const InstalledMap *map = store.installedMap(QStringLiteral("bg"));
        state.counters["longest_block_ms"] = longest / 1e6;
        state.counters["state_ok"] = map && map->state == publisher.state();
        // Patch files the installed map still lists after the run, or -1 without a map.
        state.counters["merged_files"] = map ? map->patches.size() : -1;
        state.counters["patch_MB"] = [&] {
            qint64 sum = 0;
            // A patch is looked up by the day it leads to, so the days run from 20240102 to
            // 20240401 and the first state has none.
            for (int d = 1; d <= kLinks; ++d)
                sum += publisher.patch(first.addDays(d).toString(QStringLiteral("yyyyMMdd"))).size();
            return sum / 1e6;
        }();
    }
}
BENCHMARK(BM_PatchRun91LinksAndMerge)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
