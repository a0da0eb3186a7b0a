// A patch file opened from disk, its index checked and its tiles looked up.
#include "fuzz_support.h"

#include "offline/map_error.h"
#include "offline/map_patch.h"

#include <cstdlib>

using namespace corvane;
using namespace corvane::offline;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto patch = test::run(MapPatch::open(fuzz::scratchFile(QStringLiteral("fuzz.patch"), fuzz::bytes(data, size))));
    if (!patch)
        return 0;
    // A patch that opens is whole: every changed run's data is in the file.
    for (std::size_t k = 0; k < patch->changedIds().size(); ++k) {
        if (patch->changedData(k).size() != patch->changedLengths()[k])
            std::abort();
    }
    std::vector<quint64> ids{0, 1, 2, 3, 7, 64, ~quint64(0)};
    for (quint64 id : patch->changedIds())
        ids.insert(ids.end(), {id, id + 1, id - 1});
    for (quint64 id : patch->deletedIds())
        ids.insert(ids.end(), {id, id + 1, id - 1});
    for (quint64 id : ids) {
        patch->deletes(id);
        if (const auto k = patch->changedEntryOf(id); k && *k >= patch->changedIds().size())
            std::abort();
        test::run(patch->tile(id));
    }
    patch->close();
    return 0;
}
