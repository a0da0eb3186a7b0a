#pragma once

#include "map/mvt.h"

#include <string>

namespace corvane::map {

// Writes vector tile bytes (uncompressed) from decoded layers: the counterpart of
// decodeVectorTile, used by the test-country generator and by fixtures. Polygon parts are
// written as given; outlines should turn clockwise on screen and holes the other way.
std::string encodeVectorTile(const VectorTile &tile);

// Builds a layer feature by feature, sharing keys and values. A polygon's outlines are the rings
// that turn the way its first ring does, as the reader tells them.
class TileLayerBuilder {
public:
    explicit TileLayerBuilder(std::string name, uint32_t extent = 4096);
    void add(GeometryType type, const std::vector<std::vector<QPointF>> &parts,
             const std::vector<std::pair<std::string, FeatureValue>> &properties);
    const std::string &name() const { return m_layer.name; }
    // The layer, holding its arena; the builder is empty afterwards.
    TileLayer take();

private:
    TileLayer m_layer;
    std::shared_ptr<TileArena> m_arena = std::make_shared<TileArena>();
};

} // namespace corvane::map
