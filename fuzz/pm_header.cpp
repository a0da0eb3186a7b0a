// The 127-byte header of a country file.
#include "fuzz_support.h"

#include "offline/pm_header.h"

#include <cstdlib>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto header = offline::PmHeader::parse(fuzz::bytes(data, size));
    if (!header)
        return 0;
    // What was read must be written back as a header that reads again.
    if (!offline::PmHeader::parse(header->serialize()))
        std::abort();
    return 0;
}
