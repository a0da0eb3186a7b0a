#include "demo_roads.h"
#include "demo_tacho.h"
#include "fake_app_lifecycle.h"
#include "location/distance.h"
#include "platform/preferences.h"
#include "tacho/gps_fix.h"
#include "tacho/tacho_files.h"
#include "ui/dashboard/dashboard_format.h"
#include "ui/dashboard/dashboard_view_model.h"
#include "ui/dashboard/hero_model.h"
#include "test_support.h"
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

// The dashboard's model over a tachograph service linked to the demo's tachograph, on fake time.
struct DemoDashboard {
    explicit DemoDashboard(const QString &state)
    {
        tacho.prepare(*sandbox.prefs, state);
        vm.setReverse([](double, double) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        vm.setService(&service);
        hero.setService(&service);
        finishOn(clock, service.start());
    }
    // Runs the clock to `at` after the start, in steps that let the service poll.
    void runTo(Millis at)
    {
        while (clock.now() < start + at)
            clock.advance(std::chrono::milliseconds(100));
    }
    QVariantMap card(const QString &kind) const
    {
        for (const QVariant &c : vm.timeCards())
            if (c.toMap().value(QStringLiteral("kind")).toString() == kind)
                return c.toMap();
        return {};
    }

    Sandbox sandbox;
    FakeClock &clock = sandbox.clock;
    TimePoint start = clock.now();
    demo::DemoTacho tacho{clock, demo::DemoTacho::Mode::chosen};
    fakes::FakeAppLifecycle lifecycle;
    tacho::TachoFiles files{clock};
    tacho::TachoService service{tacho.central(), clock, *sandbox.prefs, lifecycle, files};
    ui::dashboard::DashboardViewModel vm;
    ui::dashboard::HeroModel hero;
};

// The demo's tachograph counts by its state on the demo clock, and the dashboard shows it: ten
// minutes of driving are ten more driven today and this week and ten fewer to the break; ten
// minutes of a pause are ten more of the break taken. Both are read half a minute away from the
// tachograph's minute, so the service's polls see whole minutes.
TEST(DemoTacho, CountsItsTimesByItsStateOnTheDemoClock)
{
    using ui::dashboard::hm;
    using namespace std::chrono_literals;
    {
        SCOPED_TRACE("driving");
        DemoDashboard d(QStringLiteral("driving"));
        d.runTo(2min + 30s);
        ASSERT_EQ(d.vm.body(), "cards");
        ASSERT_TRUE(d.hero.hasView());
        const QString toBreak = d.hero.value();
        const int today = d.card(QStringLiteral("today")).value(QStringLiteral("driven")).toInt();
        const int week = d.service.accumulated()->weeklyDriving;
        EXPECT_EQ(toBreak, hm(33)) << "35 minutes to the break at the start";
        d.runTo(12min + 30s);
        EXPECT_EQ(d.hero.value(), hm(23));
        EXPECT_EQ(d.card(QStringLiteral("today")).value(QStringLiteral("driven")).toInt(), today + 10);
        const auto weekCard = d.card(QStringLiteral("week")).value(QStringLiteral("week")).toMap();
        EXPECT_EQ(weekCard.value(QStringLiteral("used")).toInt(), week + 10);
    }
    {
        SCOPED_TRACE("pause");
        DemoDashboard d(QStringLiteral("pause"));
        d.runTo(2min + 30s);
        ASSERT_TRUE(d.hero.hasView());
        EXPECT_EQ(d.hero.value(), hm(32)) << "30 minutes of the break at the start";
        d.runTo(12min + 30s);
        EXPECT_EQ(d.hero.value(), hm(42));
        EXPECT_EQ(d.card(QStringLiteral("today")).value(QStringLiteral("driven")).toInt(), 350) << "no driving in a pause";
    }
}

// The demo's tachograph drives the demo's motorway: its GNSS record lies on it all the way there
// and back.
TEST(DemoTacho, ItsPositionsLieOnTheDemoMotorway)
{
    FakeClock clock;
    demo::DemoTacho tacho(clock, demo::DemoTacho::Mode::chosen);
    const auto &line = mapgen::demoRoads().motorway;
    double farthest = 0;
    for (int minute = 0; minute < 40; ++minute) {
        clock.advance(std::chrono::minutes(1));
        const auto fix = tacho::GpsFix::parse(tacho.tachograph().gnss);
        ASSERT_TRUE(fix.lat && fix.lng);
        double nearest = 1e9;
        for (const nav::Point &v : line)
            nearest = std::min(nearest, distanceM(*fix.lat, *fix.lng, v.lat, v.lng));
        farthest = std::max(farthest, nearest);
    }
    EXPECT_LT(farthest, 15) << "within a step of the motorway's vertices";
}

} // namespace
} // namespace corvane::test
