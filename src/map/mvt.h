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

struct VectorTile {
    std::vector<TileLayer> layers;
    // Features left out because their own bytes were malformed.
    int skippedFeatures = 0;
    const TileLayer *layer(std::string_view name) const;
};

// A tile whose bytes cannot be read as a vector tile at all.
class TileDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the bytes of a vector tile (uncompressed). A malformed feature is left out and counted; a
// malformed tile or layer throws TileDecodeError.
VectorTile decodeVectorTile(std::string_view bytes);

} // namespace corvane::map
