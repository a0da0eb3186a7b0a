#include "map/mvt.h"

#include <protozero/pbf_reader.hpp>

#include <cmath>
#include <cstdint>
#include <string>

namespace corvane::map {

namespace {

// Field numbers of the vector tile format.
enum : protozero::pbf_tag_type {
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

[[noreturn]] void refuse(std::string why) { throw Refused{std::move(why)}; }

// A value holds exactly one of its kinds, each in its own wire type.
FeatureValue readValue(protozero::pbf_reader value, size_t index)
{
    const auto bad = [index](const std::string &what) { refuse("value " + std::to_string(index) + ": " + what); };
    FeatureValue out;
    int fields = 0;
    while (value.next()) {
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
            if (value.tag() >= 1 && value.tag() <= 7)
                bad("field " + std::to_string(value.tag()) + " of the wrong type");
            bad("unknown field " + std::to_string(value.tag()));
        }
    }
    if (fields == 0)
        bad("empty");
    return out;
}

double signedArea(const std::vector<QPointF> &ring)
{
    double a = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        a += ring[j].x() * ring[i].y() - ring[i].x() * ring[j].y();
    return a / 2;
}

// Turns the command integers into parts. Every count is checked against the integers left.
void readGeometry(const std::vector<uint32_t> &cmds, TileFeature &f)
{
    int64_t x = 0, y = 0;
    size_t i = 0;
    std::vector<QPointF> part;
    const auto flush = [&] {
        if (!part.empty())
            f.parts.push_back(std::move(part));
        part.clear();
    };
    while (i < cmds.size()) {
        const uint32_t c = cmds[i++];
        const uint32_t id = c & 7, count = c >> 3;
        if (id == 1 || id == 2) {
            if (count == 0 || count > (cmds.size() - i) / 2)
                refuse("geometry count past the end");
            if (id == 1 && f.type != GeometryType::Point)
                flush();
            if (id == 2 && part.empty())
                refuse("line-to without a start");
            for (uint32_t k = 0; k < count; ++k) {
                x += protozero::decode_zigzag32(cmds[i++]);
                y += protozero::decode_zigzag32(cmds[i++]);
                if (std::abs(x) > (1LL << 31) || std::abs(y) > (1LL << 31))
                    refuse("coordinate out of range");
                part.emplace_back(double(x), double(y));
                if (f.type == GeometryType::Point)
                    flush();
            }
        } else if (id == 7) {
            if (count != 1 || part.empty())
                refuse("bad close-path");
            if (f.type != GeometryType::Polygon)
                refuse("close-path outside a polygon");
            flush();
        } else {
            refuse("unknown geometry command");
        }
    }
    if (f.type == GeometryType::Polygon) {
        if (!part.empty())
            refuse("ring not closed");
        // Rings by winding: an outline turns the other way from its holes. The first ring sets
        // which way outlines turn.
        std::vector<std::vector<QPointF>> rings;
        double outlineSign = 0;
        for (auto &ring : f.parts) {
            if (ring.size() < 3)
                continue;
            const double a = signedArea(ring);
            if (a == 0)
                continue;
            if (outlineSign == 0)
                outlineSign = a;
            if ((a > 0) == (outlineSign > 0))
                f.polygons.push_back(rings.size());
            rings.push_back(std::move(ring));
        }
        f.parts = std::move(rings);
    } else {
        flush();
        if (f.type == GeometryType::LineString) {
            std::erase_if(f.parts, [](const std::vector<QPointF> &p) { return p.size() < 2; });
        }
    }
    if (f.parts.empty())
        refuse("no geometry");
}

[[noreturn]] void wrongType(const char *field) { refuse(std::string(field) + " of the wrong type"); }

TileFeature readFeature(protozero::pbf_reader feature, size_t keys, size_t values)
{
    using protozero::pbf_wire_type;
    TileFeature f;
    std::vector<uint32_t> cmds;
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
            auto range = feature.get_packed_uint32();
            std::vector<uint32_t> tags(range.begin(), range.end());
            if (tags.size() % 2)
                refuse("odd number of tags");
            for (size_t i = 0; i < tags.size(); i += 2) {
                if (tags[i] >= keys || tags[i + 1] >= values)
                    refuse("tag index out of range");
                f.tags.emplace_back(tags[i], tags[i + 1]);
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
            auto range = feature.get_packed_uint32();
            cmds.assign(range.begin(), range.end());
            sawGeometry = true;
            break;
        }
        default:
            feature.skip();
        }
    }
    if (f.type == GeometryType::Unknown || !sawGeometry)
        refuse("no geometry type");
    readGeometry(cmds, f);
    return f;
}

std::string malformed(const protozero::exception &e) { return std::string("malformed bytes (") + e.what() + ")"; }

// Reads a layer's own fields and collects its features' bytes; refuses the layer when a field is
// missing, of the wrong type or not understood (the first such fault, once the name is known).
void readLayer(protozero::pbf_reader reader, TileLayer &layer, std::vector<protozero::data_view> &featureBytes)
{
    using protozero::pbf_wire_type;
    bool versioned = false;
    std::string fault;
    const auto expect = [&reader, &fault](pbf_wire_type type, const char *field) {
        if (reader.wire_type() == type)
            return true;
        if (fault.empty())
            fault = std::string(field) + " of the wrong type";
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
                featureBytes.push_back(reader.get_view());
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

const FeatureValue *TileLayer::property(const TileFeature &f, std::string_view key) const
{
    for (const auto &[k, v] : f.tags) {
        if (keys[k] == key)
            return &values[v];
    }
    return nullptr;
}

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
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0x1f && uint8_t(bytes[1]) == 0x8b)
        throw TileDecodeError("vector tile: the bytes are gzip-compressed");
    VectorTile tile;
    std::vector<protozero::data_view> layerBytes;
    try {
        protozero::pbf_reader reader(bytes.data(), bytes.size());
        while (reader.next()) {
            if (reader.tag() != kTileLayer || reader.wire_type() != protozero::pbf_wire_type::length_delimited) {
                reader.skip();
                continue;
            }
            layerBytes.push_back(reader.get_view());
        }
    } catch (const protozero::exception &e) {
        throw TileDecodeError("vector tile: " + malformed(e));
    }
    std::vector<protozero::data_view> featureBytes;
    for (size_t index = 0; index < layerBytes.size(); ++index) {
        TileLayer layer;
        featureBytes.clear();
        try {
            readLayer(protozero::pbf_reader(layerBytes[index]), layer, featureBytes);
        } catch (const Refused &r) {
            noteRefusal(tile, int(index), layer.name, r.why, 0);
            continue;
        } catch (const protozero::exception &e) {
            noteRefusal(tile, int(index), layer.name, malformed(e), 0);
            continue;
        }
        layer.features.reserve(featureBytes.size());
        for (const protozero::data_view &fb : featureBytes) {
            std::string why;
            try {
                layer.features.push_back(readFeature(protozero::pbf_reader(fb), layer.keys.size(), layer.values.size()));
                continue;
            } catch (const Refused &r) {
                why = r.why;
            } catch (const protozero::exception &e) {
                why = malformed(e);
            }
            ++tile.skippedFeatures;
            noteRefusal(tile, int(index), layer.name, std::move(why), 1);
        }
        tile.layers.push_back(std::move(layer));
    }
    return tile;
}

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
