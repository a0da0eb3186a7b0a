/*
 * Collects the application version and a description of the machine from Qt and turns them into
 * two bounded strings held by one process-wide object. load() runs platformFacts() through
 * fromFacts() and assigns the result to current(). Until then both optionals are empty, and name()
 * asks the system for the host name.
 */
#include "api/device_info.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>

#ifndef CORVANE_APP_VERSION
#define CORVANE_APP_VERSION ""
#endif
#ifndef CORVANE_BUILD_NUMBER
#define CORVANE_BUILD_NUMBER ""
#endif

namespace corvane {

QString DeviceInfo::name() const
{
    if (deviceName)
        return *deviceName;
    return QSysInfo::machineHostName();
}

DeviceInfo DeviceInfo::fromFacts(const Facts &facts)
{
    DeviceInfo info;
    if (!facts.version.isEmpty()) {
        QString v = facts.version;
        if (!facts.buildNumber.isEmpty())
            v += QStringLiteral(" (%1)").arg(facts.buildNumber);
        // Cut after the build is appended, so an overlong version loses its tail, the closing
        // bracket included.
        info.appVersion = cut(v, 20);
    }
    if (!facts.hostName.isEmpty())
        info.deviceName = cut(facts.hostName + QStringLiteral(" · ") + windowsName(facts.osVersionText), 100);
    return info;
}

DeviceInfo::Facts DeviceInfo::platformFacts()
{
    Facts facts;
    facts.version = QCoreApplication::applicationVersion();
    if (facts.version.isEmpty())
        facts.version = QStringLiteral(CORVANE_APP_VERSION);
    facts.buildNumber = QStringLiteral(CORVANE_BUILD_NUMBER);
    facts.hostName = QSysInfo::machineHostName();
    // Written in the shape the edition reader expects: the quoted product name, the kernel version
    // and, on Windows, the build (the third part of "10.0.22631").
    facts.osVersionText = QStringLiteral("\"%1\" %2").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
    if (QSysInfo::kernelType() == QLatin1String("winnt")) {
        const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
        // With fewer than three parts no build is added, and windowsName() then keeps the product
        // name unchanged.
        if (parts.size() >= 3)
            facts.osVersionText += QStringLiteral(" (Build %1)").arg(parts.at(2));
    }
    return facts;
}

QString DeviceInfo::windowsName(const QString &versionText)
{
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    static const QRegularExpression build(QStringLiteral("Build (\\d+)"));
    const auto q = quoted.match(versionText);
    QString name = q.hasMatch() ? q.captured(1) : QStringLiteral("Windows");
    const auto b = build.match(versionText);
    bool ok = false;
    // Eighteen digits always fit a qlonglong, so a longer run cannot overflow and clear `ok`;
    // without a match `ok` stays false.
    const qlonglong number = b.hasMatch() ? b.captured(1).left(18).toLongLong(&ok) : 0;
    if (ok && number >= 22000) {
        const qsizetype at = name.indexOf(QLatin1String("Windows 10"));
        if (at >= 0)
            name.replace(at, 10, QStringLiteral("Windows 11"));
    }
    return name;
}

QString DeviceInfo::cut(const QString &text, int n)
{
    if (text.size() <= n)
        return text;
    QString head = text.left(n);
    // With n = 20 and a pair at indexes 19 and 20, the result has 19 code units.
    if (!head.isEmpty() && head.back().isHighSurrogate())
        head.chop(1);
    return head;
}

QCoro::Task<void> DeviceInfo::load()
{
    // Nothing here suspends, so current() is filled before load() returns to its caller.
    current() = fromFacts(platformFacts());
    co_return;
}

DeviceInfo &DeviceInfo::current()
{
    static DeviceInfo info;
    return info;
}

} // namespace corvane
