#pragma once

#include "map/mvt.h"

#include <string>

namespace corvane::map {

// Writes vector tile bytes (uncompressed) from decoded layers: the counterpart of
// decodeVectorTile, used by the test-country generator and by fixtures. Polygon parts are
// written as given; outlines should turn clockwise on screen and holes the other way.
std::string encodeVectorTile(const VectorTile &tile);

// Builds a layer feature by feature, sharing keys and values.
class TileLayerBuilder {
public:
    explicit TileLayerBuilder(std::string name, uint32_t extent = 4096);
    void add(GeometryType type, std::vector<std::vector<QPointF>> parts,
             const std::vector<std::pair<std::string, FeatureValue>> &properties);
    TileLayer &layer() { return m_layer; }
    TileLayer take() { return std::move(m_layer); }

private:
    TileLayer m_layer;
};

} // namespace corvane::map
