// One decompressed directory of a country file, and the lookups in it.
#include "fuzz_support.h"

#include "offline/map_error.h"
#include "offline/pm_directory.h"

#include <cstdlib>

using namespace corvane;
using namespace corvane::offline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<PmEntry> entries;
    try {
        entries = parseDirectory(fuzz::bytes(data, size));
    } catch (const MapError &) {
        return 0;
    }
    // Each entry takes at least four bytes of the directory.
    if (entries.size() > size / 4 + 1)
        std::abort();
    for (const PmEntry &e : entries) {
        findEntry(entries, e.tileId);
        findEntry(entries, e.tileId + e.runLength);
        if (e.tileId > 0)
            findEntry(entries, e.tileId - 1);
    }
    findEntry(entries, 0);
    findEntry(entries, ~quint64(0));
    return 0;
}
