/*
 * Calls the Qt central through finishOn with a fake clock and checks that, with the adapter off,
 * refusals arrive as a BleError with a fixed reason.
 */
#include "platform/qt_ble_central.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::finishOn;

// Without a powered adapter (as on build machines) the Qt central refuses to scan or connect
// with a clear reason instead of hanging.
TEST(QtBleCentral, WithoutAnAdapterScanAndConnectFailAtOnce)
{
    FakeClock clock;
    QtBleCentral central(clock);
    if (central.adapterState() == BleAdapterState::poweredOn)
        GTEST_SKIP() << "this machine has a powered Bluetooth adapter";
    // Permission and the bonded list are still answered without a powered adapter, instead of
    // throwing.
    EXPECT_TRUE(finishOn(clock, central.hasPermission()));
    EXPECT_TRUE(finishOn(clock, central.bondedDevices()).isEmpty());
    for (int step = 0; step < 2; ++step) {
        try {
            if (step == 0)
                finishOn(clock, central.startScan());
            else
                finishOn(clock, central.connectDevice(QStringLiteral("00:1A:7D:DA:71:13")));
            ADD_FAILURE() << "step " << step << " did not fail";
        } catch (const BleError &e) {
            EXPECT_EQ(e.reason(), BleError::Reason::adapterOff);
        }
    }
    // No connection was made, so discovery gives the unknown device as its reason, not the adapter
    // that is off.
    try {
        finishOn(clock, central.discoverServices(QStringLiteral("00:1A:7D:DA:71:13")));
        ADD_FAILURE() << "discovery without a link";
    } catch (const BleError &e) {
        EXPECT_EQ(e.reason(), BleError::Reason::unknownDevice);
    }
}
