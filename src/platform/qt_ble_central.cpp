/*
 * Plays the Bluetooth Low Energy central on top of Qt's classes and turns their signals into
 * awaitable calls. A scan stores what it sees in m_seen by device id; connectDevice builds a
 * controller from that and files it in m_links, where the later calls look it up by the same id.
 * Services must be discovered after connecting and before a subscribe or write, which load a
 * service's details on first use. Most waits run through awaitOutcome, so an error signal or a
 * missing answer reaches the caller as a BleError.
 */
#include "platform/qt_ble_central.h"

#include "core/completer.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QLoggingCategory>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>

namespace {
Q_LOGGING_CATEGORY(lcBle, "corvane.platform.ble")
}

namespace corvane {

using namespace std::chrono_literals;

namespace {

// Each limit covers one wait, not a whole call: a first subscribe may take up to 10 s for the
// service details and then 5 s more for the descriptor write.
constexpr Millis serviceDetailsLimit = 10s;
constexpr Millis descriptorWriteLimit = 5s;
constexpr Millis discoveryLimit = 15s;
constexpr Millis disconnectLimit = 5s;

// Every host mode except powered off counts as on, so an adapter that is merely connectable is as
// good as a discoverable one.
BleAdapterState stateOf(const QBluetoothLocalDevice *local)
{
    if (!local || !local->isValid())
        return BleAdapterState::unsupported;
    return local->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? BleAdapterState::poweredOff
                                                                       : BleAdapterState::poweredOn;
}

// Packs the error for Completer::fail, so that it is thrown in the waiting coroutine and not
// inside a Qt signal handler.
std::exception_ptr errorOf(BleError::Reason reason, const QString &message)
{
    return std::make_exception_ptr(BleError(reason, message));
}

// Waits for the outcome that the `connections` report into `done`, at most `limit`; the connections
// are dropped in every case, and running out of time is a time-out error about `what`.
QCoro::Task<void> awaitOutcome(Clock &clock, Completer<void> done, Millis limit,
                               QList<QMetaObject::Connection> connections, QString what)
{
    bool inTime = false;
    std::exception_ptr failure;
    try {
        inTime = co_await done.waitFor(clock, limit);
    } catch (...) {
        // Kept for later instead of being rethrown here, so that the connections below are dropped
        // on this path too.
        failure = std::current_exception();
    }
    for (const auto &c : connections)
        QObject::disconnect(c);
    // Comes before the time check: after a throw inTime is still false, and a reported error would
    // otherwise turn into a time-out.
    if (failure)
        std::rethrow_exception(failure);
    if (!inTime)
        throw BleError(BleError::Reason::timeout, what + QStringLiteral(": no answer"));
}

} // namespace

QtBleCentral::QtBleCentral(Clock &clock, QObject *parent) : BleCentral(parent), m_clock(clock)
{
    m_local = new QBluetoothLocalDevice(this);
    // The mode in the signal is ignored and the state read afresh through stateOf, so listeners
    // get the same mapping as adapterState().
    connect(m_local, &QBluetoothLocalDevice::hostModeStateChanged, this,
            [this] { emit adapterStateChanged(stateOf(m_local)); });
}

QtBleCentral::~QtBleCentral()
{
    for (auto &link : m_links) {
        if (link.controller)
            link.controller->disconnectFromDevice();
    }
}

BleAdapterState QtBleCentral::adapterState() const { return stateOf(m_local); }

QCoro::Task<bool> QtBleCentral::hasPermission() { co_return true; }

QCoro::Task<bool> QtBleCentral::requestPermission() { co_return true; }

QCoro::Task<bool> QtBleCentral::turnOn()
{
    if (!m_local->isValid())
        co_return false;
    if (m_local->hostMode() != QBluetoothLocalDevice::HostPoweredOff)
        co_return true;
    // The handler gets a copy of the completer that shares its outcome, and it is connected before
    // powerOn() so that a quick change of mode is not missed.
    Completer<void> on;
    auto c = connect(m_local, &QBluetoothLocalDevice::hostModeStateChanged, this, [on](auto mode) mutable {
        if (mode != QBluetoothLocalDevice::HostPoweredOff)
            on.complete();
    });
    m_local->powerOn();
    // Whether the wait ran out is not looked at; the adapter's state afterwards decides the
    // answer.
    co_await on.waitFor(m_clock, 10s);
    disconnect(c);
    co_return adapterState() == BleAdapterState::poweredOn;
}

// The id is the address where the platform gives one, else the device UUID, as on macOS.
// connectDevice parses ids of both forms, so a change here must be matched there.
QString QtBleCentral::idOf(const QBluetoothDeviceInfo &info)
{
    if (!info.address().isNull())
        return info.address().toString();
    return info.deviceUuid().toString(QUuid::WithoutBraces);
}

void QtBleCentral::onDeviceSeen(const QBluetoothDeviceInfo &info)
{
    // A bit test, not a comparison: a device that speaks both classic and low energy passes, a
    // purely classic one is dropped.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    const QString id = idOf(info);
    // Stored before the signal goes out, so a listener that connects straight away finds the info.
    // A repeated sighting replaces the older one.
    m_seen.insert(id, info);
    BleScanResult r{id, info.name(), std::nullopt};
    // An rssi of 0 is taken as no reading and leaves the field empty.
    if (info.rssi() != 0)
        r.rssi = info.rssi();
    emit scanResult(r);
}

QCoro::Task<void> QtBleCentral::startScan()
{
    if (stateOf(m_local) != BleAdapterState::poweredOn)
        throw BleError(BleError::Reason::adapterOff, QStringLiteral("Bluetooth adapter is not on"));
    // Made at the first scan and then reused, so its signals are connected once; connecting them
    // at each start would report every device several times over.
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        m_agent->setLowEnergyDiscoveryTimeout(0); // until stopped
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBleCentral::onDeviceSeen);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields) { onDeviceSeen(info); });
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this] { qCWarning(lcBle) << "scan:" << m_agent->errorString(); });
    }
    if (m_agent->isActive())
        co_return;
    m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    // start() returns nothing, so a failure that already shows is picked up here. One that comes
    // later in the scan reaches the log only.
    if (m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        throw BleError(BleError::Reason::scanFailed, m_agent->errorString());
    co_return;
}

QCoro::Task<void> QtBleCentral::stopScan()
{
    if (m_agent && m_agent->isActive())
        m_agent->stop();
    co_return;
}

QCoro::Task<QList<BleScanResult>> QtBleCentral::bondedDevices() { co_return QList<BleScanResult>{}; }

// Null both for an unknown id and for a link whose controller has been deleted meanwhile.
QLowEnergyController *QtBleCentral::controllerOf(const QString &deviceId) const
{
    const auto it = m_links.constFind(deviceId);
    return it == m_links.cend() ? nullptr : it->controller.data();
}

// Forgets the link at once but deletes its objects later, because this also runs inside the
// controller's own disconnected signal. It emits nothing itself.
void QtBleCentral::dropLink(const QString &deviceId)
{
    const auto it = m_links.find(deviceId);
    if (it == m_links.end())
        return;
    for (auto &service : it->services) {
        if (service)
            service->deleteLater();
    }
    if (it->controller)
        it->controller->deleteLater();
    m_links.erase(it);
}

QCoro::Task<void> QtBleCentral::connectDevice(QString deviceId)
{
    if (stateOf(m_local) != BleAdapterState::poweredOn)
        throw BleError(BleError::Reason::adapterOff, QStringLiteral("Bluetooth adapter is not on"));
    // Any earlier link to this device goes first; a late signal from its controller then fails the
    // identity check in the disconnected handler below.
    dropLink(deviceId);

    // An id not seen in a scan, such as one remembered from an earlier run, gives an invalid info
    // here; one is then built from the id, read as an address first and as a UUID when that fails.
    QBluetoothDeviceInfo info = m_seen.value(deviceId);
    if (!info.isValid()) {
        const QBluetoothAddress address(deviceId);
        if (address.isNull())
            info = QBluetoothDeviceInfo(QBluetoothUuid(QUuid(deviceId)), QString(), 0);
        else
            info = QBluetoothDeviceInfo(address, QString(), 0);
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    }
    auto *controller = QLowEnergyController::createCentral(info, this);
    m_links.insert(deviceId, Link{controller, {}});

    Completer<void> done;
    auto onConnected = connect(controller, &QLowEnergyController::connected, this, [done]() mutable { done.complete(); });
    auto onError = connect(controller, &QLowEnergyController::errorOccurred, this, [done, controller]() mutable {
        done.fail(errorOf(BleError::Reason::connectFailed, controller->errorString()));
    });
    // Not among the watched connections, so it stays for the controller's whole life and also
    // reports a disconnect that was asked for. The link is dropped before the signal, so a
    // listener may reconnect from its handler without losing the new link.
    connect(controller, &QLowEnergyController::disconnected, this, [this, deviceId, controller] {
        if (controllerOf(deviceId) != controller)
            return;
        dropLink(deviceId);
        emit deviceDisconnected(deviceId);
    });
    controller->connectToDevice();

    QPointer<QLowEnergyController> guard(controller);
    try {
        const QList<QMetaObject::Connection> watched{onConnected, onError};
        co_await awaitOutcome(m_clock, done, connectLimit, watched, QStringLiteral("connect"));
    } catch (...) {
        // During the wait the controller may have been deleted or another connectDevice may have
        // put a new link under this id; only this call's own link is torn down.
        if (guard && controllerOf(deviceId) == guard) {
            guard->disconnectFromDevice();
            dropLink(deviceId);
        }
        throw;
    }
}

// Finds which services exist; the characteristics of each are loaded later by serviceOf, which
// finds no service that this has not discovered.
QCoro::Task<void> QtBleCentral::discoverServices(QString deviceId)
{
    auto *controller = controllerOf(deviceId);
    if (!controller)
        throw BleError(BleError::Reason::unknownDevice, QStringLiteral("not connected: %1").arg(deviceId));
    Completer<void> done;
    auto onDone = connect(controller, &QLowEnergyController::discoveryFinished, this, [done]() mutable { done.complete(); });
    auto onError = connect(controller, &QLowEnergyController::errorOccurred, this, [done, controller]() mutable {
        done.fail(errorOf(BleError::Reason::discoveryFailed, controller->errorString()));
    });
    controller->discoverServices();
    const QList<QMetaObject::Connection> watched{onDone, onError};
    co_await awaitOutcome(m_clock, done, discoveryLimit, watched, QStringLiteral("service discovery"));
}

QCoro::Task<int> QtBleCentral::requestMtu(QString deviceId, int mtu)
{
    // Qt 6.4 cannot ask for an MTU; the platform negotiates one on its own.
    auto *controller = controllerOf(deviceId);
    if (!controller)
        throw BleError(BleError::Reason::unknownDevice, QStringLiteral("not connected: %1").arg(deviceId));
    // `mtu` has no influence on the result, so a caller must size its writes by the value
    // returned.
    co_return controller->mtu();
}

// Returns the service with its details loaded, creating and caching the object on first use.
// Callers hold it in a QPointer because it dies with the link.
QCoro::Task<QLowEnergyService *> QtBleCentral::serviceOf(QString deviceId, QUuid serviceId)
{
    // This iterator is used only before the co_await below; during the wait the link may be
    // dropped, which would leave it dangling.
    auto it = m_links.find(deviceId);
    if (it == m_links.end() || !it->controller)
        throw BleError(BleError::Reason::unknownDevice, QStringLiteral("not connected: %1").arg(deviceId));
    QPointer<QLowEnergyService> service = it->services.value(serviceId);
    if (!service) {
        service = it->controller->createServiceObject(QBluetoothUuid(serviceId), it->controller);
        if (!service)
            throw BleError(BleError::Reason::noCharacteristic,
                           QStringLiteral("no service %1").arg(serviceId.toString(QUuid::WithoutBraces)));
        it->services.insert(serviceId, service);
        // Connected once per service object, so that a value is not emitted twice after a second
        // subscribe. It covers all characteristics of the service.
        connect(service, &QLowEnergyService::characteristicChanged, this,
                [this, deviceId](const QLowEnergyCharacteristic &ch, const QByteArray &value) {
                    emit valueReceived(deviceId, QUuid(ch.uuid()), value);
                });
    }
    if (service->state() == QLowEnergyService::RemoteServiceDiscovered)
        co_return service.data();

    Completer<void> done;
    auto onState = connect(service, &QLowEnergyService::stateChanged, this, [done](auto state) mutable {
        if (state == QLowEnergyService::RemoteServiceDiscovered)
            done.complete();
    });
    auto onError = connect(service, &QLowEnergyService::errorOccurred, this, [done](auto error) mutable {
        done.fail(errorOf(BleError::Reason::discoveryFailed, QStringLiteral("service error %1").arg(int(error))));
    });
    // In any other state nothing is started: if another call already has the details under way,
    // this one just waits for the same state change.
    if (service->state() == QLowEnergyService::RemoteService)
        service->discoverDetails();
    const QList<QMetaObject::Connection> watched{onState, onError};
    co_await awaitOutcome(m_clock, done, serviceDetailsLimit, watched, QStringLiteral("service details"));
    if (!service)
        throw BleError(BleError::Reason::disconnected, QStringLiteral("link lost"));
    co_return service.data();
}

QCoro::Task<void> QtBleCentral::subscribe(QString deviceId, QUuid serviceId, QUuid characteristicId)
{
    QPointer<QLowEnergyService> service = co_await serviceOf(deviceId, serviceId);
    const QLowEnergyCharacteristic ch = service->characteristic(QBluetoothUuid(characteristicId));
    if (!ch.isValid())
        throw BleError(BleError::Reason::noCharacteristic,
                       QStringLiteral("no characteristic %1").arg(characteristicId.toString(QUuid::WithoutBraces)));
    const QLowEnergyDescriptor cccd = ch.clientCharacteristicConfiguration();
    if (!cccd.isValid())
        throw BleError(BleError::Reason::subscribeFailed, QStringLiteral("characteristic cannot indicate"));
    // Indications win when the characteristic offers both, since the device then gets each value
    // acknowledged.
    const QByteArray enable = (ch.properties() & QLowEnergyCharacteristic::Indicate)
                                  ? QLowEnergyCharacteristic::CCCDEnableIndication
                                  : QLowEnergyCharacteristic::CCCDEnableNotification;

    Completer<void> done;
    auto onWritten = connect(service, &QLowEnergyService::descriptorWritten, this,
                             [done, cccd](const QLowEnergyDescriptor &d, const QByteArray &) mutable {
                                 // The signal reports every descriptor written on this service, so
                                 // a parallel subscribe to another characteristic must not
                                 // complete this one.
                                 if (d == cccd)
                                     done.complete();
                             });
    auto onError = connect(service, &QLowEnergyService::errorOccurred, this, [done](auto error) mutable {
        done.fail(errorOf(BleError::Reason::subscribeFailed, QStringLiteral("service error %1").arg(int(error))));
    });
    service->writeDescriptor(cccd, enable);
    const QList<QMetaObject::Connection> watched{onWritten, onError};
    co_await awaitOutcome(m_clock, done, descriptorWriteLimit, watched, QStringLiteral("subscribe"));
}

QCoro::Task<void> QtBleCentral::writeWithoutResponse(QString deviceId, QUuid serviceId, QUuid characteristicId,
                                                     QByteArray value)
{
    QPointer<QLowEnergyService> service = co_await serviceOf(deviceId, serviceId);
    if (!service)
        throw BleError(BleError::Reason::disconnected, QStringLiteral("link lost"));
    const QLowEnergyCharacteristic ch = service->characteristic(QBluetoothUuid(characteristicId));
    if (!ch.isValid())
        throw BleError(BleError::Reason::noCharacteristic,
                       QStringLiteral("no characteristic %1").arg(characteristicId.toString(QUuid::WithoutBraces)));
    // A write the service cannot take is reported at once; error() alone may still hold an old error.
    bool refused = false;
    // Sender and receiver share a thread, so the handler runs inside writeCharacteristic. It
    // refers to a local variable and must be disconnected before the coroutine ends.
    const auto watch = connect(service, &QLowEnergyService::errorOccurred, this, [&refused] { refused = true; });
    service->writeCharacteristic(ch, value, QLowEnergyService::WriteWithoutResponse);
    disconnect(watch);
    if (refused)
        throw BleError(BleError::Reason::writeFailed, QStringLiteral("write refused"));
}

QCoro::Task<void> QtBleCentral::disconnectDevice(QString deviceId)
{
    QPointer<QLowEnergyController> controller = controllerOf(deviceId);
    if (!controller)
        co_return;
    // An unconnected controller would send no disconnected signal, and the wait below would last
    // its full 5 s.
    if (controller->state() == QLowEnergyController::UnconnectedState) {
        dropLink(deviceId);
        co_return;
    }
    Completer<void> done;
    auto c = connect(controller, &QLowEnergyController::disconnected, this, [done]() mutable { done.complete(); });
    controller->disconnectFromDevice();
    // The outcome is ignored: after the limit the link is dropped even if the device never
    // confirmed.
    co_await done.waitFor(m_clock, disconnectLimit);
    if (controller)
        disconnect(c);
    // Normally the handler from connectDevice has dropped the link by now; this catches the
    // time-out and spares a newer link under the same id.
    if (controllerOf(deviceId) == controller)
        dropLink(deviceId);
}

} // namespace corvane
