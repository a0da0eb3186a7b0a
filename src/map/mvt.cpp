#include "map/mvt.h"

#include <protozero/pbf_reader.hpp>

#include <cmath>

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

struct BadFeature {
    const char *why;
};

FeatureValue readValue(protozero::pbf_reader value)
{
    FeatureValue out;
    while (value.next()) {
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
            value.skip();
        }
    }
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
                throw BadFeature{"geometry count past the end"};
            if (id == 1 && f.type != GeometryType::Point)
                flush();
            if (id == 2 && part.empty())
                throw BadFeature{"line-to without a start"};
            for (uint32_t k = 0; k < count; ++k) {
                x += protozero::decode_zigzag32(cmds[i++]);
                y += protozero::decode_zigzag32(cmds[i++]);
                if (std::abs(x) > (1LL << 31) || std::abs(y) > (1LL << 31))
                    throw BadFeature{"coordinate out of range"};
                part.emplace_back(double(x), double(y));
                if (f.type == GeometryType::Point)
                    flush();
            }
        } else if (id == 7) {
            if (count != 1 || part.empty())
                throw BadFeature{"bad close-path"};
            if (f.type != GeometryType::Polygon)
                throw BadFeature{"close-path outside a polygon"};
            flush();
        } else {
            throw BadFeature{"unknown geometry command"};
        }
    }
    if (f.type == GeometryType::Polygon) {
        if (!part.empty())
            throw BadFeature{"ring not closed"};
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
        throw BadFeature{"no geometry"};
}

TileFeature readFeature(protozero::pbf_reader feature, size_t keys, size_t values)
{
    TileFeature f;
    std::vector<uint32_t> cmds;
    bool sawGeometry = false;
    while (feature.next()) {
        switch (feature.tag()) {
        case kFeatureId:
            f.id = feature.get_uint64();
            break;
        case kFeatureTags: {
            auto range = feature.get_packed_uint32();
            std::vector<uint32_t> tags(range.begin(), range.end());
            if (tags.size() % 2)
                throw BadFeature{"odd number of tags"};
            for (size_t i = 0; i < tags.size(); i += 2) {
                if (tags[i] >= keys || tags[i + 1] >= values)
                    throw BadFeature{"tag index out of range"};
                f.tags.emplace_back(tags[i], tags[i + 1]);
            }
            break;
        }
        case kFeatureType: {
            const uint32_t t = feature.get_enum();
            f.type = t <= 3 ? GeometryType(t) : GeometryType::Unknown;
            break;
        }
        case kFeatureGeometry: {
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
        throw BadFeature{"no geometry type"};
    readGeometry(cmds, f);
    return f;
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
    try {
        protozero::pbf_reader reader(bytes.data(), bytes.size());
        while (reader.next()) {
            if (reader.tag() != kTileLayer || reader.wire_type() != protozero::pbf_wire_type::length_delimited) {
                reader.skip();
                continue;
            }
            protozero::pbf_reader layerReader = reader.get_message();
            TileLayer layer;
            std::vector<protozero::data_view> featureBytes;
            while (layerReader.next()) {
                switch (layerReader.tag_and_type()) {
                case protozero::tag_and_type(kLayerName, protozero::pbf_wire_type::length_delimited):
                    layer.name = std::string(layerReader.get_view());
                    break;
                case protozero::tag_and_type(kLayerFeature, protozero::pbf_wire_type::length_delimited):
                    featureBytes.push_back(layerReader.get_view());
                    break;
                case protozero::tag_and_type(kLayerKey, protozero::pbf_wire_type::length_delimited):
                    layer.keys.emplace_back(layerReader.get_view());
                    break;
                case protozero::tag_and_type(kLayerValue, protozero::pbf_wire_type::length_delimited):
                    layer.values.push_back(readValue(layerReader.get_message()));
                    break;
                case protozero::tag_and_type(kLayerExtent, protozero::pbf_wire_type::varint):
                    layer.extent = layerReader.get_uint32();
                    break;
                case protozero::tag_and_type(kLayerVersion, protozero::pbf_wire_type::varint):
                    layerReader.skip();
                    break;
                default:
                    layerReader.skip();
                }
            }
            if (layer.extent == 0)
                throw TileDecodeError("vector tile: layer \"" + layer.name + "\" has extent 0");
            for (const protozero::data_view &fb : featureBytes) {
                try {
                    layer.features.push_back(
                        readFeature(protozero::pbf_reader(fb), layer.keys.size(), layer.values.size()));
                } catch (const BadFeature &) {
                    ++tile.skippedFeatures;
                } catch (const protozero::exception &) {
                    ++tile.skippedFeatures;
                }
            }
            tile.layers.push_back(std::move(layer));
        }
    } catch (const protozero::exception &e) {
        throw TileDecodeError(std::string("vector tile: malformed bytes (") + e.what() + ")");
    }
    return tile;
}

} // namespace corvane::map
