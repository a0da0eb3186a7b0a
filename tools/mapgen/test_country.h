#pragma once

#include "map/mvt.h"
#include "map/vector_provider.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::mapgen {

// A made-up country for trying the vector map: an outline with a border, forests, a lake and a
// river, motorways, trunk and secondary roads between towns, a tunnel, a railway, and a dense
// capital ("Тестоград", "Testograd" in English) whose centre tile at level 14 holds about a
// thousand buildings. In its south lie the demo's roads (demo_roads.h) with the towns at their
// ends, the villages, lay-bys, road stops and cameras beside them. Every name has a Bulgarian and
// an English form.
struct TestCountry {
    // Longitude and latitude box of the country.
    static constexpr double kWest = 23.0, kSouth = 42.45, kEast = 23.9, kNorth = 43.0;
    // The capital's centre.
    static constexpr double kCityLon = 23.32, kCityLat = 42.70;
};

struct GeneratedTile {
    int z = 0, x = 0, y = 0;
    std::string bytes; // uncompressed
};

// Every tile of levels `minZoom`..`maxZoom` that holds something, in no particular order.
std::vector<GeneratedTile> generateTestCountry(int minZoom = 0, int maxZoom = 14);

// One tile of the country (empty when it holds nothing).
std::string generateTile(int z, int x, int y);

// The capital's centre tile of a level.
void cityTile(int z, int &x, int &y);

// Tiles of the test country made on request.
class TestCountryProvider : public map::VectorTileProvider {
    Q_OBJECT
public:
    using map::VectorTileProvider::VectorTileProvider;
    QCoro::Task<QByteArray> provide(int z, int x, int y) override;
};

} // namespace corvane::mapgen
