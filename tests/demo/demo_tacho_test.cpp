#include "demo_tacho.h"
#include "platform/preferences.h"
#include "tacho/live_values.h"
#include "tacho/tacho_service.h"
#include "tacho/vdo_client.h"
#include "../tacho/tacho_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace corvane::test {
namespace {

// The launcher's tachograph answers a live read over its central, and drives on.
TEST(DemoTacho, LiveReadAnswersTheSimulatedOdometer)
{
    FakeClock clock;
    demo::DemoTacho tacho(clock, demo::DemoTacho::Mode::chosen);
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

// The launcher's modes: what the app finds remembered, in range and of the adapter at its start.
TEST(DemoTacho, ModesSetWhatTheAppFindsAtItsStart)
{
    using Mode = demo::DemoTacho::Mode;
    struct Case {
        const char *name;
        std::optional<Mode> mode;
        bool remembered;
        bool secondInRange;
        BleAdapterState adapter;
    };
    const Case cases[] = {
        {"", Mode::chosen, true, false, BleAdapterState::poweredOn},
        {"choose", Mode::choose, false, true, BleAdapterState::poweredOn},
        {"bt-off", Mode::btOff, false, false, BleAdapterState::poweredOff},
        {"off", std::nullopt, false, false, BleAdapterState::poweredOn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto mode = demo::DemoTacho::modeNamed(QString::fromLatin1(c.name));
        EXPECT_EQ(mode, c.mode);
        if (!mode)
            continue;
        FakeClock clock;
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("preferences.ini")));
        prefs.setString(tacho::TachoService::kDeviceIdKey, QStringLiteral("11:22:33:44:55:66")); // an older choice
        demo::DemoTacho tacho(clock, *mode);
        tacho.prepare(prefs);
        EXPECT_EQ(prefs.getString(tacho::TachoService::kDeviceIdKey).has_value(), c.remembered);
        if (c.remembered) {
            EXPECT_EQ(prefs.getString(tacho::TachoService::kDeviceIdKey), tacho.tachograph().deviceId());
        }
        EXPECT_EQ(tacho.central().device(QStringLiteral("00:1A:7D:DA:72:40")) != nullptr, c.secondInRange);
        EXPECT_EQ(tacho.central().adapterState(), c.adapter);
    }
}

} // namespace
} // namespace corvane::test
