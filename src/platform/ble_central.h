#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace corvane {

// State of the computer's Bluetooth adapter as the app sees it.
enum class BleAdapterState {
    unknown,
    poweredOn,
    poweredOff,
    unauthorized,
    unsupported,
};

QString toString(BleAdapterState state);

// One advertisement seen by a scan.
struct BleScanResult {
    QString deviceId; // the platform's id of the device (an address here, a UUID on some platforms)
    QString name;     // advertised name, empty when none
    std::optional<int> rssi; // dBm
};

// A failure of the Bluetooth LE central.
class BleError : public std::runtime_error {
public:
    enum class Reason {
        timeout,          // the operation's own time limit ran out
        adapterOff,       // no usable adapter (off, missing or not allowed)
        unknownDevice,    // no such device, or not connected
        connectFailed,
        discoveryFailed,
        noCharacteristic, // the device does not offer the service or characteristic
        subscribeFailed,
        writeFailed,
        scanFailed,
        disconnected,     // the link went down during the operation
    };

    BleError(Reason reason, const QString &message);
    Reason reason() const { return m_reason; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Reason m_reason;
};

QString toString(BleError::Reason reason);

// The Bluetooth LE central of the platform: adapter, scan, GATT client. Event-loop thread only.
// Values indicated or notified by a subscribed characteristic arrive through valueReceived();
// listening to that signal for one device and characteristic is the "value stream" of it.
class BleCentral : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds connectLimit{20};

    using QObject::QObject;
    ~BleCentral() override = default;

    virtual BleAdapterState adapterState() const = 0;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Asks the platform to switch the adapter on; true when it is on afterwards.
    virtual QCoro::Task<bool> turnOn() = 0;

    // Scans without a filter; results arrive through scanResult() until stopScan().
    virtual QCoro::Task<void> startScan() = 0;
    virtual QCoro::Task<void> stopScan() = 0;
    // Devices bonded with this computer (empty where the platform does not tell).
    virtual QCoro::Task<QList<BleScanResult>> bondedDevices() = 0;

    // Connects within connectLimit; fails with BleError otherwise.
    virtual QCoro::Task<void> connectDevice(QString deviceId) = 0;
    virtual QCoro::Task<void> discoverServices(QString deviceId) = 0;
    // Asks for an ATT MTU and answers the one in effect.
    virtual QCoro::Task<int> requestMtu(QString deviceId, int mtu) = 0;
    // Turns on indications (notifications where the characteristic only offers those).
    virtual QCoro::Task<void> subscribe(QString deviceId, QUuid service, QUuid characteristic) = 0;
    virtual QCoro::Task<void> writeWithoutResponse(QString deviceId, QUuid service, QUuid characteristic,
                                                   QByteArray value) = 0;
    virtual QCoro::Task<void> disconnectDevice(QString deviceId) = 0;

signals:
    void adapterStateChanged(corvane::BleAdapterState state);
    void scanResult(const corvane::BleScanResult &result);
    void valueReceived(const QString &deviceId, const QUuid &characteristic, const QByteArray &value);
    // The device went away (by disconnectDevice() or by itself).
    void deviceDisconnected(const QString &deviceId);
};

} // namespace corvane
