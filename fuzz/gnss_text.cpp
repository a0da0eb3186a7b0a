// The tachograph's GNSS text record.
#include "fuzz_support.h"

#include "tacho/gps_fix.h"
#include "tacho/live_data_error.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The whole input goes to the parser; LiveDataError is an accepted refusal, while other
    // exceptions escape and end the run.
    try {
        tacho::GpsFix::parse(fuzz::bytes(data, size));
    } catch (const tacho::LiveDataError &) {
    }
    return 0;
}
