#include "map/mvt.h"
#include "map/mvt_writer.h"

#include <gtest/gtest.h>
#include <protozero/pbf_writer.hpp>

using namespace corvane::map;

namespace {

// A tile of one layer "roads" (keys "kind", values "minor_road") holding one feature with the
// given raw tags and geometry integers, and a second, sound feature after it.
std::string tileWith(std::vector<uint32_t> tags, std::vector<uint32_t> geometry, uint32_t type = 2)
{
    std::string bytes;
    protozero::pbf_writer tile(bytes);
    protozero::pbf_writer layer(tile, 3);
    layer.add_uint32(15, 2);
    layer.add_string(1, "roads");
    {
        protozero::pbf_writer f(layer, 2);
        if (!tags.empty())
            f.add_packed_uint32(2, tags.begin(), tags.end());
        f.add_enum(3, int32_t(type));
        f.add_packed_uint32(4, geometry.begin(), geometry.end());
    }
    {
        protozero::pbf_writer f(layer, 2);
        const std::vector<uint32_t> good{9, 2, 2, 10, 4, 4}; // move to (1,1), line to (3,3)
        f.add_enum(3, 2);
        f.add_packed_uint32(4, good.begin(), good.end());
    }
    layer.add_string(3, "kind");
    {
        protozero::pbf_writer v(layer, 4);
        v.add_string(1, "minor_road");
    }
    layer.add_uint32(5, 4096);
    return bytes;
}

} // namespace

TEST(VectorTileDecoder, ReadsBackWhatTheWriterWrote)
{
    TileLayerBuilder roads("roads");
    roads.add(GeometryType::LineString, {{{0, 0}, {100, 50}, {200, 50}}},
              {{"kind", std::string("major_road")}, {"is_tunnel", true}, {"kind_detail", 4.0}, {"ref", std::string("A1")}});
    // An outline (clockwise on screen) with a hole, then a second outline: one multi-polygon.
    TileLayerBuilder water("water", 512);
    water.add(GeometryType::Polygon,
              {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{20, 20}, {20, 80}, {80, 80}, {80, 20}},
               {{200, 200}, {300, 200}, {300, 300}}},
              {{"name", std::string("Искър")}, {"area", -2.5}});
    TileLayerBuilder places("places");
    places.add(GeometryType::Point, {{{10, 20}}, {{-5, 4100}}}, {{"flag", false}});
    VectorTile in;
    in.layers = {roads.take(), water.take(), places.take()};

    const VectorTile out = decodeVectorTile(encodeVectorTile(in));
    ASSERT_EQ(out.layers.size(), 3u);
    EXPECT_EQ(out.skippedFeatures, 0);
    const TileLayer &r = *out.layer("roads");
    ASSERT_EQ(r.features.size(), 1u);
    const TileFeature &road = r.features[0];
    EXPECT_EQ(road.type, GeometryType::LineString);
    EXPECT_EQ(road.parts, (std::vector<std::vector<QPointF>>{{{0, 0}, {100, 50}, {200, 50}}}));
    // A bool stays a bool; whole numbers read as numbers.
    EXPECT_EQ(*r.property(road, "is_tunnel"), FeatureValue(true));
    EXPECT_EQ(*r.property(road, "kind_detail"), FeatureValue(4.0));
    EXPECT_EQ(*r.property(road, "ref"), FeatureValue(std::string("A1")));
    EXPECT_EQ(r.property(road, "name"), nullptr);

    const TileLayer &w = *out.layer("water");
    EXPECT_EQ(w.extent, 512u);
    const TileFeature &lake = w.features[0];
    EXPECT_EQ(lake.type, GeometryType::Polygon);
    ASSERT_EQ(lake.parts.size(), 3u);
    EXPECT_EQ(lake.polygons, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(*w.property(lake, "area"), FeatureValue(-2.5));
    EXPECT_EQ(*w.property(lake, "name"), FeatureValue(std::string("Искър")));

    const TileFeature &pts = out.layer("places")->features[0];
    EXPECT_EQ(pts.parts, (std::vector<std::vector<QPointF>>{{{10, 20}}, {{-5, 4100}}}));
    EXPECT_EQ(*out.layer("places")->property(pts, "flag"), FeatureValue(false));
}

// Malformed bytes: a whole tile that cannot be read is an error; a feature that cannot be read is
// left out and the rest of its layer kept.
TEST(VectorTileDecoder, MalformedCorpusGivesErrorsOrSkippedFeatures)
{
    struct Case {
        const char *name;
        std::string bytes;
        bool error;
    };
    const std::string huge = tileWith({}, {(1u << 28) << 3 | 1, 2, 2});
    const std::vector<Case> cases{
        {"empty", "", false},
        {"gzip bytes", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8), true},
        {"truncated varint", std::string("\x1a\x80", 2), true},
        {"length past the end", std::string("\x1a\x10\x0a\x01\x61", 5), true},
        {"unknown wire type", std::string("\x1f\x00", 2), true},
        {"layer with extent 0", std::string("\x1a\x05\x0a\x01\x61\x28\x00", 7), true},
        {"huge move-to count", huge, false},
        {"line-to count past the end", tileWith({}, {9, 2, 2, (5u << 3) | 2, 1, 1}), false},
        {"unknown command", tileWith({}, {9, 2, 2, (1u << 3) | 5, 1, 1}), false},
        {"line-to without move-to", tileWith({}, {(1u << 3) | 2, 1, 1}), false},
        {"close-path in a line", tileWith({}, {9, 2, 2, 10, 4, 4, 15}), false},
        {"polygon ring left open", tileWith({}, {9, 2, 2, (2u << 3) | 2, 4, 0, 0, 4}, 3), false},
        {"key index past the keys", tileWith({5, 0}, {9, 2, 2, 10, 4, 4}), false},
        {"value index past the values", tileWith({0, 3}, {9, 2, 2, 10, 4, 4}), false},
        {"odd number of tags", tileWith({0}, {9, 2, 2, 10, 4, 4}), false},
        {"unknown geometry type", tileWith({}, {9, 2, 2, 10, 4, 4}, 9), false},
        {"empty geometry", tileWith({}, {}), false},
        {"cut inside a feature", huge.substr(0, 12), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error) {
            EXPECT_THROW(decodeVectorTile(c.bytes), TileDecodeError);
            continue;
        }
        const VectorTile tile = decodeVectorTile(c.bytes);
        if (c.bytes.empty()) {
            EXPECT_TRUE(tile.layers.empty());
            continue;
        }
        // The malformed feature skipped, the sound one kept.
        EXPECT_EQ(tile.skippedFeatures, 1);
        ASSERT_EQ(tile.layers.size(), 1u);
        ASSERT_EQ(tile.layers[0].features.size(), 1u);
        EXPECT_EQ(tile.layers[0].features[0].parts.front().back(), QPointF(3, 3));
    }
}

TEST(VectorTileDecoder, ErrorMessageSaysWhatIsWrong)
{
    try {
        decodeVectorTile(std::string("\x1f\x8b\x08\x00", 4));
        FAIL();
    } catch (const TileDecodeError &e) {
        EXPECT_STREQ(e.what(), "vector tile: the bytes are gzip-compressed");
    }
}
