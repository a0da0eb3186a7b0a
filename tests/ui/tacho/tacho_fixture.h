#pragma once

#include "fake_system_channel.h"
#include "tacho_rig.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvane::test {

// The tachograph rig with a fake system channel.
class TachoScreensFixture : public ::testing::Test, protected TachoRig {
protected:
    TachoScreensFixture() { SystemChannel::setInstance(&channel); }
    ~TachoScreensFixture() override
    {
        service.reset();
        SystemChannel::setInstance(nullptr);
    }

    // Starts the service: linked to the simulated tachograph when `linked`, else in the chooser.
    void start(bool linked) { TachoRig::start(linked, QStringLiteral("DTCO 123")); }
    void run(Millis d) { clock.advance(d); }

    fakes::FakeSystemChannel channel;
};

} // namespace corvane::test
