#pragma once

#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "simulated_tachograph.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_service.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane::test {

// A tachograph service on fake time, linked to the simulated tachograph behind the fake central:
// what the dashboard's tests read.
struct TachoRig {
    Sandbox sandbox;
    FakeClock &clock = sandbox.clock;
    Preferences &prefs = *sandbox.prefs;
    fakes::FakeBleCentral central{clock};
    fakes::SimulatedTachograph tacho{central};
    fakes::FakeAppLifecycle lifecycle;
    tacho::TachoFiles files{clock};
    std::unique_ptr<tacho::TachoService> service;

    ~TachoRig() { service.reset(); }

    // Makes the service with the simulated tachograph already chosen under `name`, or none chosen.
    tacho::TachoService &make(bool chosen = true, const QString &name = QStringLiteral("  DTCO 4.1 0012345 "))
    {
        if (chosen) {
            prefs.setString(tacho::TachoService::kDeviceIdKey, tacho.deviceId());
            prefs.setString(tacho::TachoService::kDeviceNameKey, name);
        }
        service = std::make_unique<tacho::TachoService>(central, clock, prefs, lifecycle, files);
        return *service;
    }
    // Makes and starts the service.
    tacho::TachoService &start(bool chosen = true, const QString &name = QStringLiteral("  DTCO 4.1 0012345 "))
    {
        make(chosen, name);
        finishOn(clock, service->start());
        return *service;
    }
    // Advances fake time in 10 ms steps until `done` holds or `limit` passes; true when it holds.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::minutes(2))
    {
        const TimePoint end = clock.now() + limit;
        while (!done() && clock.now() < end)
            clock.advance(std::chrono::milliseconds(10));
        return done();
    }
};

} // namespace corvane::test
