// The records read from the company server's JSON: task, stop, message, vehicle, assignment,
// parking and its price and occupancy.
#include "fuzz_support.h"

#include "api/records.h"
#include "api/vehicle_ref.h"
#include "parking/parking_info.h"
#include "parking/parking_occupancy.h"
#include "parking/parking_price.h"

using namespace corvane;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startAppOnFakeClock(argc, argv);
    return 0;
}

namespace {
void read(std::uint8_t kind, const Json &j)
{
    switch (kind % 8) {
    case 0: {
        const TaskModel task = TaskModel::fromJson(j);
        task.open();
        task.currentStop();
        for (const StopModel &s : task.stops)
            s.missingDocs();
        break;
    }
    case 1:
        StopModel::fromJson(j).missingDocs();
        break;
    case 2:
        MessageModel::fromJson(j);
        break;
    case 3:
        VehicleRef::fromJson(j);
        break;
    case 4:
        Assignment::fromJson(j);
        break;
    case 5:
        parking::ParkingInfo::fromJson(j);
        break;
    case 6:
        parking::ParkingPrice::fromJson(j);
        break;
    default:
        parking::ParkingOccupancy::fromJson(j);
    }
}
} // namespace

// The input: one byte picking the record, then the JSON text (an array is read element by element).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Cursor in(fuzz::bytes(data, size));
    const std::uint8_t kind = in.byte();
    const auto json = json::parse(in.rest());
    if (!json)
        return 0;
    try {
        if (json->is_array()) {
            for (const Json &element : *json)
                read(kind, element);
        } else {
            read(kind, *json);
        }
    } catch (const json::JsonError &) {
    }
    return 0;
}
