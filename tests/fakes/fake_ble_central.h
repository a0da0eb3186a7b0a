#pragma once

#include "core/clock.h"
#include "platform/ble_central.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <map>
#include <optional>

namespace corvane::fakes {

// A device behind the fake central: it sees what the app writes and answers through
// FakeBleCentral::indicate().
class FakePeripheral {
public:
    virtual ~FakePeripheral() = default;
    // (service, characteristic) pairs the device offers; empty = anything goes.
    virtual QList<QPair<QUuid, QUuid>> gatt() const { return {}; }
    virtual void onConnected() {}
    virtual void onDisconnected() {}
    virtual void onWrite(const QUuid &service, const QUuid &characteristic, const QByteArray &value) = 0;
};

// A Bluetooth LE central for tests. It records every call and every write, hands writes to the
// peripheral of the device, and delivers values to the app only for subscribed characteristics.
// Everything it answers arrives later on the clock (after `latency`), as with a real adapter.
class FakeBleCentral final : public BleCentral {
    Q_OBJECT
public:
    struct Device {
        QString id;
        QString name;
        std::optional<int> rssi;
        FakePeripheral *peer = nullptr;
        bool inRange = true;   // advertises and accepts a connection
        int mtu = 247;         // what an MTU request answers
        bool mtuFails = false; // the MTU request fails
        bool connected = false;
        QSet<QUuid> subscribed;
    };

    struct Write {
        QString deviceId;
        QUuid service;
        QUuid characteristic;
        QByteArray value;
    };

    explicit FakeBleCentral(Clock &clock, QObject *parent = nullptr);

    // Adapter and permission.
    void setAdapterState(BleAdapterState state); // emits the change
    bool permission = true;
    bool permissionOnRequest = true;
    bool turnOnWorks = true;

    // Devices.
    Device &addDevice(const QString &id, const QString &name, std::optional<int> rssi = -60,
                      FakePeripheral *peer = nullptr);
    Device *device(const QString &id);
    QList<BleScanResult> bonded;

    // The device sends a value on a characteristic (dropped unless connected and subscribed).
    void indicate(const QString &deviceId, const QUuid &characteristic, const QByteArray &value);
    // The device drops the link by itself.
    void dropLink(const QString &deviceId);
    // A device in range advertises once more while a scan runs.
    void advertise(const QString &deviceId);

    // Failures to inject: the next call of that kind fails with this reason.
    std::optional<BleError::Reason> failNextConnect;
    std::optional<BleError::Reason> failNextDiscovery;
    std::optional<BleError::Reason> failNextSubscribe;
    std::optional<BleError::Reason> failNextScan;
    std::optional<BleError::Reason> failNextWrite;

    Millis latency{1};
    Millis connectTime{200};

    // What the app did.
    QStringList calls;
    QList<Write> writes;
    bool scanning() const { return m_scanning; }
    Clock &clock() const { return m_clock; }

    BleAdapterState adapterState() const override { return m_state; }
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<bool> turnOn() override;
    QCoro::Task<void> startScan() override;
    QCoro::Task<void> stopScan() override;
    QCoro::Task<QList<BleScanResult>> bondedDevices() override;
    QCoro::Task<void> connectDevice(QString deviceId) override;
    QCoro::Task<void> discoverServices(QString deviceId) override;
    QCoro::Task<int> requestMtu(QString deviceId, int mtu) override;
    QCoro::Task<void> subscribe(QString deviceId, QUuid service, QUuid characteristic) override;
    QCoro::Task<void> writeWithoutResponse(QString deviceId, QUuid service, QUuid characteristic,
                                           QByteArray value) override;
    QCoro::Task<void> disconnectDevice(QString deviceId) override;

private:
    Device &connectedDevice(const QString &deviceId);
    bool offers(const Device &d, const QUuid &service, const QUuid &characteristic) const;
    void later(std::function<void()> fn);

    // Waits `d` on the clock; raises BleError when the central goes first.
    QCoro::Task<void> pause(Millis d);

    Clock &m_clock;
    BleAdapterState m_state = BleAdapterState::poweredOn;
    bool m_scanning = false;
    std::map<QString, Device> m_devices; // stable references
};

} // namespace corvane::fakes
