/*
 * Checks which base map is drawn and which traffic tiles are worth fetching. The base style falls
 * back step by step from a style's own template to the common one. RouteTiles turns route
 * polylines into a set of zoom 12 tiles, and RouteTileProvider uses such a set to pass a request
 * on or answer it with a blank. The provider cases run against a local tile server, whose request
 * count is compared with the usage counter to show that a blank costs neither.
 */
#include "nav/map_tiles.h"

#include "api_fixture.h"
#include "fake_tile_server.h"
#include "nav/tile_usage.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;
using namespace std::chrono_literals;

// At night the order is the style's night template, the common night template, then the style's
// day template. "plain" has no night template, so it gets the common one, and its own day template
// once that is erased too. A template that is no web address counts as absent: "local" has a file
// URL and a relative path, and falls to the common template both times.
TEST(MapTiles, BaseStyleByKeyConfigurationAndTimeOfDay)
{
    const Json config = Json::parse(R"({
        "tiles_url": "https://t/day/{z}/{x}/{y}.png",
        "tiles_url_night": "https://t/night/{z}/{x}/{y}.png",
        "styles": [
            {"key": "full", "day_url": "https://s/full/{z}/{x}/{y}.png", "night_url": "https://s/full-night/{z}/{x}/{y}.png"},
            {"key": "plain", "day_url": "https://s/plain/{z}/{x}/{y}.png"},
            {"key": "bare"},
            {"key": "local", "day_url": "file:///etc/{z}/{x}/{y}.png", "night_url": "tiles/{z}/{x}/{y}.png"}
        ]})");
    // A copy, so erasing the night template leaves config whole for the other rows, which point to
    // it.
    Json noNightAnywhere = config;
    noNightAnywhere.erase("tiles_url_night");
    // The default value stands for the app's own style, the answer for no key, an unknown key or
    // no configuration.
    const BaseStyle own;
    struct Case {
        const char *name;
        std::optional<QString> key;
        const Json *config;
        bool night;
        BaseStyle expected;
    };
    const Json none;
    const Case cases[] = {
        {"no key", std::nullopt, &config, false, own},
        {"the own key", QString("corvane"), &config, true, own},
        {"no configuration", QString("full"), &none, false, own},
        {"a key no longer listed", QString("gone"), &config, false, own},
        {"raster by day", QString("full"), &config, false, {false, "https://s/full/{z}/{x}/{y}.png"}},
        {"its own night template", QString("full"), &config, true, {false, "https://s/full-night/{z}/{x}/{y}.png"}},
        {"the common night template", QString("plain"), &config, true, {false, "https://t/night/{z}/{x}/{y}.png"}},
        {"no night template at all", QString("plain"), &noNightAnywhere, true, {false, "https://s/plain/{z}/{x}/{y}.png"}},
        {"the common day template", QString("bare"), &config, false, {false, "https://t/day/{z}/{x}/{y}.png"}},
        {"no web address by day", QString("local"), &config, false, {false, "https://t/day/{z}/{x}/{y}.png"}},
        {"no web address at night", QString("local"), &config, true, {false, "https://t/night/{z}/{x}/{y}.png"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseBaseStyle(c.key, *c.config, c.night), c.expected) << c.name;
}

TEST(MapTiles, VectorLayerKeyHoldsEverythingThatChangesTheLayer)
{
    // The key joins the arguments in their order with dashes, so a change of language alone
    // already gives another key.
    EXPECT_EQ(vectorLayerKey(false, "bg", 2, true, true), "corvane-false-bg-2-true-true");
    EXPECT_NE(vectorLayerKey(false, "bg", 2, true, true), vectorLayerKey(false, "en", 2, true, true));
    EXPECT_EQ(vectorLayerKey(true, "en", 0, false, false), "corvane-true-en-0-false-false");
}

TEST(RouteTiles, TileNumbers)
{
    struct Case {
        double lat, lng;
        int z;
        // The number is x * 2^z + y, which reaches 4^z - 1. That no longer fits 32 bits at zoom
        // 16, hence the 64-bit type. At zoom 1 the point (0, 0) lies in column 1, row 1, giving 1
        // * 2 + 1 = 3.
        std::int64_t number;
    };
    const Case cases[] = {
        {42.6977, 23.3219, 12, 2313 * 4096 + 1509},
        {0, 0, 1, 3},
        {85.2, 10, 3, 4 * 8 + 0},      // beyond the limit: the first row
        {90, 10, 3, 4 * 8 + 0},        // the pole itself
        {-90, -180, 3, 0 * 8 + 7},     // the last row
        {-85.06, 179.99, 3, 7 * 8 + 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RouteTiles::tileNumber(c.lat, c.lng, c.z), c.number) << c.lat << "," << c.lng << " z" << c.z;
    EXPECT_EQ(RouteTiles::tileNumber(42.6977, 23.3219, 12), 9475557);
}

TEST(RouteTiles, AStraightStepOverThreeTilesMarksTheMiddleOne)
{
    // At zoom 12 a tile is 360/4096 ≈ 0.088° wide: a step from the middle of tile 2000 to the
    // middle of tile 2002 passes through 2001.
    const double w = 360.0 / 4096;
    // The longitude of the middle of column x. Latitude 0.01 is used with it because the equator
    // itself is the border between rows 2047 and 2048.
    auto mid = [&](int x) { return -180 + (x + 0.5) * w; };
    const auto line = std::make_shared<const Polyline>(Polyline{{0.01, mid(2000)}, {0.01, mid(2002)}});
    RouteTiles tiles({line});
    // The remainder by 4096 takes the row back out of the packed number; here it is 2047.
    const int row = int(RouteTiles::tileNumber(0.01, mid(2000), 12) % 4096);
    EXPECT_TRUE(tiles.has(12, 2000, row));
    EXPECT_TRUE(tiles.has(12, 2001, row));
    EXPECT_TRUE(tiles.has(12, 2002, row));
    EXPECT_FALSE(tiles.has(12, 2003, row));
    EXPECT_FALSE(tiles.has(12, 2001, row + 1));
    // A column left of the map must come back as not on the route rather than be taken for another
    // tile.
    EXPECT_FALSE(tiles.has(12, -1, row));
}

TEST(RouteTiles, OnlyTheVerySamePolylinesAreTheSame)
{
    const auto a = std::make_shared<const Polyline>(Polyline{{42, 23}, {42.1, 23.1}});
    const auto b = std::make_shared<const Polyline>(Polyline{{43, 24}});
    RouteTiles tiles({a, b});
    EXPECT_TRUE(tiles.same({a, b}));
    // The order counts as well as the identity of the pointers.
    EXPECT_FALSE(tiles.same({b, a}));
    EXPECT_FALSE(tiles.same({std::make_shared<const Polyline>(*a), b})); // equal points, new polyline
}

namespace {
struct RouteTileProviderTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Runs one request to its end and gives the tile, or nothing when the load gave none or did
    // not finish.
    std::optional<map::TileData> load(map::TileProvider &provider, map::TileId tile)
    {
        map::TileRequest request;
        request.tile = tile;
        request.url = QUrl(server.urlTemplate()
                               .replace("{z}", QString::number(tile.z))
                               .replace("{x}", QString::number(tile.x))
                               .replace("{y}", QString::number(tile.y)));
        request.userAgent = "corvane-test";
        auto out = test::start(provider.load(request));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return out->done; }));
        // The value is optional twice over: whether the task produced a result, and whether that
        // result holds a tile. Both empty cases become one here.
        return out->value.value_or(std::nullopt);
    }

    test::Sandbox sandbox;
    test::FakeTileServer server;
    TileUsage usage;
};
} // namespace

TEST_F(RouteTileProviderTest, OffTheRouteNothingIsRequestedOrCounted)
{
    const auto line = std::make_shared<const Polyline>(Polyline{{42.6977, 23.3219}, {42.15, 24.75}});
    RouteTileProvider provider(usage.trafficProvider(), {line});
    // Dividing by 4096 gives column 2313 and the remainder gives row 1509, so the request hits the
    // tile of the line's first point.
    const std::int64_t on = RouteTiles::tileNumber(42.6977, 23.3219, 12);
    const auto onRoute = load(provider, {12, int(on / 4096), int(on % 4096)});
    ASSERT_TRUE(onRoute);
    EXPECT_FALSE(onRoute->bytes.isEmpty());
    EXPECT_EQ(server.tileRequests(), 1);
    EXPECT_EQ(server.requests()[0].userAgent, "corvane-test");
    EXPECT_EQ(usage.trafficTiles(), 1);

    // Column 100 is near longitude -171, far from the line. The answer is still a tile, one
    // transparent pixel, and it is not cacheable because it depends on the route and not on the
    // tile.
    const auto off = load(provider, {12, 100, 100});
    ASSERT_TRUE(off);
    EXPECT_EQ(off->image.size(), QSize(1, 1));
    EXPECT_EQ(off->image.pixelColor(0, 0).alpha(), 0);
    EXPECT_FALSE(off->cacheable);
    // Comparing the addresses proves that the pixels are shared. constBits is needed for that,
    // since bits would detach the image and give it a copy of its own.
    EXPECT_EQ(off->image.constBits(), RouteTileProvider::blank().constBits()); // one shared image
    EXPECT_EQ(server.tileRequests(), 1);
    EXPECT_EQ(usage.trafficTiles(), 1);
}
