// Country file lookups and patch merges.
//   ./build/bench/offline_bench
//   /usr/bin/time -v ./build/bench/offline_bench --benchmark_filter=Merge   (peak memory of the merge)
#include "offline/map_patch.h"
#include "offline/patch_format.h"
#include "offline/pmtiles_file.h"
#include "offline/pmtiles_writer.h"
#include "offline/tile_id.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

using namespace corvane::offline;

namespace {

constexpr int kTiles = 100'000;

template<class T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// A memory figure of /proc/self/status in MiB (Linux): "VmHWM:" is the peak resident memory since
// the last reset, "VmRSS:" the current one.
double statusMiB(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}
double peakRssMiB() { return statusMiB("VmHWM:"); }
double currentRssMiB() { return statusMiB("VmRSS:"); }
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

QByteArray tileContent(quint64 id)
{
    QByteArray b = "tile " + QByteArray::number(id);
    b.append(QByteArray(200, char('a' + id % 26)));
    return b;
}

// A country file of every tile of zooms 0-8 (87,381 tiles, each a few bytes, gzip-compressed as
// shipped) with its entries in 22 leaf directories: about 2.6 MB.
class CountryFile {
public:
    static CountryFile &instance()
    {
        static CountryFile file;
        return file;
    }
    const QString &path() const { return m_path; }
    // `count` tiles drawn at random over all tile ids of the file.
    std::vector<TileXyz> randomTiles(int count, quint32 seed) const
    {
        QRandomGenerator rng(seed);
        std::vector<TileXyz> tiles;
        for (int i = 0; i < count; ++i)
            tiles.push_back(*tileIdToZxy(rng.bounded(quint64(kTileCount))));
        return tiles;
    }
    // Drops the file's pages from the page cache (as if not read since boot).
    void evict() const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
        if (fd >= 0) {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }

    static constexpr quint64 kTileCount = 87'381; // 4^0 + 4^1 + ... + 4^8

private:
    CountryFile()
    {
        // Beside the benchmark rather than in /tmp, which may live in memory.
        m_path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("offline_bench_z0-8.pmtiles"));
        std::vector<PmTileInput> tiles;
        tiles.reserve(kTileCount);
        for (quint64 id = 0; id < kTileCount; ++id) {
            const TileXyz t = *tileIdToZxy(id);
            tiles.push_back({id, QByteArray::number(t.z) + '/' + QByteArray::number(t.x) + '/' + QByteArray::number(t.y)});
        }
        writePmTilesFile(m_path, tiles, {.leafEntries = 4096});
    }
    QString m_path;
};

double cpuSeconds(bool system)
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const timeval &t = system ? u.ru_stime : u.ru_utime;
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// The decoded bytes of every tile asked for, awaited as one batch so that the figure is the
// lookups' and not the harness's.
QCoro::Task<qint64> decodeAll(const PmTilesFile &file, const std::vector<TileXyz> &tiles)
{
    qint64 bytes = 0;
    for (const TileXyz &t : tiles)
        bytes += (co_await file.vectorTile(t.z, t.x, t.y))->size();
    co_return bytes;
}

} // namespace

// 100,000 random lookups of decoded tiles after 5,000 warm-up lookups, one thread: the map screen
// asks for hundreds of tiles a second while panning, so a lookup must cost next to nothing.
// Counters: us_per_lookup, sys_share (the part of the process's CPU time spent in the kernel while
// looking up), rss_added_MiB (resident memory the open file and its lookups added), of which
// rss_file_MiB is the file's own pages.
static void BM_VectorTileLookups(benchmark::State &state)
{
    constexpr int kLookups = 100'000;
    const CountryFile &country = CountryFile::instance();
    malloc_trim(0); // so that memory freed by the fixture does not hide what the lookups add
    const double rssBefore = currentRssMiB();
    const double fileRssBefore = statusMiB("RssFile:");
    auto file = await(PmTilesFile::open(country.path()));
    await(decodeAll(*file, country.randomTiles(5'000, 7)));
    const std::vector<TileXyz> asks = country.randomTiles(kLookups, 42);

    const double user0 = cpuSeconds(false);
    const double sys0 = cpuSeconds(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(await(decodeAll(*file, asks)));
    const double user = cpuSeconds(false) - user0;
    const double sys = cpuSeconds(true) - sys0;

    state.SetItemsProcessed(state.iterations() * kLookups);
    state.counters["us_per_lookup"] = benchmark::Counter(kLookups / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["sys_share"] = user + sys > 0 ? sys / (user + sys) : 0;
    state.counters["rss_added_MiB"] = currentRssMiB() - rssBefore;
    state.counters["rss_file_MiB"] = statusMiB("RssFile:") - fileRssBefore;
    state.counters["file_MiB"] = double(QFile(country.path()).size()) / (1024.0 * 1024.0);
    file->close();
}
BENCHMARK(BM_VectorTileLookups)->Unit(benchmark::kMillisecond);

// Opening the file and its first decoded tile, timed apart: arg 0 with the file in the page cache,
// arg 1 with it dropped from the cache first (a map not read since boot).
static void BM_FirstLookupAfterOpen(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const CountryFile &country = CountryFile::instance();
    const TileXyz tile = country.randomTiles(1, 3).front();
    double openUs = 0;
    double fileRssKiB = 0;
    for (auto _ : state) {
        if (state.range(0))
            country.evict();
        const double fileRssBefore = statusMiB("RssFile:");
        const auto t0 = Clock::now();
        auto file = await(PmTilesFile::open(country.path()));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(await(file->vectorTile(tile.z, tile.x, tile.y)));
        const auto t2 = Clock::now();
        fileRssKiB += (statusMiB("RssFile:") - fileRssBefore) * 1024;
        file->close();
        openUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["open_us"] = openUs / double(state.iterations());
    // The file's pages the open and the first lookup brought into the resident set.
    state.counters["rss_file_KiB"] = fileRssKiB / double(state.iterations());
}
BENCHMARK(BM_FirstLookupAfterOpen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Lookups of random tiles of a 100,000-tile country file whose leaf directories are all cached.
static void BM_TileLookupWarmDirectories(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("de.pmtiles"));
    std::vector<PmTileInput> tiles;
    const quint64 first = zxyToTileId(12, 0, 0);
    for (int i = 0; i < kTiles; ++i)
        tiles.push_back({first + quint64(i), tileContent(i)});
    writePmTilesFile(path, tiles, {.leafEntries = 2048}); // 49 leaves: all fit the cache
    auto file = await(PmTilesFile::open(path));
    for (int i = 0; i < kTiles; i += 2048)
        await(file->tileById(first + quint64(i)));

    QRandomGenerator rng(42);
    std::vector<TileXyz> asks;
    for (int i = 0; i < 4096; ++i)
        asks.push_back(*tileIdToZxy(first + rng.bounded(kTiles)));
    // One awaited batch per iteration, so that the figure is the lookups' and not the harness's.
    auto batch = [&]() -> QCoro::Task<qint64> {
        qint64 bytes = 0;
        for (const TileXyz &t : asks)
            bytes += (co_await file->tile(t.z, t.x, t.y))->size();
        co_return bytes;
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(await(batch()));
    state.SetItemsProcessed(state.iterations() * qint64(asks.size()));
    state.counters["cached_leaves"] = double(file->cachedLeaves());
}
BENCHMARK(BM_TileLookupWarmDirectories);

// Merge of a patch that changes 100,000 tiles with a newer patch of 10,000 entries
// (7,500 changes and 2,500 deletions spread over the same tiles).
static void BM_MergePatch100kWith10k(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString bigPath = QDir(dir.path()).filePath(QStringLiteral("1.patch"));
    const QString smallPath = QDir(dir.path()).filePath(QStringLiteral("2.patch"));
    {
        // Written piece by piece, so that the fixture does not inflate the process's peak memory.
        QFile f(bigPath);
        f.open(QIODevice::WriteOnly);
        f.write(encodePatchHeader({QStringLiteral("20250101"), QStringLiteral("20250102"), 0, quint32(kTiles), 0}));
        for (int i = 0; i < kTiles; ++i) {
            QByteArray entry;
            appendChangedEntry(entry, quint64(i), 1, qint32(tileContent(i).size()));
            f.write(entry);
        }
        for (int i = 0; i < kTiles; ++i)
            f.write(tileContent(i));
    }
    {
        std::vector<PatchChange> changed;
        std::vector<PatchDeletion> deleted;
        for (int i = 0; i < 10'000; ++i) {
            const quint64 id = quint64(i) * 10 + 3;
            if (i % 4 == 3)
                deleted.push_back({id, 2});
            else
                changed.push_back({id, 1 + i % 3, "new " + tileContent(id)});
        }
        QFile f(smallPath);
        f.open(QIODevice::WriteOnly);
        f.write(encodePatch(QStringLiteral("20250102"), QStringLiteral("20250103"), 0, changed, deleted));
    }
    auto big = await(MapPatch::open(bigPath));
    auto small = await(MapPatch::open(smallPath));
    const QString out = QDir(dir.path()).filePath(QStringLiteral("de-20250101-20250103.merged.patch"));

    const double before = currentRssMiB();
    resetPeakRss();
    for (auto _ : state)
        await(MapPatch::merge({big.get(), small.get()}, out));
    state.counters["peak_rss_MiB"] = peakRssMiB();
    state.counters["rss_before_MiB"] = before;
    state.counters["out_MiB"] = double(QFile(out).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_MergePatch100kWith10k)->Unit(benchmark::kMillisecond);

// The same merge shape over runs a thousand times longer: time and memory stay flat because the
// merge walks runs, not tile ids.
static void BM_MergeLongRuns(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString a = QDir(dir.path()).filePath(QStringLiteral("1.patch"));
    const QString b = QDir(dir.path()).filePath(QStringLiteral("2.patch"));
    std::vector<PatchChange> changed;
    for (int i = 0; i < kTiles; ++i)
        changed.push_back({quint64(i) * 1000, 1000, "x"});
    QFile fa(a);
    fa.open(QIODevice::WriteOnly);
    fa.write(encodePatch("1", "2", 0, changed, {}));
    fa.close();
    std::vector<PatchDeletion> deleted;
    for (int i = 0; i < 10'000; ++i)
        deleted.push_back({quint64(i) * 10'000 + 500, 1000});
    QFile fb(b);
    fb.open(QIODevice::WriteOnly);
    fb.write(encodePatch("2", "3", 0, {}, deleted));
    fb.close();
    auto pa = await(MapPatch::open(a));
    auto pb = await(MapPatch::open(b));
    const QString out = QDir(dir.path()).filePath(QStringLiteral("merged.patch"));
    resetPeakRss();
    for (auto _ : state)
        await(MapPatch::merge({pa.get(), pb.get()}, out));
    state.counters["tile_ids"] = 1e8;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(BM_MergeLongRuns)->Unit(benchmark::kMillisecond);

// A fresh install that catches up a quarter of a year: 91 daily patches of 2,000 entries each.
static void BM_MergeChainOf91(benchmark::State &state)
{
    QTemporaryDir dir;
    QRandomGenerator rng(5);
    std::vector<std::unique_ptr<MapPatch>> patches;
    for (int day = 0; day < 91; ++day) {
        std::vector<PatchChange> changed;
        std::vector<PatchDeletion> deleted;
        quint64 id = rng.bounded(50);
        for (int i = 0; i < 2000; ++i) {
            if (rng.bounded(5) == 0)
                deleted.push_back({id, 1 + int(rng.bounded(3))});
            else
                changed.push_back({id, 1, "d" + QByteArray::number(day) + "-" + QByteArray::number(i)});
            id += 4 + rng.bounded(100);
        }
        const QString path = QDir(dir.path()).filePath(QStringLiteral("%1.patch").arg(day));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(encodePatch(QString::number(day), QString::number(day + 1), 0, changed, deleted));
        f.close();
        patches.push_back(await(MapPatch::open(path)));
    }
    std::vector<const MapPatch *> chain;
    for (const auto &p : patches)
        chain.push_back(p.get());
    const QString out = QDir(dir.path()).filePath(QStringLiteral("merged.patch"));
    for (auto _ : state)
        await(MapPatch::merge(chain, out));
}
BENCHMARK(BM_MergeChainOf91)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
