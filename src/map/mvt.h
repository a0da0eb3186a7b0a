#pragma once

#include <QPointF>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::map {

// A property value of a vector tile feature. Whole and fractional numbers are both numbers.
using FeatureValue = std::variant<std::monostate, bool, double, std::string>;

enum class GeometryType { Unknown = 0, Point = 1, LineString = 2, Polygon = 3 };

using TileTag = std::pair<uint32_t, uint32_t>; // indexes into the layer's keys and values
using TilePart = std::span<const QPointF>;

// One feature in tile coordinates (0..extent). Points: one part per point. Lines: one part per
// line. Polygons: rings, each outline followed by its holes; `polygons` marks where each outline
// starts. The spans point into the arena of the tile (or of the layer builder) that holds it.
struct TileFeature {
    uint64_t id = 0;
    GeometryType type = GeometryType::Unknown;
    std::span<const TileTag> tags;
    std::span<const TilePart> parts;
    std::span<const uint32_t> polygons;
};

// The tags, points and parts of all features of a tile in a few flat arrays, so that a tile costs
// a handful of allocations, and none once a reader has read a tile as large before: a tile read
// into a VectorTile that held another reuses its arrays.
struct TileArena {
    std::vector<TileTag> tags;
    std::vector<QPointF> points;
    std::vector<TilePart> parts;
    std::vector<uint32_t> polygons;

    // Where each feature's items lie while the arrays still grow (turned into spans at the end).
    struct Ranges {
        uint32_t tags = 0, tagsEnd = 0, parts = 0, partsEnd = 0, polygons = 0, polygonsEnd = 0;
    };
    std::vector<Ranges> featureRanges;
    std::vector<std::pair<uint32_t, uint32_t>> partRanges; // first point and count of each part
    // The reader's own buffers.
    std::vector<uint32_t> geometryScratch, tagScratch;
    std::vector<std::string_view> layerBytes, featureBytes;

    void clear();
    // Once the arrays are complete: the parts as spans of points, then the features' spans (the
    // features taken in the order their ranges were noted, from `firstRange` on).
    void bindParts();
    void bind(std::span<TileFeature> features, size_t firstRange) const;
};

struct TileLayer {
    std::string name;
    uint32_t extent = 4096;
    std::vector<std::string> keys;
    std::vector<FeatureValue> values;
    std::vector<TileFeature> features;
    // The arena of a layer made by a TileLayerBuilder; a decoded layer's is in its tile.
    std::shared_ptr<const TileArena> storage;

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

// A tile moves without copying its arena (the features' spans stay valid); it cannot be copied.
struct VectorTile {
    std::vector<TileLayer> layers;
    std::vector<TileRefusal> refusals;
    // Features left out because their own bytes were malformed (in layers that were kept).
    int skippedFeatures = 0;
    TileArena arena;

    VectorTile() = default;
    VectorTile(VectorTile &&) = default;
    VectorTile &operator=(VectorTile &&) = default;
    VectorTile(const VectorTile &) = delete;
    VectorTile &operator=(const VectorTile &) = delete;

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
// The same into a tile that is emptied first and whose arrays are reused (one per worker). On
// TileDecodeError the tile is left empty.
void decodeVectorTile(std::string_view bytes, VectorTile &into);

} // namespace corvane::map
