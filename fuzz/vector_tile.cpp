// The vector tile decoder and tile building (filters, tessellation, labels) over arbitrary bytes:
// a TileDecodeError or a built tile whose triangles are whole, never a crash or a hang. Whatever
// the reader keeps is whole: every kept layer has a name and an extent, every refusal a reason.
#include "fuzz_support.h"

#include "map/vector_tile_builder.h"
#include "offline/map_style.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace corvane::map;
    static const Theme theme = readStyle(corvane::offline::offlineStyleJson("bg", false, false));
    try {
        const VectorTile tile = decodeVectorTile(std::string_view(reinterpret_cast<const char *>(data), size));
        for (const TileLayer &layer : tile.layers) {
            if (layer.name.empty() || layer.extent == 0)
                std::abort();
        }
        for (const TileRefusal &refusal : tile.refusals) {
            if (refusal.reason.empty() || refusal.features < 0)
                std::abort();
        }
        if (tile.refusals.empty() != tile.refusalText().empty())
            std::abort();
        for (const double zoom : {5.0, 14.0}) {
            const BuiltVectorTile built = buildVectorTile(tile, theme, 14, zoom);
            for (const VectorBucket &b : built.buckets) {
                if (b.mesh.indices.size() % 3 != 0)
                    std::abort();
                for (const quint32 i : b.mesh.indices) {
                    if (i >= b.mesh.points.size())
                        std::abort();
                }
            }
        }
    } catch (const TileDecodeError &) {
    }
    return 0;
}
