/*
 * Checks the vector tile decoder from the outside: bytes go in, and the tests compare layers,
 * features, properties and refusals with values written out by hand. One test encodes tiles with
 * the project's own writer, but the malformed ones are assembled field by field with protozero or
 * given as raw bytes. Damage is expected to stay as local as possible: a bad feature costs only
 * itself, a bad layer only that layer, and an exception is for bytes whose outer structure cannot
 * be followed. The last larger test decodes many tiles into one object and compares each result
 * with a fresh decode, using plain copies that do not depend on the tile.
 */
#include "map/mvt.h"
#include "map/mvt_writer.h"
#include "test_country.h"

#include <gtest/gtest.h>
#include <protozero/pbf_writer.hpp>

#include <functional>

using namespace corvane::map;

namespace corvane::map {
// GoogleTest finds this printer by argument-dependent lookup, so it has to live in the namespace
// of TileRefusal. Without it a failed comparison of refusals would not print in this readable
// form.
void PrintTo(const TileRefusal &r, std::ostream *os)
{
    *os << "{layer " << r.layerIndex << " \"" << r.layer << "\": " << r.reason << ", features " << r.features << "}";
}
} // namespace corvane::map

namespace {

// Copies the points of each part into ordinary vectors, so that a feature's geometry can be
// compared with a nested brace list in a single EXPECT_EQ.
std::vector<std::vector<QPointF>> partsOf(const TileFeature &f)
{
    std::vector<std::vector<QPointF>> parts;
    for (const TilePart &p : f.parts)
        parts.emplace_back(p.begin(), p.end());
    return parts;
}

// Everything a reader of the tile sees, as plain values.
struct TileContent {
    struct Feature {
        uint64_t id;
        GeometryType type;
        // Keys and values are stored resolved, not as indexes, so two tiles compare equal by what
        // their properties say, in the order the feature lists them.
        std::vector<std::pair<std::string, FeatureValue>> properties;
        std::vector<std::vector<QPointF>> parts;
        // Indexes into parts, each marking the outline that begins a polygon.
        std::vector<uint32_t> polygons;
        bool operator==(const Feature &) const = default;
    };
    std::vector<std::pair<std::string, std::vector<Feature>>> layers;
    // Runs parallel to layers: entry i is the extent of layer i.
    std::vector<uint32_t> extents;
    std::vector<TileRefusal> refusals;
    bool operator==(const TileContent &) const = default;
};

// Builds a deep copy with strings, values and points of its own, so the result stays valid after
// the tile is decoded into again or moved from.
TileContent contentOf(const VectorTile &tile)
{
    TileContent c;
    for (const TileLayer &l : tile.layers) {
        // The reference points into c.layers and holds only until the next emplace_back there,
        // which comes after this layer's features are done.
        auto &features = c.layers.emplace_back(l.name, std::vector<TileContent::Feature>{}).second;
        c.extents.push_back(l.extent);
        for (const TileFeature &f : l.features) {
            TileContent::Feature out{f.id, f.type, {}, partsOf(f), {f.polygons.begin(), f.polygons.end()}};
            // A tag is a pair of indexes into the tables of its own layer, so it can be resolved
            // only together with that layer. The lookups have no range check and rely on the
            // decoder having refused features whose indexes are too large.
            for (const auto &[k, v] : f.tags)
                out.properties.emplace_back(l.keys[k], l.values[v]);
            features.push_back(std::move(out));
        }
    }
    c.refusals = tile.refusals;
    return c;
}

// A tile of one layer "roads" (keys "kind", values "minor_road") holding one feature with the
// given raw tags and geometry integers, and a second, sound feature after it.
std::string tileWith(std::vector<uint32_t> tags, std::vector<uint32_t> geometry, uint32_t type = 2)
{
    std::string bytes;
    protozero::pbf_writer tile(bytes);
    protozero::pbf_writer layer(tile, 3);
    // Field numbers in a layer message are 15 for the version, 1 for the name, 2 for a feature, 3
    // for a key, 4 for a value and 5 for the extent.
    layer.add_uint32(15, 2);
    layer.add_string(1, "roads");
    {
        // The nested writer needs a scope of its own: its destructor completes the message length,
        // and the parent must not be written to before that.
        protozero::pbf_writer f(layer, 2);
        if (!tags.empty())
            f.add_packed_uint32(2, tags.begin(), tags.end());
        // The type goes in as a bare number, so a test can write one the format does not define,
        // such as 9. Lines are 2 and polygons 3.
        f.add_enum(3, int32_t(type));
        f.add_packed_uint32(4, geometry.begin(), geometry.end());
    }
    {
        protozero::pbf_writer f(layer, 2);
        // A command integer is count << 3 | id, with id 1 for move-to, 2 for line-to and 7 for
        // close-path, so 9 is one move-to and 10 one line-to. Parameters are zigzag-coded steps
        // from the previous point: 2 means +1 and 4 means +2, which takes (1,1) to (3,3).
        const std::vector<uint32_t> good{9, 2, 2, 10, 4, 4}; // move to (1,1), line to (3,3)
        f.add_enum(3, 2);
        f.add_packed_uint32(4, good.begin(), good.end());
    }
    // The key and value tables follow the features that index them. The decoder therefore cannot
    // judge a feature's tags from what it has read of the layer up to that feature.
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
    // With y pointing down, the first ring has a signed area of +10000, the second -3600 and the
    // third +5000. The sign is what tells an outline from a hole, so reversing the point order of
    // a ring changes which polygon it belongs to.
    water.add(GeometryType::Polygon,
              {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{20, 20}, {20, 80}, {80, 80}, {80, 20}},
               {{200, 200}, {300, 200}, {300, 300}}},
              {{"name", std::string("Искър")}, {"area", -2.5}});
    TileLayerBuilder places("places");
    // Each point is a part of its own. The second has a negative x and a y beyond 4096, and must
    // come back unchanged, not clipped to the tile.
    places.add(GeometryType::Point, {{{10, 20}}, {{-5, 4100}}}, {{"flag", false}});
    VectorTile in;
    in.layers = {roads.take(), water.take(), places.take()};

    const VectorTile out = decodeVectorTile(encodeVectorTile(in));
    // An assertion that stops the test, because the pointers returned by layer() are dereferenced
    // below without a check.
    ASSERT_EQ(out.layers.size(), 3u);
    EXPECT_EQ(out.skippedFeatures, 0);
    const TileLayer &r = *out.layer("roads");
    ASSERT_EQ(r.features.size(), 1u);
    const TileFeature &road = r.features[0];
    EXPECT_EQ(road.type, GeometryType::LineString);
    EXPECT_EQ(partsOf(road), (std::vector<std::vector<QPointF>>{{{0, 0}, {100, 50}, {200, 50}}}));
    // A bool stays a bool; whole numbers read as numbers.
    EXPECT_EQ(*r.property(road, "is_tunnel"), FeatureValue(true));
    EXPECT_EQ(*r.property(road, "kind_detail"), FeatureValue(4.0));
    EXPECT_EQ(*r.property(road, "ref"), FeatureValue(std::string("A1")));
    // The key "name" exists only in the water layer, so a null here also shows that the layers'
    // key tables are kept apart.
    EXPECT_EQ(r.property(road, "name"), nullptr);

    const TileLayer &w = *out.layer("water");
    EXPECT_EQ(w.extent, 512u);
    const TileFeature &lake = w.features[0];
    EXPECT_EQ(lake.type, GeometryType::Polygon);
    ASSERT_EQ(lake.parts.size(), 3u);
    // Parts 0 and 2 start polygons; part 1 lies between them and so is the hole of the first.
    EXPECT_EQ(std::vector<uint32_t>(lake.polygons.begin(), lake.polygons.end()), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(*w.property(lake, "area"), FeatureValue(-2.5));
    EXPECT_EQ(*w.property(lake, "name"), FeatureValue(std::string("Искър")));

    const TileFeature &pts = out.layer("places")->features[0];
    EXPECT_EQ(partsOf(pts), (std::vector<std::vector<QPointF>>{{{10, 20}}, {{-5, 4100}}}));
    EXPECT_EQ(*out.layer("places")->property(pts, "flag"), FeatureValue(false));
}

// Malformed bytes: a whole tile that cannot be read is an error; a feature that cannot be read is
// left out and the rest of its layer kept.
TEST(VectorTileDecoder, MalformedCorpusGivesErrorsOrSkippedFeatures)
{
    struct Case {
        const char *name;
        std::string bytes;
        // True when the whole tile must throw. Otherwise the bytes are either empty or hold one
        // bad feature followed by a sound one.
        bool error;
    };
    // The move-to claims 268,435,456 points but only one pair of parameters follows, so the count
    // cannot be trusted for sizing memory. Cut to 12 bytes for the last case, the same tile has a
    // layer length that runs past the end, which is a fault of the tile and no longer of the
    // feature.
    const std::string huge = tileWith({}, {(1u << 28) << 3 | 1, 2, 2});
    // Raw strings carry an explicit length because some contain zero bytes, which would end them
    // early. The byte 0x1a is field 3 (a layer) with wire type 2, while 0x1f is field 3 with wire
    // type 7, which does not exist. A final 0x80 announces another varint byte that never comes,
    // and 0x10 promises 16 bytes where three follow.
    const std::vector<Case> cases{
        {"empty", "", false},
        {"gzip bytes", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8), true},
        {"truncated varint", std::string("\x1a\x80", 2), true},
        {"length past the end", std::string("\x1a\x10\x0a\x01\x61", 5), true},
        {"unknown wire type", std::string("\x1f\x00", 2), true},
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
        // Zero bytes are a valid tile without layers, so there is no sound feature to look for.
        if (c.bytes.empty()) {
            EXPECT_TRUE(tile.layers.empty());
            continue;
        }
        // The malformed feature skipped, the sound one kept.
        EXPECT_EQ(tile.skippedFeatures, 1);
        ASSERT_EQ(tile.layers.size(), 1u);
        ASSERT_EQ(tile.layers[0].features.size(), 1u);
        // Coordinates are relative, so this end point also shows that the sound feature starts
        // from (0,0) again and not from where the skipped one stopped.
        EXPECT_EQ(tile.layers[0].features[0].parts.front().back(), QPointF(3, 3));
    }
}

namespace {

using LayerBody = std::function<void(protozero::pbf_writer &layer)>;

// A line feature from (1,1) to (3,3).
void soundFeature(protozero::pbf_writer &layer)
{
    protozero::pbf_writer f(layer, 2);
    const std::vector<uint32_t> line{9, 2, 2, 10, 4, 4};
    f.add_enum(3, 2);
    f.add_packed_uint32(4, line.begin(), line.end());
}

// The fields of a sound layer "bad" with one sound feature, in the order a writer puts them;
// `skip` leaves one out by its field number.
void soundLayer(protozero::pbf_writer &layer, uint32_t skip = 0)
{
    // The default of 0 matches no field and leaves everything in. Only 15, 1 and 5 can be skipped,
    // which lets a caller write its own version of that field before or after this call without
    // having it twice.
    if (skip != 15)
        layer.add_uint32(15, 2);
    if (skip != 1)
        layer.add_string(1, "bad");
    soundFeature(layer);
    layer.add_string(3, "kind");
    {
        protozero::pbf_writer v(layer, 4);
        v.add_string(1, "road");
    }
    if (skip != 5)
        layer.add_uint32(5, 4096);
}

// A tile of three layers: "good", the layer `body` writes, and "after".
std::string sandwich(const LayerBody &body)
{
    std::string bytes;
    protozero::pbf_writer tile(bytes);
    // The empty name marks the place where the body is written, so the layer under test has index
    // 1.
    for (const char *name : {"good", "", "after"}) {
        protozero::pbf_writer layer(tile, 3);
        if (*name) {
            layer.add_uint32(15, 2);
            layer.add_string(1, name);
            soundFeature(layer);
        } else {
            body(layer);
        }
    }
    return bytes;
}

// The sound layer's bytes with `tail` appended raw, as the middle layer.
std::string sandwichRaw(const std::string &tail)
{
    // The layer is built apart so that the tail counts towards its length. The tile around it
    // stays well formed, and the decoder can step over the broken layer to reach "after".
    std::string layerBytes;
    {
        protozero::pbf_writer layer(layerBytes);
        soundLayer(layer);
    }
    layerBytes += tail;
    std::string bytes;
    protozero::pbf_writer tile(bytes);
    for (const char *name : {"good", "", "after"}) {
        if (!*name) {
            tile.add_message(3, layerBytes);
            continue;
        }
        protozero::pbf_writer layer(tile, 3);
        layer.add_uint32(15, 2);
        layer.add_string(1, name);
        soundFeature(layer);
    }
    return bytes;
}

std::vector<std::string> layerNames(const VectorTile &tile)
{
    std::vector<std::string> names;
    for (const TileLayer &l : tile.layers)
        names.push_back(l.name);
    return names;
}

} // namespace

// A layer that cannot be read as written is refused whole, with its reason; the layers around it
// stay.
TEST(VectorTileDecoder, AMalformedLayerIsRefusedAndTheOthersKept)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::string layer; // as named in the refusal
        std::string reason;
    };
    // The sound layer already holds value 0, so the value written here is number 1, the index that
    // the expected reasons name.
    const auto value = [](const std::function<void(protozero::pbf_writer &)> &write) {
        return sandwich([write](protozero::pbf_writer &layer) {
            soundLayer(layer);
            protozero::pbf_writer v(layer, 4);
            write(v);
        });
    };
    // Bad versions are written ahead of the name, yet the refusal must still say "bad", so the
    // name has to be found after the fault. The text in brackets is the message of protozero's own
    // exception. In the raw tails 0x28 is the extent as a varint, 0x1a a key and 0x22 a value:
    // 0x7f promises 127 bytes where four follow, and a varint may take at most ten bytes.
    const std::vector<Case> cases{
        {"no version", sandwich([](auto &l) { soundLayer(l, 15); }), "bad", "no version"},
        {"version 3", sandwich([](auto &l) { l.add_uint32(15, 3); soundLayer(l, 15); }), "bad", "unknown version 3"},
        {"version 0", sandwich([](auto &l) { l.add_uint32(15, 0); soundLayer(l, 15); }), "bad", "unknown version 0"},
        {"version as text", sandwich([](auto &l) { l.add_string(15, "2"); soundLayer(l, 15); }), "bad", "version of the wrong type"},
        {"version as fixed32", sandwich([](auto &l) { l.add_fixed32(15, 2); soundLayer(l, 15); }), "bad", "version of the wrong type"},
        {"no name", sandwich([](auto &l) { soundLayer(l, 1); }), "", "no name"},
        {"empty name", sandwich([](auto &l) { l.add_string(1, ""); soundLayer(l, 1); }), "", "no name"},
        {"name as a number", sandwich([](auto &l) { l.add_uint32(1, 7); soundLayer(l, 1); }), "", "name of the wrong type"},
        {"extent as text", sandwich([](auto &l) { soundLayer(l, 5); l.add_string(5, "4096"); }), "bad", "extent of the wrong type"},
        {"extent as fixed64", sandwich([](auto &l) { soundLayer(l, 5); l.add_fixed64(5, 4096); }), "bad", "extent of the wrong type"},
        {"extent 0", sandwich([](auto &l) { soundLayer(l, 5); l.add_uint32(5, 0); }), "bad", "extent 0"},
        {"key as a number", sandwich([](auto &l) { soundLayer(l); l.add_uint32(3, 1); }), "bad", "key of the wrong type"},
        {"feature as a number", sandwich([](auto &l) { soundLayer(l); l.add_uint32(2, 1); }), "bad", "feature of the wrong type"},
        {"value as a number", sandwich([](auto &l) { soundLayer(l); l.add_uint32(4, 1); }), "bad", "value of the wrong type"},
        {"value of an unknown field", value([](auto &v) { v.add_uint32(8, 1); }), "bad", "value 1: unknown field 8"},
        {"text value as a varint", value([](auto &v) { v.add_uint64(1, 5); }), "bad", "value 1: field 1 of the wrong type"},
        {"float value as fixed64", value([](auto &v) { v.add_fixed64(2, 5); }), "bad", "value 1: field 2 of the wrong type"},
        {"bool value as text", value([](auto &v) { v.add_string(7, "yes"); }), "bad", "value 1: field 7 of the wrong type"},
        {"empty value", sandwich([](auto &l) { soundLayer(l); l.add_message(4, std::string()); }), "bad", "value 1: empty"},
        {"value of two kinds", value([](auto &v) { v.add_string(1, "a"); v.add_bool(7, true); }), "bad", "value 1: more than one field"},
        {"truncated varint", sandwichRaw(std::string("\x28\x80", 2)), "bad", "malformed bytes (end of buffer exception)"},
        {"varint of eleven bytes", sandwichRaw(std::string("\x28") + std::string(10, '\xff') + "\x01"), "bad",
         "malformed bytes (varint too long exception)"},
        {"key longer than the layer", sandwichRaw(std::string("\x1a\x7f") + "kind"), "bad", "malformed bytes (end of buffer exception)"},
        {"value longer than the layer", sandwichRaw(std::string("\x22\x40\x0a\x01") + "x"), "bad",
         "malformed bytes (end of buffer exception)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VectorTile tile;
        ASSERT_NO_THROW(tile = decodeVectorTile(c.bytes));
        EXPECT_EQ(layerNames(tile), (std::vector<std::string>{"good", "after"}));
        for (const TileLayer &l : tile.layers) {
            ASSERT_EQ(l.features.size(), 1u);
            EXPECT_EQ(l.features[0].parts.front().back(), QPointF(3, 3));
        }
        // The index is the layer's position in the bytes, counting refused layers, and a feature
        // count of 0 marks a refusal of the layer as a whole.
        EXPECT_EQ(tile.refusals, (std::vector<TileRefusal>{{1, c.layer, c.reason, 0}}));
        // The sound feature lost along with its layer does not count as skipped.
        EXPECT_EQ(tile.skippedFeatures, 0);
    }
}

// A feature that cannot be read as written is refused; its layer and the layer's other features stay.
TEST(VectorTileDecoder, AMalformedFeatureIsRefusedAndItsLayerKept)
{
    struct Case {
        const char *name;
        std::string feature; // the raw bytes of the feature message
        std::string reason;
    };
    const auto feature = [](const std::function<void(protozero::pbf_writer &)> &write) {
        std::string bytes;
        protozero::pbf_writer f(bytes);
        write(f);
        return bytes;
    };
    const std::vector<uint32_t> line{9, 2, 2, 10, 4, 4};
    // Runs from (4,4) to (6,6), unlike the other line, so the two geometry fields are not mere
    // repeats of each other.
    const std::vector<uint32_t> other{9, 8, 8, 10, 4, 4};
    // In the raw features, 0x18 0x02 sets the type to line and 0x22 opens the geometry. In the
    // last case the geometry's length of 2 is correct, but its second integer is unfinished, so
    // the fault appears only when the integers themselves are read.
    const std::vector<Case> cases{
        {"two geometry fields", feature([&](auto &f) {
             f.add_enum(3, 2);
             f.add_packed_uint32(4, line.begin(), line.end());
             f.add_packed_uint32(4, other.begin(), other.end());
         }),
         "two geometry fields"},
        {"geometry as a varint", feature([](auto &f) { f.add_enum(3, 2); f.add_uint32(4, 9); }), "geometry of the wrong type"},
        {"type as text", feature([&](auto &f) { f.add_string(3, "line"); f.add_packed_uint32(4, line.begin(), line.end()); }),
         "type of the wrong type"},
        {"id as text", feature([&](auto &f) { f.add_string(1, "7"); f.add_enum(3, 2); f.add_packed_uint32(4, line.begin(), line.end()); }),
         "id of the wrong type"},
        {"tags as a varint", feature([&](auto &f) { f.add_uint32(2, 0); f.add_enum(3, 2); f.add_packed_uint32(4, line.begin(), line.end()); }),
         "tags of the wrong type"},
        {"truncated varint", std::string("\x18\x80", 2), "malformed bytes (end of buffer exception)"},
        {"geometry longer than the feature", std::string("\x18\x02\x22\x7f\x09", 5), "malformed bytes (end of buffer exception)"},
        {"truncated varint in the geometry", std::string("\x18\x02\x22\x02\x09\x80", 6), "malformed bytes (end of buffer exception)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = sandwich([&c](protozero::pbf_writer &layer) {
            soundLayer(layer);
            // Written twice so that equal faults must merge: one refusal with a count of 2, not
            // two refusals.
            layer.add_message(2, c.feature);
            layer.add_message(2, c.feature);
        });
        VectorTile tile;
        ASSERT_NO_THROW(tile = decodeVectorTile(bytes));
        EXPECT_EQ(layerNames(tile), (std::vector<std::string>{"good", "bad", "after"}));
        for (const TileLayer &l : tile.layers) {
            ASSERT_EQ(l.features.size(), 1u);
            EXPECT_EQ(l.features[0].parts.front().back(), QPointF(3, 3));
        }
        EXPECT_EQ(tile.refusals, (std::vector<TileRefusal>{{1, "bad", c.reason, 2}}));
        EXPECT_EQ(tile.skippedFeatures, 2);
    }
}

// However many features are refused, the tile's refusals make one line for the log.
TEST(VectorTileDecoder, RefusalsAreCountedPerTileInOneLine)
{
    std::string bytes;
    protozero::pbf_writer tile(bytes);
    {
        protozero::pbf_writer layer(tile, 3);
        soundLayer(layer);
        for (int i = 0; i < 500; ++i) {
            protozero::pbf_writer f(layer, 2);
            f.add_enum(3, 2); // no geometry
        }
    }
    {
        protozero::pbf_writer layer(tile, 3);
        layer.add_uint32(15, 9);
        layer.add_string(1, "future");
    }
    {
        // Without a name the refusal text falls back on the layer's index, which is 2 here because
        // the two layers before it count.
        protozero::pbf_writer layer(tile, 3);
        soundLayer(layer, 1);
    }
    const VectorTile decoded = decodeVectorTile(bytes);
    // The 500 bad features share a layer and a reason and make one entry; the two refused layers
    // add one each.
    ASSERT_EQ(decoded.refusals.size(), 3u);
    EXPECT_EQ(decoded.skippedFeatures, 500);
    EXPECT_EQ(decoded.refusalText(),
              "500 features of layer \"bad\": no geometry type; layer \"future\": unknown version 9; layer #2: no name");
    EXPECT_EQ(decodeVectorTile(sandwich([](auto &l) { soundLayer(l); })).refusalText(), "");
}

// A reader reuses one tile's arrays for the next tile: what it reads is what a fresh tile reads,
// whatever the tile held before (a larger tile, a refused feature, bytes that failed), and a tile
// moved elsewhere keeps its features.
TEST(VectorTileDecoder, AReusedTileReadsAsAFreshOne)
{
    const std::string big = corvane::mapgen::generateTile(14, 9253, 6038);
    const std::string small = corvane::mapgen::generateTile(12, 2313, 1509);
    // The first feature refused halfway through its geometry.
    const std::string refused = tileWith({0, 0}, {9, 2, 2, 10, 4, 4, 9, 2, 2, 0});
    // One layer of a small extent; a layer of a version not understood, then one that names no
    // extent at all (and so has the default one).
    const std::string coarse = [] {
        std::string bytes;
        protozero::pbf_writer tile(bytes);
        protozero::pbf_writer layer(tile, 3);
        // The usual extent is skipped so that 512 is the only one in the layer.
        soundLayer(layer, 5);
        layer.add_uint32(5, 512);
        return bytes;
    }();
    const std::string odd = [] {
        std::string bytes;
        protozero::pbf_writer tile(bytes);
        {
            protozero::pbf_writer layer(tile, 3);
            layer.add_uint32(15, 9);
            layer.add_string(1, "future");
        }
        {
            protozero::pbf_writer layer(tile, 3);
            soundLayer(layer, 5);
        }
        return bytes;
    }();
    // Two empty results would compare equal, so the generated tiles must be shown to hold
    // something before the comparisons below mean anything.
    ASSERT_FALSE(contentOf(decodeVectorTile(big)).layers.empty());
    ASSERT_FALSE(contentOf(decodeVectorTile(small)).layers.empty());

    VectorTile reused;
    // The order matters: odd comes right after coarse, so an extent of 512 left in the reused tile
    // would show up in the layer that names none. Small tiles follow larger ones to expose
    // leftover layers or features.
    for (const std::string *bytes : {&big, &small, &refused, &coarse, &odd, &refused, &small, &coarse, &big}) {
        decodeVectorTile(*bytes, reused);
        EXPECT_EQ(contentOf(reused), contentOf(decodeVectorTile(*bytes)));
    }
    for (const std::string &bytes : {std::string("\x1a\x05\x0a", 3), std::string("\x1f\x8b\x08\x00", 4)}) {
        // Filled again before each failure, so the empty arrays checked below are the work of the
        // failing call and not of an earlier one.
        decodeVectorTile(big, reused);
        EXPECT_THROW(decodeVectorTile(bytes, reused), TileDecodeError);
        EXPECT_TRUE(reused.layers.empty());
        EXPECT_TRUE(reused.refusals.empty());
    }
    decodeVectorTile(refused, reused);
    EXPECT_EQ(contentOf(reused), contentOf(decodeVectorTile(refused)));
    ASSERT_EQ(reused.layers.at(0).features.size(), 1u);
    // The refused feature had already given (1,1), (3,3) and (4,4) when its command 0 was reached.
    // None of those points may remain in the feature that is kept.
    EXPECT_EQ(partsOf(reused.layers[0].features[0]), (std::vector<std::vector<QPointF>>{{{1, 1}, {3, 3}}}));

    // Taken before the move, since the moved-from tile is not read again.
    const TileContent before = contentOf(reused);
    std::vector<VectorTile> moved;
    moved.push_back(std::move(reused));
    // Adding a second element can make the vector reallocate, which moves the first tile once
    // more.
    moved.emplace_back();
    EXPECT_EQ(contentOf(moved[0]), before);
}

// The first gzip byte, 0x1f, would by itself read as an unknown wire type. The exact message shows
// that compressed bytes are recognised as such and not reported as a general parsing error.
TEST(VectorTileDecoder, ErrorMessageSaysWhatIsWrong)
{
    try {
        decodeVectorTile(std::string("\x1f\x8b\x08\x00", 4));
        // Reached only if nothing was thrown; FAIL records the failure and returns, so the handler
        // below does not swallow it.
        FAIL();
    } catch (const TileDecodeError &e) {
        EXPECT_STREQ(e.what(), "vector tile: the bytes are gzip-compressed");
    }
}
