// Writes the generated test country as a country map file: mapgen <file.pmtiles> [max zoom]
#include "test_country.h"

#include "offline/pmtiles_writer.h"
#include "offline/tile_id.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mapgen <file.pmtiles> [max zoom]\n");
        return 2;
    }
    // atoi() gives 0 for text that is not a number, which leaves only zoom 0.
    const int maxZoom = argc > 2 ? std::atoi(argv[2]) : 14;
    const auto tiles = corvane::mapgen::generateTestCountry(0, maxZoom);
    std::vector<corvane::offline::PmTileInput> input;
    input.reserve(tiles.size());
    size_t heaviest = 0;
    for (const auto &t : tiles) {
        // The tile's bytes are copied, so `input` does not depend on `tiles`.
        input.push_back({corvane::offline::zxyToTileId(t.z, quint32(t.x), quint32(t.y)),
                         QByteArray(t.bytes.data(), qsizetype(t.bytes.size()))});
        heaviest = std::max(heaviest, t.bytes.size());
    }
    // A PMTiles directory lists its tiles by ascending id. Ids follow a Hilbert curve within each
    // zoom, so going through x and y in order would not give that order.
    std::sort(input.begin(), input.end(), [](const auto &a, const auto &b) { return a.tileId < b.tileId; });
    corvane::offline::PmWriteOptions options;
    options.minZoom = 0;
    options.maxZoom = quint8(maxZoom);
    // The bounds come from the same constants as the test country itself, in degrees.
    options.minLon = corvane::mapgen::TestCountry::kWest;
    options.minLat = corvane::mapgen::TestCountry::kSouth;
    options.maxLon = corvane::mapgen::TestCountry::kEast;
    options.maxLat = corvane::mapgen::TestCountry::kNorth;
    // A failed write is reported and ends with 1, while wrong usage ends with 2.
    try {
        corvane::offline::writePmTilesFile(QString::fromLocal8Bit(argv[1]), input, options);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mapgen: %s\n", e.what());
        return 1;
    }
    std::printf("%zu tiles, heaviest %zu bytes\n", tiles.size(), heaviest);
    return 0;
}
