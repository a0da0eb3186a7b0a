#pragma once

#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "fake_system_channel.h"
#include "simulated_tachograph.h"
#include "tacho/tacho_service.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvane::test {

// A tachograph service on fake time over the fake central with a simulated tachograph in range,
// and a fake system channel.
class TachoScreensFixture : public ::testing::Test {
protected:
    TachoScreensFixture() { SystemChannel::setInstance(&channel); }
    ~TachoScreensFixture() override
    {
        service.reset();
        SystemChannel::setInstance(nullptr);
    }

    // Starts the service: linked to the simulated tachograph when `linked`, else in the chooser.
    void start(bool linked)
    {
        if (linked) {
            prefs.setString(QStringLiteral("tacho.deviceId"), tacho.deviceId());
            prefs.setString(QStringLiteral("tacho.deviceName"), QStringLiteral("DTCO 123"));
        }
        service = std::make_unique<tacho::TachoService>(central, clock, prefs, lifecycle, files);
        finishOn(clock, service->start());
    }

    // Runs fake time until `done` holds; false when `limit` passes first.
    template<class F>
    bool runUntil(F done, Millis limit = std::chrono::minutes(2))
    {
        const TimePoint end = clock.now() + limit;
        while (!done() && clock.now() < end)
            clock.advance(std::chrono::milliseconds(5));
        return done();
    }
    void run(Millis d) { clock.advance(d); }

    Sandbox sandbox;
    FakeClock &clock = sandbox.clock;
    Preferences &prefs = *sandbox.prefs;
    fakes::FakeBleCentral central{clock};
    fakes::SimulatedTachograph tacho{central};
    fakes::FakeAppLifecycle lifecycle;
    tacho::TachoFiles files{clock};
    fakes::FakeSystemChannel channel;
    std::unique_ptr<tacho::TachoService> service;
};

} // namespace corvane::test
