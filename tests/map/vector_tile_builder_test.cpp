#include "map/mvt_writer.h"
#include "map/vector_tile_builder.h"
#include "map/vector_tile_store.h"
#include "test_country.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTest>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

using namespace corvane;
using namespace corvane::map;
using StyleJson = nlohmann::ordered_json;

namespace {

// Two fills and a line over the test country's layers, in one colour set or another.
std::shared_ptr<const Theme> theme(const char *fill, const char *extraLayer = nullptr)
{
    StyleJson layers = StyleJson::array();
    layers.push_back({{"id", "background"}, {"type", "background"}, {"paint", {{"background-color", "#FFFFFF"}}}});
    layers.push_back({{"id", "buildings"}, {"type", "fill"}, {"source-layer", "buildings"}, {"paint", {{"fill-color", fill}}}});
    layers.push_back({{"id", "roads"},
                      {"type", "line"},
                      {"source-layer", "roads"},
                      {"paint", {{"line-color", fill}, {"line-width", 2}}}});
    if (extraLayer)
        layers.push_back({{"id", extraLayer}, {"type", "fill"}, {"source-layer", "water"}, {"paint", {{"fill-color", fill}}}});
    return std::make_shared<const Theme>(readStyle({{"version", 8}, {"layers", layers}}));
}

} // namespace

TEST(VectorTileBuilder, DenseCityTileOfTheTestCountry)
{
    int x = 0, y = 0;
    mapgen::cityTile(14, x, y);
    const std::string bytes = mapgen::generateTile(14, x, y);
    const VectorTile tile = decodeVectorTile(bytes);
    EXPECT_EQ(tile.skippedFeatures, 0);
    // As heavy as the tiles of a dense real city.
    EXPECT_GT(bytes.size(), 20000u);
    size_t vertices = 0, buildings = tile.layer("buildings")->features.size();
    for (const TileLayer &l : tile.layers) {
        for (const TileFeature &f : l.features) {
            for (const auto &p : f.parts)
                vertices += p.size();
        }
    }
    EXPECT_GT(vertices, 10000u);
    EXPECT_GT(buildings, 800u);
    EXPECT_LT(buildings, 1300u);

    const BuiltVectorTile built = buildVectorTile(tile, *theme("#808080"), 14, 14);
    EXPECT_DOUBLE_EQ(built.tilePx, 256);
    ASSERT_EQ(built.buckets.size(), 2u);
    EXPECT_EQ(built.buckets[0].styleLayer, 1u);
    // Two levels over: four times as wide.
    EXPECT_DOUBLE_EQ(buildVectorTile(tile, *theme("#808080"), 14, 16).tilePx, 1024);
}

// A fill tells when one of its polygons covers the whole tile: the map view then leaves out what
// lies under it. Anything short of the whole tile, or a shape that only seems to add up to it,
// must not count.
TEST(VectorTileBuilder, AFillTellsWhenOnePolygonCoversTheWholeTile)
{
    using Rings = std::vector<std::vector<QPointF>>;
    const auto square = [](double a, double b) {
        return std::vector<QPointF>{{a, a}, {b, a}, {b, b}, {a, b}};
    };
    // Holes turn the other way round.
    const auto hole = [](double a, double b) {
        return std::vector<QPointF>{{a, a}, {a, b}, {b, b}, {b, a}};
    };
    struct Case {
        const char *what;
        std::vector<Rings> features; // each a polygon: its outline, then its holes
        bool covers;
        double styleZoom = 14;
    };
    const Case cases[] = {
        {"the tile and its buffer", {{square(-64, 4160)}}, true},
        {"the tile's own edges", {{square(0, 4096)}}, true},
        {"over-zoomed", {{square(-64, 4160)}}, true, 16.5},
        {"a hole in the tile", {{square(-64, 4160), hole(1000, 1100)}}, false},
        {"a hole in the buffer only", {{square(-64, 4160), hole(-60, -10)}}, true},
        {"a corner cut off", {{{{-64, -64}, {4160, -64}, {4160, 4000}, {4000, 4160}, {-64, 4160}}}}, false},
        {"a sliver short", {{square(0, 4095)}}, false},
        {"two halves", {{{{-64, -64}, {2048, -64}, {2048, 4160}, {-64, 4160}}}, {{{2048, -64}, {4160, -64}, {4160, 4160}, {2048, 4160}}}}, false},
        {"a notch in from the side", {{{{-64, -64}, {4160, -64}, {1000, 3000}, {4160, 4160}, {-64, 4160}}}}, false},
        {"a ring crossing itself", {{{{-64, -64}, {4160, -64}, {4160, 4160}, {3000, 4160}, {3000, -2000}, {3100, -2000}, {3100, 4160}, {-64, 4160}}}}, false},
        {"a small polygon then a covering one", {{square(100, 200)}, {square(-64, 4160)}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TileLayerBuilder land("land");
        for (const Rings &rings : c.features)
            land.add(GeometryType::Polygon, rings, {});
        VectorTile tile;
        tile.layers = {land.take()};
        StyleJson layers = StyleJson::array({
            {{"id", "land"}, {"type", "fill"}, {"source-layer", "land"}, {"paint", {{"fill-color", "#00FF00"}}}},
            {{"id", "edge"}, {"type", "line"}, {"source-layer", "land"}, {"paint", {{"line-color", "#000000"}}}},
        });
        const Theme theme = readStyle({{"version", 8}, {"layers", layers}});
        const BuiltVectorTile built = buildVectorTile(tile, theme, 14, c.styleZoom);
        ASSERT_EQ(built.buckets.size(), 2u);
        EXPECT_EQ(built.buckets[0].coversTile, c.covers);
        EXPECT_FALSE(built.buckets[1].coversTile) << "a line covers nothing";
    }
}

TEST(VectorTileStore, NewColoursKeepTheGeometryOtherLayersBuildAgain)
{
    VectorTileStore store;
    store.setTheme(theme("#808080"));
    int x = 0, y = 0;
    mapgen::cityTile(14, x, y);
    const TileId id{14, x, y};
    const std::string bytes = mapgen::generateTile(14, x, y);
    store.insertBytes(id, QByteArray(bytes.data(), qsizetype(bytes.size())));
    const auto waitBuilt = [&] {
        QEventLoop loop;
        QObject::connect(&store, &VectorTileStore::tileReady, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a safety bound only
        store.want({id}, 14);
        if (store.building())
            loop.exec();
    };
    waitBuilt();
    const auto first = store.tile(id);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->buckets.empty());

    // Night colours: the same layers, the same geometry, nothing built again.
    store.setTheme(theme("#202020"));
    store.want({id}, 14);
    EXPECT_EQ(store.building(), 0);
    EXPECT_EQ(store.tile(id), first);

    // Another set of layers builds again.
    store.setTheme(theme("#202020", "water"));
    EXPECT_EQ(store.tile(id), nullptr);
    waitBuilt();
    EXPECT_NE(store.tile(id), nullptr);

    // The buildings in the white of the ground change no pixel: built again without them, and
    // with them once they have a colour of their own again.
    const auto hasBuildings = [&] {
        const auto built = store.tile(id);
        return built && std::any_of(built->buckets.begin(), built->buckets.end(),
                                    [](const VectorBucket &b) { return b.styleLayer == 1; });
    };
    EXPECT_TRUE(hasBuildings());
    store.setTheme(theme("#FFFFFF", "water"));
    waitBuilt();
    ASSERT_NE(store.tile(id), nullptr);
    EXPECT_FALSE(hasBuildings());
    store.setTheme(theme("#202020", "water"));
    waitBuilt();
    EXPECT_TRUE(hasBuildings());
}

namespace {

// Serves the test country, counting requests; its tiles come "from a server" named by `build`.
class CountingProvider : public VectorTileProvider {
public:
    QCoro::Task<QByteArray> provide(int z, int x, int y) override
    {
        ++requests;
        const std::string bytes = mapgen::generateTile(z, x, y);
        co_return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    QString cacheKey(int, int, int) const override { return build; }
    int requests = 0;
    QString build = QStringLiteral("https://maps.example|20250301");
};

} // namespace

TEST(VectorTileStore, ServerTilesComeFromTheDiskCacheOfTheirBuild)
{
    QTemporaryDir dir;
    auto disk = std::make_shared<DiskTileCache>(dir.path(), 1 << 20);
    CountingProvider provider;
    int x = 0, y = 0;
    mapgen::cityTile(12, x, y);
    const TileId id{12, x, y};
    const auto load = [&] {
        VectorTileStore store;
        store.setTheme(theme("#808080"));
        store.setDiskCache(disk);
        store.setProvider(&provider);
        const bool built = QTest::qWaitFor([&] {
            store.want({id}, 12);
            return store.tile(id) != nullptr;
        }, 60000);
        // The disk written before the next store reads it.
        QThreadPool::globalInstance()->waitForDone();
        return built;
    };
    EXPECT_TRUE(load());
    EXPECT_EQ(provider.requests, 1);
    EXPECT_TRUE(load());
    EXPECT_EQ(provider.requests, 1);
    provider.build = QStringLiteral("https://maps.example|20250302");
    EXPECT_TRUE(load());
    EXPECT_EQ(provider.requests, 2);
    // Tiles without a key (installed files) are not kept.
    provider.build.clear();
    EXPECT_TRUE(load());
    EXPECT_TRUE(load());
    EXPECT_EQ(provider.requests, 4);
}

namespace {

// Has no tiles until `filled`.
class LateProvider : public VectorTileProvider {
public:
    QCoro::Task<QByteArray> provide(int z, int x, int y) override
    {
        ++requests;
        if (!filled)
            throw TileProviderError("no tile", 404);
        const std::string bytes = mapgen::generateTile(z, x, y);
        co_return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    int requests = 0;
    bool filled = false;
};

} // namespace

TEST(VectorTileStore, MissingTilesAreAskedAgainAfterAPauseOrWhenTold)
{
    test::Sandbox sandbox;
    LateProvider provider;
    VectorTileStore store;
    store.setTheme(theme("#808080"));
    store.setProvider(&provider);
    int x = 0, y = 0;
    mapgen::cityTile(12, x, y);
    const TileId id{12, x, y};
    store.want({id}, 12);
    EXPECT_EQ(provider.requests, 1);
    sandbox.clock.advance(std::chrono::seconds(29));
    store.want({id}, 12);
    EXPECT_EQ(provider.requests, 1);
    sandbox.clock.advance(std::chrono::seconds(1));
    store.want({id}, 12);
    EXPECT_EQ(provider.requests, 2);
    // The maps behind the provider changed: asked at once.
    provider.filled = true;
    store.retryFailed();
    store.want({id}, 12);
    EXPECT_EQ(provider.requests, 3);
    store.want({id}, 12);
    EXPECT_EQ(store.loading(), 0);
    EXPECT_EQ(store.building(), 1);
}
