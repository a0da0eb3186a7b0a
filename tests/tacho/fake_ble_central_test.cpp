/*
 * Drives the fake Bluetooth central through scanning, an adapter switched off, permission requests
 * and subscribed values. Every test owns a clock and a central, collects signals in local lists
 * through lambdas, and has finishOn run an asynchronous call to its result. The clock is advanced
 * before the lists are read, so that deliveries waiting on it have had their turn.
 */
#include "fake_ble_central.h"
#include "simulated_tachograph.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;
using corvane::fakes::FakeBleCentral;
using corvane::fakes::SimulatedTachograph;
using corvane::test::finishOn;

TEST(FakeBleCentral, ScanReportsDevicesInRangeUntilStopped)
{
    FakeClock clock;
    FakeBleCentral central(clock);
    central.addDevice(QStringLiteral("AA"), QStringLiteral("DTCO 4.1"), -70);
    central.addDevice(QStringLiteral("BB"), QString(), std::nullopt);
    // addDevice hands back the stored device, so its range is changed before the scan begins and
    // CC stays out of the results.
    central.addDevice(QStringLiteral("CC"), QStringLiteral("far away")).inRange = false;
    QList<BleScanResult> seen;
    QObject::connect(&central, &BleCentral::scanResult, [&](const BleScanResult &r) { seen.append(r); });

    finishOn(clock, central.startScan());
    clock.advance(10ms);
    // This has to stop the test on a mismatch, because the lines below index into the list.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].deviceId, QStringLiteral("AA"));
    EXPECT_EQ(seen[0].name, QStringLiteral("DTCO 4.1"));
    EXPECT_EQ(seen[0].rssi, -70);
    EXPECT_EQ(seen[1].rssi, std::nullopt);

    // One advertisement comes just before the stop and one after it. The count stays at 2, so
    // neither leads to another result.
    central.advertise(QStringLiteral("AA"));
    finishOn(clock, central.stopScan());
    central.advertise(QStringLiteral("AA"));
    clock.advance(10ms);
    EXPECT_EQ(seen.size(), 2);
}

TEST(FakeBleCentral, AdapterSwitchedOffDropsTheLinkAndCanBeTurnedOnAgain)
{
    FakeClock clock;
    FakeBleCentral central(clock);
    SimulatedTachograph tacho(central);
    QList<BleAdapterState> states;
    QStringList dropped;
    QObject::connect(&central, &BleCentral::adapterStateChanged, [&](BleAdapterState s) { states.append(s); });
    QObject::connect(&central, &BleCentral::deviceDisconnected, [&](const QString &id) { dropped.append(id); });

    finishOn(clock, central.connectDevice(tacho.deviceId()));
    EXPECT_TRUE(tacho.device().connected);
    central.setAdapterState(BleAdapterState::poweredOff);
    clock.advance(10ms);
    EXPECT_FALSE(tacho.device().connected);
    EXPECT_EQ(dropped, QStringList{tacho.deviceId()});
    // The failure of a scan without power comes out of finishOn as an exception, not as a return
    // value.
    EXPECT_THROW(finishOn(clock, central.startScan()), BleError);

    EXPECT_TRUE(finishOn(clock, central.turnOn()));
    // Order matters here: the list begins with poweredOff, so connecting the slot, linking the
    // device and the refused scan report no state of their own.
    EXPECT_EQ(states, (QList<BleAdapterState>{BleAdapterState::poweredOff, BleAdapterState::poweredOn}));

    // The first flag is what the app holds now, the second what a request will lead to. The last
    // check sees true although only the second was set again, so a granted request is remembered.
    central.permission = false;
    central.permissionOnRequest = false;
    EXPECT_FALSE(finishOn(clock, central.requestPermission()));
    central.permissionOnRequest = true;
    EXPECT_TRUE(finishOn(clock, central.requestPermission()));
    EXPECT_TRUE(finishOn(clock, central.hasPermission()));
}

TEST(FakeBleCentral, ValuesReachTheAppOnlyForSubscribedCharacteristics)
{
    FakeClock clock;
    FakeBleCentral central(clock);
    central.addDevice(QStringLiteral("AA"), QStringLiteral("DTCO"));
    // Version 5 ids are derived from the name, so they are the same in every run and differ
    // between "a" and "b".
    const QUuid a = QUuid::createUuidV5(QUuid(), QStringLiteral("a"));
    const QUuid b = QUuid::createUuidV5(QUuid(), QStringLiteral("b"));
    QList<QByteArray> values;
    QObject::connect(&central, &BleCentral::valueReceived,
                     [&](const QString &, const QUuid &, const QByteArray &v) { values.append(v); });
    finishOn(clock, central.connectDevice(QStringLiteral("AA")));
    finishOn(clock, central.subscribe(QStringLiteral("AA"), QUuid(), a));
    central.indicate(QStringLiteral("AA"), a, "one");
    // Both values are sent before the clock moves; only the subscription to the first decides
    // which one arrives.
    central.indicate(QStringLiteral("AA"), b, "two");
    clock.advance(5ms);
    EXPECT_EQ(values, QList<QByteArray>{"one"});
}
