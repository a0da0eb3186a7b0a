/*
 * Simulates a Bluetooth LE adapter in memory, so that a test can drive scans, links and
 * characteristic traffic on its own clock. Calls change the adapter state and the device table,
 * while signals for links, scan results and values are queued through later() and go out once the
 * latency has passed. What was true at the start of a wait may have changed by its end, so queued
 * work and resumed coroutines look the device up again. Injected failures are one-shot:
 * std::exchange empties the field as it reads it.
 */
#include "fake_ble_central.h"

#include "core/pause.h"

namespace corvane::fakes {

using namespace std::chrono_literals;

namespace {
QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces); }
} // namespace

FakeBleCentral::FakeBleCentral(Clock &clock, QObject *parent) : BleCentral(parent), m_clock(clock) {}

void FakeBleCentral::later(std::function<void()> fn) { m_clock.singleShot(latency, this, std::move(fn)); }

void FakeBleCentral::setAdapterState(BleAdapterState state)
{
    // Setting the current state again emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    // Leaving poweredOn ends the scan and the links, and a return to it restores neither. The
    // links' deviceDisconnected signals are queued by dropLink, whereas adapterStateChanged is
    // emitted directly below.
    if (state != BleAdapterState::poweredOn) {
        m_scanning = false;
        for (auto &[id, d] : m_devices) {
            if (d.connected)
                dropLink(id);
        }
    }
    emit adapterStateChanged(state);
}

FakeBleCentral::Device &FakeBleCentral::addDevice(const QString &id, const QString &name, std::optional<int> rssi,
                                                  FakePeripheral *peer)
{
    // An id already in the table keeps its range, MTU, link and subscriptions; just the name,
    // signal strength and peer are replaced.
    Device &d = m_devices[id];
    d.id = id;
    d.name = name;
    d.rssi = rssi;
    d.peer = peer;
    return d;
}

FakeBleCentral::Device *FakeBleCentral::device(const QString &id)
{
    const auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : &it->second;
}

bool FakeBleCentral::offers(const Device &d, const QUuid &service, const QUuid &characteristic) const
{
    if (!d.peer)
        return true;
    const auto table = d.peer->gatt();
    // A device without a peer, or whose peer lists nothing, accepts any pair.
    return table.isEmpty() || table.contains(qMakePair(service, characteristic));
}

FakeBleCentral::Device &FakeBleCentral::connectedDevice(const QString &deviceId)
{
    Device *d = device(deviceId);
    if (!d || !d->connected)
        throw BleError(BleError::Reason::unknownDevice, QStringLiteral("not connected: %1").arg(deviceId));
    return *d;
}

void FakeBleCentral::indicate(const QString &deviceId, const QUuid &characteristic, const QByteArray &value)
{
    later([this, deviceId, characteristic, value] {
        // Link and subscription are judged at delivery, not when indicate() was called, so a value
        // is lost if the link drops within the latency.
        Device *d = device(deviceId);
        if (d && d->connected && d->subscribed.contains(characteristic))
            emit valueReceived(deviceId, characteristic, value);
    });
}

void FakeBleCentral::dropLink(const QString &deviceId)
{
    Device *d = device(deviceId);
    if (!d || !d->connected)
        return;
    // The flag is cleared at once, so a second call returns early and the app gets one signal per
    // lost link. The peer hears of it now, the app after the latency.
    d->connected = false;
    d->subscribed.clear();
    if (d->peer)
        d->peer->onDisconnected();
    later([this, deviceId] { emit deviceDisconnected(deviceId); });
}

void FakeBleCentral::advertise(const QString &deviceId)
{
    const Device *d = device(deviceId);
    if (!d || !d->inRange || !m_scanning)
        return;
    const BleScanResult result{d->id, d->name, d->rssi};
    later([this, result] {
        // A result still queued when the scan stops is discarded.
        if (m_scanning)
            emit scanResult(result);
    });
}

QCoro::Task<void> FakeBleCentral::pause(Millis d)
{
    // A central that goes ends what waits on it, as a platform's does when its adapter object goes.
    const bool inTime = co_await pauseFor(m_clock, d, this);
    // The object may be gone here, so the exception must carry callers out before they touch a
    // member.
    if (!inTime)
        throw BleError(BleError::Reason::connectFailed, QStringLiteral("the central is gone"));
}

QCoro::Task<bool> FakeBleCentral::hasPermission()
{
    calls.append(QStringLiteral("hasPermission"));
    co_return permission;
}

QCoro::Task<bool> FakeBleCentral::requestPermission()
{
    calls.append(QStringLiteral("requestPermission"));
    if (permissionOnRequest)
        permission = true;
    co_return permission;
}

QCoro::Task<bool> FakeBleCentral::turnOn()
{
    calls.append(QStringLiteral("turnOn"));
    co_await pause(latency);
    // Only poweredOff can be switched on; an adapter already on yields true even when turnOnWorks
    // is false.
    if (turnOnWorks && m_state == BleAdapterState::poweredOff)
        setAdapterState(BleAdapterState::poweredOn);
    co_return m_state == BleAdapterState::poweredOn;
}

QCoro::Task<void> FakeBleCentral::startScan()
{
    calls.append(QStringLiteral("startScan"));
    if (m_state != BleAdapterState::poweredOn)
        throw BleError(BleError::Reason::adapterOff, QStringLiteral("Bluetooth adapter is not on"));
    // Checked after the adapter state, so a scan refused because the adapter is off leaves the
    // injected failure armed for the next one.
    if (auto reason = std::exchange(failNextScan, std::nullopt))
        throw BleError(*reason, QStringLiteral("scan refused"));
    // Must be set before the loop, because advertise() does nothing without a running scan.
    m_scanning = true;
    for (const auto &[id, d] : m_devices)
        advertise(id);
    co_return;
}

QCoro::Task<void> FakeBleCentral::stopScan()
{
    calls.append(QStringLiteral("stopScan"));
    m_scanning = false;
    co_return;
}

QCoro::Task<QList<BleScanResult>> FakeBleCentral::bondedDevices()
{
    calls.append(QStringLiteral("bondedDevices"));
    co_return bonded;
}

QCoro::Task<void> FakeBleCentral::connectDevice(QString deviceId)
{
    calls.append(QStringLiteral("connect ") + deviceId);
    if (m_state != BleAdapterState::poweredOn)
        throw BleError(BleError::Reason::adapterOff, QStringLiteral("Bluetooth adapter is not on"));
    if (auto reason = std::exchange(failNextConnect, std::nullopt)) {
        co_await pause(connectTime);
        throw BleError(*reason, QStringLiteral("connect refused"));
    }
    Device *d = device(deviceId);
    if (!d || !d->inRange) {
        // Nobody answers: the central gives up after its own limit.
        co_await pause(connectLimit);
        throw BleError(BleError::Reason::timeout, QStringLiteral("connect: no link within 20 s"));
    }
    co_await pause(connectTime);
    // Range and adapter may have changed during the wait, so both are tested again before the link
    // counts as up.
    d = device(deviceId);
    if (!d || !d->inRange || m_state != BleAdapterState::poweredOn)
        throw BleError(BleError::Reason::connectFailed, QStringLiteral("connect: device went away"));
    d->connected = true;
    // A new link starts without subscriptions, so the app has to subscribe again after
    // reconnecting.
    d->subscribed.clear();
    if (d->peer)
        d->peer->onConnected();
}

QCoro::Task<void> FakeBleCentral::discoverServices(QString deviceId)
{
    calls.append(QStringLiteral("discover ") + deviceId);
    connectedDevice(deviceId);
    co_await pause(latency);
    if (auto reason = std::exchange(failNextDiscovery, std::nullopt))
        throw BleError(*reason, QStringLiteral("discovery failed"));
    // The link may have dropped during the pause. An injected failure is thrown before this check
    // and so wins over a lost link.
    connectedDevice(deviceId);
}

QCoro::Task<int> FakeBleCentral::requestMtu(QString deviceId, int mtu)
{
    calls.append(QStringLiteral("mtu %1 %2").arg(deviceId).arg(mtu));
    connectedDevice(deviceId);
    co_await pause(latency);
    Device &d = connectedDevice(deviceId);
    if (d.mtuFails)
        throw BleError(BleError::Reason::connectFailed, QStringLiteral("MTU exchange refused"));
    // The smaller side wins: with the default of 247, a request for 517 gives 247 and one for 100
    // gives 100.
    co_return std::min(mtu, d.mtu);
}

QCoro::Task<void> FakeBleCentral::subscribe(QString deviceId, QUuid service, QUuid characteristic)
{
    calls.append(QStringLiteral("subscribe %1 %2").arg(deviceId, uuidText(characteristic)));
    connectedDevice(deviceId);
    co_await pause(latency);
    // Here the link is checked before the injected failure, so a drop during the pause leaves that
    // failure armed.
    Device &d = connectedDevice(deviceId);
    if (auto reason = std::exchange(failNextSubscribe, std::nullopt))
        throw BleError(*reason, QStringLiteral("subscribe failed"));
    if (!offers(d, service, characteristic))
        throw BleError(BleError::Reason::noCharacteristic,
                       QStringLiteral("no characteristic %1").arg(uuidText(characteristic)));
    d.subscribed.insert(characteristic);
}

QCoro::Task<void> FakeBleCentral::writeWithoutResponse(QString deviceId, QUuid service, QUuid characteristic,
                                                       QByteArray value)
{
    Device &d = connectedDevice(deviceId);
    if (!offers(d, service, characteristic))
        throw BleError(BleError::Reason::noCharacteristic,
                       QStringLiteral("no characteristic %1").arg(uuidText(characteristic)));
    if (auto reason = std::exchange(failNextWrite, std::nullopt))
        throw BleError(*reason, QStringLiteral("write refused"));
    // Only accepted writes are recorded; a missing link, an unknown characteristic or an injected
    // failure throws first.
    writes.append(Write{deviceId, service, characteristic, value});
    if (FakePeripheral *peer = d.peer) {
        later([this, deviceId, peer, service, characteristic, value] {
            const Device *now = device(deviceId);
            // The write reaches the peer only if the link is up at delivery and the device still
            // has the same peer. One lost this way remains in the record.
            if (now && now->connected && now->peer == peer)
                peer->onWrite(service, characteristic, value);
        });
    }
    co_return;
}

QCoro::Task<void> FakeBleCentral::disconnectDevice(QString deviceId)
{
    calls.append(QStringLiteral("disconnect ") + deviceId);
    // Returns without waiting for the signal, which follows after the latency; a device that is
    // not connected produces none.
    dropLink(deviceId);
    co_return;
}

} // namespace corvane::fakes
