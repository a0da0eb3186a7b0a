// Two patch files laid over a small country file, tiles looked up through the layers.
#include "fuzz_support.h"
#include "offline_fakes.h"

#include "offline/layered_map.h"
#include "offline/map_error.h"
#include "offline/pmtiles_writer.h"

using namespace corvane;
using namespace corvane::offline;

namespace {
// Built once in LLVMFuzzerInitialize and only read afterwards, so that each input is laid over the
// same base.
QByteArray baseFile;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApp(argc, argv);
    std::vector<PmTileInput> tiles;
    // The uneven step gives 0, 1, 3, 4, 6, 7 and so on up to 39, leaving holes at 2, 5, 8, so
    // lookups also meet ids the base lacks.
    for (quint64 id = 0; id < 40; id += 1 + id % 3)
        tiles.push_back({id, "base" + QByteArray::number(id)});
    baseFile = writePmTiles(tiles, {.maxRootEntries = 4, .leafEntries = 4});
    return 0;
}

// The input: the older patch headed by its length (two bytes, big-endian), then the newer one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Cursor in(fuzz::bytes(data, size));
    // A length beyond the input's end takes what is left, and the newer patch is then empty.
    const QByteArray older = in.take(in.word());
    const QByteArray newer = in.rest();
    std::vector<std::unique_ptr<MapPatch>> patches;
    // Oldest first. Each patch needs its own file name, because scratchFile truncates and would
    // overwrite the file the first patch was opened from.
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("older.patch"), older}, {QStringLiteral("newer.patch"), newer}}) {
        auto patch = test::run(MapPatch::open(fuzz::scratchFile(name, bytes)));
        if (!patch)
            return 0;
        patches.push_back(std::move(patch));
    }
    auto base = test::run(PmTilesFile::openSource(QStringLiteral("base"), std::make_unique<memfakes::MemoryBytes>(baseFile)));
    LayeredMap map(std::move(*base), std::move(patches));
    // Ids 40 to 47 lie past the base's last tile, 39.
    for (quint64 id = 0; id < 48; ++id)
        test::run(map.tileById(id));
    for (const auto &[z, x, y] : {std::tuple{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {3, 5, 2}}) {
        try {
            test::run(map.vectorTile(z, x, y));
        } catch (const MapError &) {
        }
    }
    map.close();
    return 0;
}
