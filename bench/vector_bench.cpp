// Everything a vector tile needs before a frame can draw it, on one core: decode, filters,
// tessellation and the glyphs of its labels, for the heaviest tiles of the test country at levels
// 14 and 10. Prints bytes, vertices and labels of each tile.
#include "map/vector_tile_builder.h"
#include "offline/map_style.h"
#include "test_country.h"

#include <QGuiApplication>
#include <QRawFont>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace corvane;

namespace {

struct Heaviest {
    int z, x, y;
    std::string bytes;
};

Heaviest heaviest(int z)
{
    Heaviest best{z, 0, 0, {}};
    for (auto &t : mapgen::generateTestCountry(z, z)) {
        if (t.bytes.size() > best.bytes.size())
            best = {t.z, t.x, t.y, std::move(t.bytes)};
    }
    return best;
}

const map::Theme &theme()
{
    static const map::Theme t = map::readStyle(offline::offlineStyleJson("bg", false, false));
    return t;
}

void buildTile(benchmark::State &state, int z)
{
    static std::map<int, Heaviest> tiles;
    if (!tiles.contains(z))
        tiles[z] = heaviest(z);
    const Heaviest &t = tiles[z];
    QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("Noto Sans"), 14));
    size_t vertices = 0, labels = 0, glyphs = 0;
    for (auto _ : state) {
        const map::VectorTile decoded = map::decodeVectorTile(t.bytes);
        const map::BuiltVectorTile built = map::buildVectorTile(decoded, theme(), z, z);
        glyphs = 0;
        for (const map::VectorLabel &l : built.labels) {
            const auto indexes = font.glyphIndexesForString(QString::fromStdString(l.text));
            const auto advances = font.advancesForGlyphIndexes(indexes);
            glyphs += size_t(indexes.size() + advances.size()) / 2;
        }
        vertices = built.vertices;
        labels = built.labels.size();
        benchmark::DoNotOptimize(built);
    }
    state.counters["bytes"] = double(t.bytes.size());
    state.counters["vertices"] = double(vertices);
    state.counters["labels"] = double(labels);
    state.counters["glyphs"] = double(glyphs);
    state.SetLabel(std::to_string(t.z) + "/" + std::to_string(t.x) + "/" + std::to_string(t.y));
}

void BM_HeaviestTile14(benchmark::State &state) { buildTile(state, 14); }
void BM_HeaviestTile10(benchmark::State &state) { buildTile(state, 10); }
BENCHMARK(BM_HeaviestTile14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaviestTile10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
