#pragma once

#include "core/clock.h"
#include "platform/ble_central.h"

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QPointer>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothLocalDevice;
class QLowEnergyController;
class QLowEnergyService;

namespace corvane {

// The Bluetooth LE central over QtBluetooth. Qt 6.4 has no permission API and no MTU request:
// permission counts as granted, and requestMtu() answers the MTU that the platform negotiated.
// Bonded devices are not listed (Qt offers no such list). Event-loop thread only.
class QtBleCentral final : public BleCentral {
    Q_OBJECT
public:
    explicit QtBleCentral(Clock &clock = Clock::instance(), QObject *parent = nullptr);
    ~QtBleCentral() override;

    BleAdapterState adapterState() const override;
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
    struct Link {
        QPointer<QLowEnergyController> controller;
        QHash<QUuid, QPointer<QLowEnergyService>> services;
    };

    static QString idOf(const QBluetoothDeviceInfo &info);
    void onDeviceSeen(const QBluetoothDeviceInfo &info);
    QLowEnergyController *controllerOf(const QString &deviceId) const;
    QCoro::Task<QLowEnergyService *> serviceOf(QString deviceId, QUuid service);
    void dropLink(const QString &deviceId);

    Clock &m_clock;
    QBluetoothLocalDevice *m_local = nullptr;
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    QHash<QString, QBluetoothDeviceInfo> m_seen;
    QHash<QString, Link> m_links;
};

} // namespace corvane
