// A whole country file read from memory: its header, root and leaf directories and tiles.
#include "fuzz_support.h"
#include "offline_fakes.h"

#include "offline/map_error.h"
#include "offline/pmtiles_file.h"

using namespace corvane;
using namespace corvane::offline;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApp(argc, argv);
    return 0;
}

namespace {
// Looks up one tile and drops the result. MapError is a valid outcome for a damaged file and is
// caught here, so that one bad tile does not end the loops over the others.
void tryTile(const PmTilesFile &file, quint64 id)
{
    try {
        test::run(file.tileById(id));
    } catch (const MapError &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto file = test::run(PmTilesFile::openSource(QStringLiteral("memory"),
                                                  std::make_unique<memfakes::MemoryBytes>(fuzz::bytes(data, size))));
    if (!file)
        return 0;
    // Tried whatever the directory says: in PMTiles numbering 0 to 20 are zooms 0 to 2, and 21 to
    // 23 begin zoom 3.
    for (quint64 id = 0; id < 24; ++id)
        tryTile(*file, id);
    for (const PmEntry &e : file->root()) {
        tryTile(*file, e.tileId);
        // Aims inside the run: id 10 with a run of 6 gives 13. Runs of 0 or 1 repeat the first id.
        tryTile(*file, e.tileId + e.runLength / 2);
    }
    for (const auto &[z, x, y] : {std::tuple{0, 0, 0}, {1, 1, 0}, {2, 3, 1}, {5, 17, 11}, {14, 9000, 5000}}) {
        try {
            file->covers(z, x, y);
            test::run(file->vectorTile(z, x, y));
        } catch (const MapError &) {
        }
    }
    file->close();
    return 0;
}
