#include "demo_tacho.h"
#include "tacho/live_values.h"
#include "tacho/vdo_client.h"
#include "../tacho/tacho_test_support.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// The launcher's tachograph answers a live read over its central, and drives on.
TEST(DemoTacho, LiveReadAnswersTheSimulatedOdometer)
{
    FakeClock clock;
    demo::DemoTacho tacho(clock);
    tacho::VdoClient client(tacho.central(), clock, tacho.tachograph().deviceId(), [](const QString &) {});
    finishOn(clock, client.open());

    auto odometer = [&] {
        const auto r = finishOn(clock, client.read(0xF912));
        const auto *ok = r ? std::get_if<tacho::ReadOk>(&*r) : nullptr;
        return ok ? tacho::odometerKm(ok->data) : -1.0;
    };
    const double perSecond = demo::DemoTacho::kSpeedKmh / 3600.0;
    const double first = odometer();
    EXPECT_NEAR(first, tacho.tachograph().odometerKm, perSecond + 0.005);
    clock.advance(std::chrono::seconds(60));
    EXPECT_NEAR(odometer() - first, 60 * perSecond, 2 * perSecond + 0.01);
}

} // namespace
} // namespace corvane::test
