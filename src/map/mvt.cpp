/*
 * Decodes vector tile bytes in two phases. The first splits the tile into layers, reads each
 * layer's own fields and then its features, appending tags, points and parts to the flat arrays of
 * one shared TileArena and noting positions as indexes. The second turns those indexes into spans
 * once the arrays have stopped growing, since growth could move the elements a span points to.
 * Faults inside a layer or feature travel as exceptions to decodeVectorTile, which records them as
 * refusals and goes on with the next one.
 */
#include "map/mvt.h"

#include <protozero/pbf_reader.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace corvane::map {

namespace {

// Field numbers of the vector tile format.
enum : protozero::pbf_tag_type {
    // The numbers start afresh in each message: 3 is a layer within a tile, a key within a layer
    // and the type within a feature. A tag therefore has to be compared with the constants of the
    // message being read.
    kTileLayer = 3,
    kLayerName = 1,
    kLayerFeature = 2,
    kLayerKey = 3,
    kLayerValue = 4,
    kLayerExtent = 5,
    kLayerVersion = 15,
    kFeatureId = 1,
    kFeatureTags = 2,
    kFeatureType = 3,
    kFeatureGeometry = 4,
};

// Why a feature or a layer is refused.
struct Refused {
    std::string why;
};

// Refused does not derive from std::exception, so only a handler that names it, or catch (...),
// stops it. A new caller of these helpers has to run under such a handler, as readLayer and
// readFeature do within decodeVectorTile.
[[noreturn]] void refuse(std::string why) { throw Refused{std::move(why)}; }

// A value holds exactly one of its kinds, each in its own wire type.
FeatureValue readValue(protozero::pbf_reader value, size_t index)
{
    const auto bad = [index](const std::string &what) { refuse("value " + std::to_string(index) + ": " + what); };
    FeatureValue out;
    int fields = 0;
    while (value.next()) {
        // A second field is refused before it is looked at, even if it repeats the first, so no
        // value silently overrides another.
        if (++fields > 1)
            bad("more than one field");
        switch (value.tag_and_type()) {
        case protozero::tag_and_type(1, protozero::pbf_wire_type::length_delimited):
            out = std::string(value.get_view());
            break;
        case protozero::tag_and_type(2, protozero::pbf_wire_type::fixed32):
            out = double(value.get_float());
            break;
        case protozero::tag_and_type(3, protozero::pbf_wire_type::fixed64):
            out = value.get_double();
            break;
        case protozero::tag_and_type(4, protozero::pbf_wire_type::varint):
            // The three integer kinds all become double, so whole numbers beyond 2^53 may lose
            // their last digits.
            out = double(value.get_int64());
            break;
        case protozero::tag_and_type(5, protozero::pbf_wire_type::varint):
            out = double(value.get_uint64());
            break;
        case protozero::tag_and_type(6, protozero::pbf_wire_type::varint):
            out = double(value.get_sint64());
            break;
        case protozero::tag_and_type(7, protozero::pbf_wire_type::varint):
            out = value.get_bool();
            break;
        default:
            // Tag and wire type are matched together above, so a known field number with another
            // wire type ends up here; the test only picks the clearer message.
            if (value.tag() >= 1 && value.tag() <= 7)
                bad("field " + std::to_string(value.tag()) + " of the wrong type");
            bad("unknown field " + std::to_string(value.tag()));
        }
    }
    if (fields == 0)
        bad("empty");
    return out;
}

// Shoelace sum over the ring's edges; the sign tells which way it turns. The square (0,0), (10,0),
// (10,10), (0,10) sums to 200 and gives 100, and the same points in reverse order give -100.
// Starting j at the last point covers the closing edge, so the ring need not repeat its first
// point. An empty ring gives 0.
double signedArea(TilePart ring)
{
    double a = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        a += ring[j].x() * ring[i].y() - ring[i].x() * ring[j].y();
    return a / 2;
}

// Turns the command integers into points and parts in the arena. Every count is checked against
// the integers left.
void readGeometry(std::span<const uint32_t> cmds, GeometryType type, TileArena &arena)
{
    // A command integer holds the command in its low three bits and a repeat count above them: 9
    // is command 1 once, 18 is command 2 twice, 15 is command 7 once. Each repeat of commands 1
    // and 2 takes two zigzag integers, an offset from the last position, so 9, 4, 6 from the
    // origin gives the point (2, 3). Whatever was appended before a refusal stays in the arena
    // here; readFeature takes it out again.
    std::vector<QPointF> &points = arena.points;
    std::vector<std::pair<uint32_t, uint32_t>> &parts = arena.partRanges;
    const size_t firstPart = parts.size();
    // At most one point per two integers: room for them all at once, growing as a vector would.
    if (points.capacity() < points.size() + cmds.size() / 2)
        points.reserve(std::max(2 * points.capacity(), points.size() + cmds.size() / 2));
    // The position carries over from part to part, and is not reset by a new part or a close-path.
    int64_t x = 0, y = 0;
    size_t i = 0;
    size_t partStart = points.size();
    // Ends the pending part, if it has points. With nothing pending it adds nothing, so the first
    // move-to does not leave an empty part in front.
    const auto flush = [&] {
        if (points.size() > partStart)
            parts.emplace_back(uint32_t(partStart), uint32_t(points.size() - partStart));
        partStart = points.size();
    };
    while (i < cmds.size()) {
        const uint32_t c = cmds[i++];
        const uint32_t id = c & 7, count = c >> 3;
        if (id == 1 || id == 2) {
            // Dividing what is left, rather than doubling the count, cannot overflow. With 5
            // integers left at most 2 pairs fit, so a count of 3 is refused before anything is
            // read.
            if (count == 0 || count > (cmds.size() - i) / 2)
                refuse("geometry count past the end");
            if (id == 1 && type != GeometryType::Point)
                flush();
            // Points are flushed one by one, so nothing is ever pending for them and a line-to in
            // a point feature is refused here too.
            if (id == 2 && points.size() == partStart)
                refuse("line-to without a start");
            for (uint32_t k = 0; k < count; ++k) {
                x += protozero::decode_zigzag32(cmds[i++]);
                y += protozero::decode_zigzag32(cmds[i++]);
                // Checked after every step: a single offset fits in 32 bits, so the 64-bit sums
                // stay far from overflow however many commands follow.
                if (std::abs(x) > (1LL << 31) || std::abs(y) > (1LL << 31))
                    refuse("coordinate out of range");
                points.emplace_back(double(x), double(y));
                if (type == GeometryType::Point)
                    flush();
            }
        } else if (id == 7) {
            if (count != 1 || points.size() == partStart)
                refuse("bad close-path");
            if (type != GeometryType::Polygon)
                refuse("close-path outside a polygon");
            // The start point is not added again; rings are stored open, and the position stays at
            // the last point drawn.
            flush();
        } else {
            refuse("unknown geometry command");
        }
    }
    // The span is good only while points does not grow, which holds from here to the end of the
    // function.
    const auto ring = [&points](std::pair<uint32_t, uint32_t> r) { return TilePart(points.data() + r.first, r.second); };
    // Kept parts are moved down over dropped ones in place. kept never passes r, so no part is
    // overwritten before it has been looked at. Points of dropped parts stay in the arena without
    // a part that refers to them.
    size_t kept = firstPart;
    if (type == GeometryType::Polygon) {
        if (points.size() > partStart)
            refuse("ring not closed");
        // Rings by winding: an outline turns the other way from its holes. The first ring sets
        // which way outlines turn.
        double outlineSign = 0;
        // Rings of fewer than three points or of zero area are dropped first, so they cannot set
        // the outline direction. Areas 50, 0, -8 and 30 leave three rings, numbered 0, 1 and 2,
        // and polygons gets 0 and 2: the ring of -8 is a hole of the first outline.
        for (size_t r = firstPart; r < parts.size(); ++r) {
            if (parts[r].second < 3)
                continue;
            const double a = signedArea(ring(parts[r]));
            if (a == 0)
                continue;
            if (outlineSign == 0)
                outlineSign = a;
            // The index counts from the feature's own first part, not from the start of the arena,
            // and is taken before kept moves on.
            if ((a > 0) == (outlineSign > 0))
                arena.polygons.push_back(uint32_t(kept - firstPart));
            parts[kept++] = parts[r];
        }
    } else {
        // Only a line still has points pending here, as each point was flushed when it was read.
        flush();
        for (size_t r = firstPart; r < parts.size(); ++r) {
            // A line needs two points to be drawn, so shorter ones are dropped; the one-point
            // parts of a point feature all stay.
            if (type != GeometryType::LineString || parts[r].second >= 2)
                parts[kept++] = parts[r];
        }
    }
    parts.resize(kept);
    if (kept == firstPart)
        refuse("no geometry");
}

// The integers of a packed field in one pass (most are one byte long); malformed varints throw as
// protozero's own reader does.
void unpackTileIntegers(protozero::data_view packed, std::vector<uint32_t> &out)
{
    // Each integer takes at least one byte, so the byte count is enough room and the loop can
    // write without checking. The bytes 05 96 01 make room for three, yield 5 and 150, and the
    // list is cut to two.
    out.resize(packed.size());
    const char *p = packed.data();
    const char *const end = p + packed.size();
    size_t n = 0;
    while (p != end) {
        if (uint8_t(*p) < 0x80)
            out[n++] = uint8_t(*p++);
        else
            out[n++] = uint32_t(protozero::decode_varint(&p, end));
    }
    out.resize(n);
}

[[noreturn]] void wrongType(const char *field) { refuse(std::string(field) + " of the wrong type"); }

// Reads a feature into the arena and notes its ranges; a refused feature leaves nothing behind.
TileFeature readFeature(protozero::pbf_reader feature, size_t keys, size_t values, TileArena &arena)
{
    using protozero::pbf_wire_type;
    TileFeature f;
    // The start positions serve twice: they become the feature's ranges on success, and they are
    // the lengths the arrays are cut back to on failure.
    TileArena::Ranges ranges{uint32_t(arena.tags.size()), 0, uint32_t(arena.partRanges.size()), 0,
                             uint32_t(arena.polygons.size()), 0};
    const size_t points = arena.points.size();
    try {
        std::vector<uint32_t> &cmds = arena.geometryScratch;
        std::vector<uint32_t> &tags = arena.tagScratch;
        bool sawGeometry = false;
        while (feature.next()) {
            switch (feature.tag()) {
            case kFeatureId:
                if (feature.wire_type() != pbf_wire_type::varint)
                    wrongType("id");
                f.id = feature.get_uint64();
                break;
            case kFeatureTags: {
                if (feature.wire_type() != pbf_wire_type::length_delimited)
                    wrongType("tags");
                unpackTileIntegers(feature.get_view(), tags);
                if (tags.size() % 2)
                    refuse("odd number of tags");
                // Indexes are checked here once, which lets property() look them up unchecked. The
                // key and value counts must be final by now, so features are read only after
                // readLayer has gone through the whole layer.
                for (size_t i = 0; i < tags.size(); i += 2) {
                    if (tags[i] >= keys || tags[i + 1] >= values)
                        refuse("tag index out of range");
                    arena.tags.emplace_back(tags[i], tags[i + 1]);
                }
                break;
            }
            case kFeatureType: {
                if (feature.wire_type() != pbf_wire_type::varint)
                    wrongType("type");
                const uint32_t t = feature.get_enum();
                f.type = t <= 3 ? GeometryType(t) : GeometryType::Unknown;
                break;
            }
            case kFeatureGeometry: {
                if (feature.wire_type() != pbf_wire_type::length_delimited)
                    wrongType("geometry");
                // Which of two would be meant cannot be told.
                if (sawGeometry)
                    refuse("two geometry fields");
                unpackTileIntegers(feature.get_view(), cmds);
                sawGeometry = true;
                break;
            }
            default:
                feature.skip();
            }
        }
        // The scratch list still holds the commands of the feature before, so without the
        // sawGeometry test a feature lacking geometry would take over its neighbour's.
        if (f.type == GeometryType::Unknown || !sawGeometry)
            refuse("no geometry type");
        // Decoding waits until all fields are read, because the type decides how commands are
        // understood and may come after the geometry.
        readGeometry(cmds, f.type, arena);
    } catch (...) {
        // Unkept items would do no harm to earlier features, but cutting them off keeps the arrays
        // from filling with the remains of refused ones. The exception then goes on to
        // decodeVectorTile, which counts it.
        arena.tags.resize(ranges.tags);
        arena.points.resize(points);
        arena.partRanges.resize(ranges.parts);
        arena.polygons.resize(ranges.polygons);
        throw;
    }
    ranges.tagsEnd = uint32_t(arena.tags.size());
    ranges.partsEnd = uint32_t(arena.partRanges.size());
    ranges.polygonsEnd = uint32_t(arena.polygons.size());
    // One range per feature that succeeds, in reading order; bind() relies on that to pair ranges
    // with features.
    arena.featureRanges.push_back(ranges);
    return f;
}

std::string_view viewOf(protozero::data_view v) { return {v.data(), v.size()}; }

std::string malformed(const protozero::exception &e) { return std::string("malformed bytes (") + e.what() + ")"; }

// Reads a layer's own fields and collects its features' bytes; refuses the layer when a field is
// missing, of the wrong type or not understood (the first such fault, once the name is known).
void readLayer(protozero::pbf_reader reader, TileLayer &layer, std::vector<std::string_view> &featureBytes)
{
    using protozero::pbf_wire_type;
    // A fault does not end the loop: the name may come later, and the refusal should carry it.
    // Malformed bytes do end it, as protozero's exceptions pass through uncaught.
    bool versioned = false;
    std::string fault;
    const auto expect = [&reader, &fault](pbf_wire_type type, const char *field) {
        if (reader.wire_type() == type)
            return true;
        if (fault.empty())
            fault = std::string(field) + " of the wrong type";
        // protozero needs every field read or skipped before next() is called again, so a field of
        // the wrong type is still consumed.
        reader.skip();
        return false;
    };
    const auto note = [&fault](std::string why) {
        if (fault.empty())
            fault = std::move(why);
    };
    while (reader.next()) {
        switch (reader.tag()) {
        case kLayerName:
            if (expect(pbf_wire_type::length_delimited, "name"))
                layer.name = std::string(reader.get_view());
            break;
        case kLayerFeature:
            if (expect(pbf_wire_type::length_delimited, "feature"))
                featureBytes.push_back(viewOf(reader.get_view()));
            break;
        case kLayerKey:
            if (expect(pbf_wire_type::length_delimited, "key"))
                layer.keys.emplace_back(reader.get_view());
            break;
        case kLayerValue:
            if (expect(pbf_wire_type::length_delimited, "value")) {
                try {
                    layer.values.push_back(readValue(reader.get_message(), layer.values.size()));
                } catch (const Refused &r) {
                    note(r.why);
                    // An empty value takes the place of the bad one, so the values after it keep
                    // their positions.
                    layer.values.emplace_back();
                }
            }
            break;
        case kLayerExtent:
            if (expect(pbf_wire_type::varint, "extent")) {
                const uint64_t extent = reader.get_uint64();
                if (extent == 0 || extent > UINT32_MAX)
                    note("extent " + std::to_string(extent));
                layer.extent = uint32_t(extent);
            }
            break;
        case kLayerVersion:
            if (expect(pbf_wire_type::varint, "version")) {
                const uint64_t version = reader.get_uint64();
                if (version != 1 && version != 2)
                    note("unknown version " + std::to_string(version));
                versioned = true;
            }
            break;
        default:
            reader.skip();
        }
    }
    if (!fault.empty())
        refuse(std::move(fault));
    if (!versioned)
        refuse("no version");
    if (layer.name.empty())
        refuse("no name");
}

void noteRefusal(VectorTile &tile, int layerIndex, const std::string &layer, std::string reason, int features)
{
    // Only feature refusals are merged. Three features of one layer refused for the same reason
    // make one entry with features at 3, while a whole-layer refusal, with 0, gets an entry of its
    // own.
    if (features > 0) {
        for (TileRefusal &r : tile.refusals) {
            if (r.layerIndex == layerIndex && r.features > 0 && r.reason == reason) {
                r.features += features;
                return;
            }
        }
    }
    tile.refusals.push_back(TileRefusal{layerIndex, layer, std::move(reason), features});
}

} // namespace

// Compares key text tag by tag, and the first match wins if a key is repeated. The pointer leads
// into this layer's values, so it lasts only as long as that list is unchanged; the feature must
// belong to this layer, as its tags index these lists.
const FeatureValue *TileLayer::property(const TileFeature &f, std::string_view key) const
{
    for (const auto &[k, v] : f.tags) {
        if (keys[k] == key)
            return &values[v];
    }
    return nullptr;
}

// If several layers share a name, the first one is returned.
const TileLayer *VectorTile::layer(std::string_view name) const
{
    for (const TileLayer &l : layers) {
        if (l.name == name)
            return &l;
    }
    return nullptr;
}

VectorTile decodeVectorTile(std::string_view bytes)
{
    VectorTile tile;
    decodeVectorTile(bytes, tile);
    return tile;
}

// The bytes must stay in place during the call, since layers and features are handled as views
// into them; names, keys and values are copied out.
void decodeVectorTile(std::string_view bytes, VectorTile &tile)
{
    // The layers of the tile read before are kept until the end and refilled in turn, so that
    // their lists keep the room they have grown.
    size_t used = 0;
    tile.refusals.clear();
    tile.skippedFeatures = 0;
    TileArena &arena = tile.arena;
    arena.clear();
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0x1f && uint8_t(bytes[1]) == 0x8b) {
        tile.layers.clear();
        throw TileDecodeError("vector tile: the bytes are gzip-compressed");
    }
    std::vector<std::string_view> &layerBytes = arena.layerBytes;
    try {
        protozero::pbf_reader reader(bytes.data(), bytes.size());
        // Only the outer framing is read here, so an exception means the layers cannot be told
        // apart. Faults within a layer show up later and cost just that layer or feature.
        while (reader.next()) {
            if (reader.tag() != kTileLayer || reader.wire_type() != protozero::pbf_wire_type::length_delimited) {
                reader.skip();
                continue;
            }
            layerBytes.push_back(viewOf(reader.get_view()));
        }
    } catch (const protozero::exception &e) {
        arena.clear();
        tile.layers.clear();
        throw TileDecodeError("vector tile: " + malformed(e));
    }
    std::vector<std::string_view> &featureBytes = arena.featureBytes;
    for (size_t index = 0; index < layerBytes.size(); ++index) {
        if (used == tile.layers.size())
            tile.layers.emplace_back();
        // A refused layer does not advance used, so its slot is cleared and refilled by the next
        // layer. Refusals are noted under index, the position in the tile, which then differs from
        // the position in tile.layers.
        TileLayer &layer = tile.layers[used];
        layer.name.clear();
        // The extent may be absent from the bytes, and a reused slot would otherwise keep the one
        // of an earlier tile.
        layer.extent = TileLayer().extent;
        layer.keys.clear();
        layer.values.clear();
        layer.features.clear();
        layer.storage.reset();
        featureBytes.clear();
        try {
            readLayer(protozero::pbf_reader(layerBytes[index].data(), layerBytes[index].size()), layer, featureBytes);
        } catch (const Refused &r) {
            noteRefusal(tile, int(index), layer.name, r.why, 0);
            // No feature of this layer has been read yet, so the arena holds no ranges for it and
            // the pairing with kept layers stays intact.
            continue;
        } catch (const protozero::exception &e) {
            noteRefusal(tile, int(index), layer.name, malformed(e), 0);
            continue;
        }
        layer.features.reserve(featureBytes.size());
        for (const std::string_view fb : featureBytes) {
            std::string why;
            try {
                layer.features.push_back(
                    readFeature(protozero::pbf_reader(fb.data(), fb.size()), layer.keys.size(), layer.values.size(), arena));
                continue;
            } catch (const Refused &r) {
                why = r.why;
            } catch (const protozero::exception &e) {
                why = malformed(e);
            }
            ++tile.skippedFeatures;
            noteRefusal(tile, int(index), layer.name, std::move(why), 1);
        }
        ++used;
    }
    tile.layers.erase(tile.layers.begin() + long(used), tile.layers.end());
    // Nothing may be appended to the arena from here on. The parts come first, because the
    // features' spans point into the list that bindParts fills.
    arena.bindParts();
    size_t range = 0;
    for (TileLayer &layer : tile.layers) {
        arena.bind(layer.features, range);
        // Ranges lie in one list across layers: after a first layer of 3 features the second layer
        // starts at range 3.
        range += layer.features.size();
    }
}

// Clearing keeps the vectors' room for the next tile. The two scratch lists are left out, as
// unpackTileIntegers resizes and overwrites them at each use.
void TileArena::clear()
{
    tags.clear();
    points.clear();
    parts.clear();
    polygons.clear();
    featureRanges.clear();
    partRanges.clear();
    layerBytes.clear();
    featureBytes.clear();
}

void TileArena::bindParts()
{
    parts.clear();
    parts.reserve(partRanges.size());
    for (const auto &[first, count] : partRanges)
        parts.emplace_back(points.data() + first, count);
}

// Expects a range for every feature given. The end positions are exclusive, so equal start and end
// give an empty span.
void TileArena::bind(std::span<TileFeature> features, size_t firstRange) const
{
    for (size_t i = 0; i < features.size(); ++i) {
        const Ranges &r = featureRanges[firstRange + i];
        features[i].tags = std::span<const TileTag>(tags.data() + r.tags, r.tagsEnd - r.tags);
        features[i].parts = std::span<const TilePart>(parts.data() + r.parts, r.partsEnd - r.parts);
        features[i].polygons = std::span<const uint32_t>(polygons.data() + r.polygons, r.polygonsEnd - r.polygons);
    }
}

// Gives text such as: 2 features of layer "water": no geometry; layer #4: no version. The number
// stands in for a name that is empty.
std::string VectorTile::refusalText() const
{
    std::string text;
    for (const TileRefusal &r : refusals) {
        if (!text.empty())
            text += "; ";
        if (r.features > 0)
            text += std::to_string(r.features) + (r.features == 1 ? " feature of " : " features of ");
        text += r.layer.empty() ? "layer #" + std::to_string(r.layerIndex) : "layer \"" + r.layer + "\"";
        text += ": " + r.reason;
    }
    return text;
}

} // namespace corvane::map
