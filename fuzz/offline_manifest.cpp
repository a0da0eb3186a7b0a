// The offline maps' manifest reader over arbitrary bytes: it refuses with JsonError or gives
// countries whose names are all safe as file names.
#include "fuzz_support.h"

#include "offline/offline_records.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace corvane::offline;
    try {
        const Manifest m = parseManifest(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        for (const OfflineCountry &c : m.countries) {
            if (!isSafeMapName(c.code) || (c.build && !isSafeMapName(*c.build)))
                std::abort();
            for (const MapUpdate &u : c.updates) {
                if (!isSafeMapName(u.from) || !isSafeMapName(u.to) || (u.file && !isSafeMapName(*u.file)))
                    std::abort();
            }
        }
    } catch (const corvane::json::JsonError &) {
    }
    return 0;
}
