#pragma once

#include <QPointF>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::map {

// A property value of a vector tile feature. Whole and fractional numbers are both numbers.
using FeatureValue = std::variant<std::monostate, bool, double, std::string>;

enum class GeometryType { Unknown = 0, Point = 1, LineString = 2, Polygon = 3 };

// One feature in tile coordinates (0..extent). Points: one part per point. Lines: one part per
// line. Polygons: rings, each outline followed by its holes; `polygons` marks where each outline
// starts.
struct TileFeature {
    uint64_t id = 0;
    GeometryType type = GeometryType::Unknown;
    std::vector<std::pair<uint32_t, uint32_t>> tags; // indexes into the layer's keys and values
    std::vector<std::vector<QPointF>> parts;
    std::vector<size_t> polygons;
};

struct TileLayer {
    std::string name;
    uint32_t extent = 4096;
    std::vector<std::string> keys;
    std::vector<FeatureValue> values;
    std::vector<TileFeature> features;

    // The value of a feature's property, or nullptr.
    const FeatureValue *property(const TileFeature &f, std::string_view key) const;
};

// What the reader left out of a tile, and why: a whole layer, or the features of one layer that
// were refused for the same reason (one entry however many).
struct TileRefusal {
    int layerIndex = 0;  // position of the layer among the tile's layers, refused ones included
    std::string layer;   // its name; empty when it has none or it could not be read
    std::string reason;
    int features = 0;    // features refused; 0 when the whole layer was refused

    bool operator==(const TileRefusal &) const = default;
};

struct VectorTile {
    std::vector<TileLayer> layers;
    std::vector<TileRefusal> refusals;
    // Features left out because their own bytes were malformed (in layers that were kept).
    int skippedFeatures = 0;

    const TileLayer *layer(std::string_view name) const;
    // One line naming every refusal, for a log; empty when nothing was refused.
    std::string refusalText() const;
};

// A tile whose bytes cannot be read as a vector tile at all.
class TileDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the bytes of a vector tile (uncompressed). Only what is read as written is kept: a layer
// without a known version or a name, or with a malformed field or value, is refused whole; a
// malformed feature alone is refused; each refusal is noted in `refusals` with its reason. Bytes
// that cannot be split into layers at all throw TileDecodeError.
VectorTile decodeVectorTile(std::string_view bytes);

} // namespace corvane::map
