// Everything a vector tile needs before a frame can draw it, on one core: decode, filters,
// tessellation and the glyphs of its labels, for the heaviest tiles of the test country at levels
// 14 and 10, and the decode of the same tiles alone. Prints bytes, vertices and labels of each tile.
// The glyphs are drawn into an empty glyph atlas each time, as for a tile whose names the view has
// not shown yet.
//
// BM_PlaceLabelsCity places the labels of the 5 x 4 level-14 tiles round the capital on a
// 1280 x 720 screen, turned 30 degrees and enlarged as the navigation screen shows them: the
// placement each frame of the map runs on the event loop's thread, with nothing kept (/0) and with
// the texts shaped in the last pass kept (/1).
//
// BM_Fill* reads every feature and cuts every polygon into triangles, style aside: the work that
// bench/vector_peer.mjs does with the JavaScript reader (see there how to run it), so that the two
// can be compared on the same tiles. `--write-tiles=<dir>` saves the tiles for it.
#include "map/glyph_atlas.h"
#include "map/vector_labels.h"
#include "map/vector_tessellate.h"
#include "map/vector_tile_builder.h"
#include "offline/map_style.h"
#include "test_country.h"

#include <QGuiApplication>
#include <QRawFont>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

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

const Heaviest &tileAt(int z)
{
    static std::map<int, Heaviest> tiles;
    if (!tiles.contains(z))
        tiles[z] = heaviest(z);
    return tiles[z];
}

// The reader alone: bytes to layers and features.
void decodeTile(benchmark::State &state, int z)
{
    const Heaviest &t = tileAt(z);
    size_t features = 0;
    map::VectorTile decoded; // reused, as on a worker thread
    for (auto _ : state) {
        map::decodeVectorTile(t.bytes, decoded);
        features = 0;
        for (const map::TileLayer &l : decoded.layers)
            features += l.features.size();
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["bytes"] = double(t.bytes.size());
    state.counters["features"] = double(features);
    state.SetLabel(std::to_string(t.z) + "/" + std::to_string(t.x) + "/" + std::to_string(t.y));
}

void buildTile(benchmark::State &state, int z)
{
    const Heaviest &t = tileAt(z);
    size_t vertices = 0, labels = 0, glyphs = 0;
    map::VectorTile decoded;
    for (auto _ : state) {
        map::decodeVectorTile(t.bytes, decoded);
        const map::BuiltVectorTile built = map::buildVectorTile(decoded, theme(), z, z);
        map::GlyphAtlas atlas;
        glyphs = 0;
        for (const map::VectorLabel &l : built.labels) {
            const QRawFont font = map::labelRawFont(l.size);
            const map::StyleLayer &layer = theme().layers[l.styleLayer];
            const map::GlyphAtlas::Style style{int(std::lround(l.size)), layer.color.rgba(), layer.haloColor.rgba(),
                                               int(std::lround(layer.haloWidth * 10))};
            const auto indexes = font.glyphIndexesForString(QString::fromStdString(l.text));
            const auto advances = font.advancesForGlyphIndexes(indexes);
            for (quint32 g : indexes)
                benchmark::DoNotOptimize(atlas.cell(g, style, 1));
            glyphs += size_t(advances.size());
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

// Every feature read, every polygon in triangles.
void fillTile(benchmark::State &state, int z)
{
    const Heaviest &t = tileAt(z);
    map::TriangleMesh triangles; // corners and indexes, as the tile builder and the JavaScript peer make them
    size_t count = 0;
    map::VectorTile decoded;
    for (auto _ : state) {
        map::decodeVectorTile(t.bytes, decoded);
        count = 0;
        for (const map::TileLayer &l : decoded.layers) {
            for (const map::TileFeature &f : l.features) {
                if (f.type != map::GeometryType::Polygon)
                    continue;
                for (size_t k = 0; k < f.polygons.size(); ++k) {
                    const size_t end = k + 1 < f.polygons.size() ? f.polygons[k + 1] : f.parts.size();
                    triangles.clear();
                    map::earClip(f.parts.subspan(f.polygons[k], end - f.polygons[k]), triangles);
                    count += triangles.indices.size() / 3;
                }
            }
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["bytes"] = double(t.bytes.size());
    state.counters["triangles"] = double(count);
    state.SetLabel(std::to_string(t.z) + "/" + std::to_string(t.x) + "/" + std::to_string(t.y));
}

// Arguments: whether the shaped texts are kept from one pass to the next, as the map view keeps them.
void BM_PlaceLabelsCity(benchmark::State &state)
{
    int cx = 0, cy = 0;
    mapgen::cityTile(14, cx, cy);
    const QTransform turned = QTransform().translate(640, 360).rotate(30).scale(1.23, 1.23).translate(-640, -512);
    std::vector<map::LabelSource> sources;
    for (int dy = -2; dy <= 1; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const map::VectorTile tile = map::decodeVectorTile(mapgen::generateTile(14, cx + dx, cy + dy));
            auto built = std::make_shared<const map::BuiltVectorTile>(map::buildVectorTile(tile, theme(), 14, 14));
            const QPointF origin((dx + 2) * 256.0, (dy + 2) * 256.0);
            sources.push_back({built, [origin, turned](QPointF p) { return turned.map(origin + p); }});
        }
    }
    const QRectF view(0, 0, 1280, 720);
    size_t placed = 0;
    map::LabelCache cache;
    for (auto _ : state) {
        const std::vector<map::PlacedLabel> labels =
            state.range(0) ? map::placeLabels(sources, theme(), view, cache) : map::placeLabels(sources, theme(), view);
        placed = labels.size();
        benchmark::DoNotOptimize(labels);
    }
    state.counters["labels"] = double(placed);
}
BENCHMARK(BM_PlaceLabelsCity)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HeaviestTile14(benchmark::State &state) { buildTile(state, 14); }
void BM_HeaviestTile10(benchmark::State &state) { buildTile(state, 10); }
BENCHMARK(BM_HeaviestTile14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaviestTile10)->Unit(benchmark::kMillisecond);
void BM_DecodeHeaviestTile14(benchmark::State &state) { decodeTile(state, 14); }
void BM_DecodeHeaviestTile10(benchmark::State &state) { decodeTile(state, 10); }
BENCHMARK(BM_DecodeHeaviestTile14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeHeaviestTile10)->Unit(benchmark::kMicrosecond);
void BM_FillHeaviestTile14(benchmark::State &state) { fillTile(state, 14); }
void BM_FillHeaviestTile10(benchmark::State &state) { fillTile(state, 10); }
BENCHMARK(BM_FillHeaviestTile14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillHeaviestTile10)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        constexpr std::string_view kWrite = "--write-tiles=";
        if (std::strncmp(argv[i], kWrite.data(), kWrite.size()) != 0)
            continue;
        for (const int z : {14, 10}) {
            const Heaviest &t = tileAt(z);
            const std::string file = std::string(argv[i] + kWrite.size()) + "/" + std::to_string(t.z) + "-"
                                     + std::to_string(t.x) + "-" + std::to_string(t.y) + ".mvt";
            std::ofstream(file, std::ios::binary) << t.bytes;
            std::printf("%s\n", file.c_str());
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
