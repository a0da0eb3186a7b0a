/*
 * Words each Bluetooth issue for the card and runs its fix. The card's texts are derived from the
 * service's current issue on each read, so the model keeps no copy of them. A tap goes from fix()
 * through fixNow(), which handles the busy flag and failures, to runFix(), which tries the service
 * first and the system settings second.
 */
#include "ui/tacho/ble_issue.h"

#include "i18n/tr.h"
#include "platform/system_channel.h"
#include "ui/log.h"

namespace corvane::ui::tacho {

using i18n::tr;

QCoro::Task<bool> SystemSettings::bluetooth()
{
    return open(QStringLiteral("bluetoothSettings"));
}

QCoro::Task<bool> SystemSettings::app()
{
    return open(QStringLiteral("appSettings"));
}

// `method` is taken by value because a reference could dangle once the coroutine suspends. An
// invalid answer counts as false.
QCoro::Task<bool> SystemSettings::open(QString method)
{
    try {
        const QVariant answer = co_await SystemChannel::instance().invoke(method);
        co_return answer.isValid() && answer.toBool();
    } catch (...) {
        co_return false;
    }
}

BleIssueContent bleIssueContent(BleIssue issue)
{
    switch (issue) {
    case BleIssue::off:
        return {QStringLiteral("bluetooth_disabled"), tr(QStringLiteral("Bluetooth е изключен")),
                tr(QStringLiteral("Тахографът се свързва по Bluetooth.")), tr(QStringLiteral("Включи"))};
    case BleIssue::noPermission:
        return {QStringLiteral("lock_outline"), tr(QStringLiteral("Няма разрешение за Bluetooth")),
                tr(QStringLiteral("Без него приложението не вижда тахографа.")), tr(QStringLiteral("Разреши"))};
    case BleIssue::unsupported:
        break;
    }
    return {QStringLiteral("bluetooth_disabled"), tr(QStringLiteral("Това устройство няма Bluetooth")),
            tr(QStringLiteral("Тахографът се чете по Bluetooth – ползвай телефон или таблет с Bluetooth.")), QString()};
}

BleIssueCardModel::BleIssueCardModel(QObject *parent) : QObject(parent) {}

void BleIssueCardModel::setServiceObject(QObject *service)
{
    // An object of another type casts to null and clears the card, just as null does.
    auto *s = qobject_cast<TachoService *>(service);
    if (s == m_service)
        return;
    QObject::disconnect(m_listener);
    m_service = s;
    if (s)
        m_listener = connect(s, &Observable::changed, this, &BleIssueCardModel::changed);
    emit changed();
}

bool BleIssueCardModel::shown() const
{
    return m_service && m_service->bleIssue().has_value();
}

BleIssueContent BleIssueCardModel::content() const
{
    if (!shown())
        return {};
    return bleIssueContent(*m_service->bleIssue());
}

void BleIssueCardModel::fix()
{
    // The busy guard is only here: a direct caller of fixNow() must see to it itself.
    if (m_busy || !shown())
        return;
    fixNow();
}

QCoro::Task<void> BleIssueCardModel::fixNow()
{
    if (!shown())
        co_return;
    // Copied before the wait, as the service may change or drop its issue meanwhile.
    const BleIssue issue = *m_service->bleIssue();
    QPointer<BleIssueCardModel> self(this);
    QPointer<TachoService> service = m_service;
    m_busy = true;
    emit changed();
    QString failure;
    try {
        co_await runFix(issue);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (self) {
        m_busy = false;
        emit changed();
    }
    // A failed fix only leaves a trace: the card stays while the issue does.
    if (!failure.isNull()) {
        // Uses locals only, so the trace is left even when the model is gone. Testing for null
        // rather than empty lets an exception with an empty text be logged too.
        qCWarning(lcUi) << "Bluetooth fix failed:" << failure;
        if (service)
            service->log(QStringLiteral("bluetooth fix: ") + failure);
    }
}

QCoro::Task<void> BleIssueCardModel::runFix(BleIssue issue)
{
    QPointer<TachoService> service = m_service;
    if (!service)
        co_return;
    // The settings open only when the service reports false, and whether they opened is ignored.
    // BleIssue::unsupported matches neither branch and ends without a step.
    if (issue == BleIssue::off) {
        if (!co_await service->turnOnBluetooth())
            co_await SystemSettings::bluetooth();
    } else if (issue == BleIssue::noPermission) {
        if (!co_await service->askPermission())
            co_await SystemSettings::app();
    }
}

} // namespace corvane::ui::tacho
