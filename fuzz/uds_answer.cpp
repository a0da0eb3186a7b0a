// A live channel answer to a read of each data identifier, parsed and decoded.
#include "fuzz_support.h"

#include "tacho/link_error.h"
#include "tacho/live_data_error.h"
#include "tacho/live_times.h"
#include "tacho/live_values.h"
#include "tacho/vdo_protocol.h"

#include <array>
#include <cstdlib>

using namespace corvane;
using namespace corvane::tacho;

namespace {
// The order is part of the input format: the seeds pick by place, so gnss must stay at 4,
// driver1Name at 7 and registration at 11. A change in the count, now 25, also changes what bytes
// from 25 up pick.
constexpr std::array kIds{did::timesRemaining, did::timesAccumulated, did::power, did::odometer, did::gnss,
                          did::card1, did::card2, did::driver1Name, did::driver2Name, did::driver2TwoWeek,
                          did::vin, did::registration, did::tenHourDaysUsed, did::reducedRestsUsed,
                          did::driver1State, did::f923, did::f925, did::f927, did::f938, did::f99a, did::f99b,
                          did::f9ad, did::f9c7, did::f9c9, did::f9cb};

// Decodes the data as the reader of identifier `id` does.
void decode(std::uint16_t id, const QByteArray &data)
{
    switch (id) {
    case did::timesRemaining:
        TimesRemaining::fromData(data);
        break;
    case did::timesAccumulated:
        TimesAccumulated::fromData(data);
        break;
    case did::power:
        PowerInfo::fromData(data);
        break;
    case did::odometer:
        odometerKm(data);
        break;
    case did::gnss:
        GpsFix::parse(data);
        break;
    case did::card1:
    case did::card2:
        cardInSlot(data);
        break;
    case did::driver1Name:
    case did::driver2Name:
        decodeDriverName(data);
        break;
    case did::driver2TwoWeek:
        driver2TwoWeekMinutes(data);
        break;
    case did::vin:
        asciiTrim(data);
        break;
    case did::registration:
        plateText(data);
        break;
    case did::tenHourDaysUsed:
    case did::reducedRestsUsed:
        countValue(data);
        break;
    case did::driver1State:
        workingState(data);
        break;
    default:
        // Takes the identifiers from did::f923 on, and would also take one added to kIds without a
        // case here.
        minuteValue(data);
    }
}
} // namespace

// The input: one byte picking the identifier, then the whole answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Cursor in(fuzz::bytes(data, size));
    // The remainder keeps any byte inside the list: 27 gives 2, did::power. An empty input reads
    // as 0, did::timesRemaining.
    const std::uint16_t id = kIds[in.byte() % kIds.size()];
    const QByteArray answer = in.rest();
    try {
        // A LinkError here does not end the run; the answer is still parsed below.
        assertReadOnly(answer);
    } catch (const LinkError &) {
    }
    if (isPending(answer))
        return 0;
    // Called outside any try, so an exception from it ends the run; a result other than ReadOk is
    // simply passed over.
    const ReadResult result = parseReadResponse(id, answer);
    if (const auto *ok = std::get_if<ReadOk>(&result)) {
        // The data is part of the answer, so more bytes than the answer has cannot be right.
        if (ok->data.size() > answer.size())
            std::abort();
        try {
            decode(id, ok->data);
        } catch (const LiveDataError &) {
        }
        // The time readers also get the words of data meant for other identifiers, even after
        // decode has refused it.
        const QList<int> values = words16(ok->data);
        minutes(values);
        try {
            TimesRemaining::fromValues(values);
            TimesAccumulated::fromValues(values);
        } catch (const LiveDataError &) {
        }
    }
    return 0;
}
