/*
 * Gives the adapter states and failure reasons of the Bluetooth LE central fixed English words and
 * builds the exception that carries a reason. The radio operations are pure virtual in BleCentral,
 * so a subclass supplies them.
 */
#include "platform/ble_central.h"

namespace corvane {

QString toString(BleAdapterState state)
{
    // The words for poweredOn and poweredOff are "on" and "off", so the result cannot be matched
    // against enumerator names.
    switch (state) {
    case BleAdapterState::unknown:
        return QStringLiteral("unknown");
    case BleAdapterState::poweredOn:
        return QStringLiteral("on");
    case BleAdapterState::poweredOff:
        return QStringLiteral("off");
    case BleAdapterState::unauthorized:
        return QStringLiteral("unauthorized");
    case BleAdapterState::unsupported:
        return QStringLiteral("unsupported");
    }
    return {};
}

QString toString(BleError::Reason reason)
{
    switch (reason) {
    case BleError::Reason::timeout:
        return QStringLiteral("timeout");
    case BleError::Reason::adapterOff:
        return QStringLiteral("adapter off");
    case BleError::Reason::unknownDevice:
        return QStringLiteral("unknown device");
    case BleError::Reason::connectFailed:
        return QStringLiteral("connect failed");
    case BleError::Reason::discoveryFailed:
        return QStringLiteral("discovery failed");
    case BleError::Reason::noCharacteristic:
        return QStringLiteral("no such characteristic");
    case BleError::Reason::subscribeFailed:
        return QStringLiteral("subscribe failed");
    case BleError::Reason::writeFailed:
        return QStringLiteral("write failed");
    case BleError::Reason::scanFailed:
        return QStringLiteral("scan failed");
    case BleError::Reason::disconnected:
        return QStringLiteral("disconnected");
    }
    return {};
}

// The text is stored as UTF-8 and message() decodes it as UTF-8, so non-ASCII messages survive.
// Callers can branch on reason() without reading the text.
BleError::BleError(Reason reason, const QString &message)
    : std::runtime_error(message.toStdString()), m_reason(reason)
{
}

} // namespace corvane
