#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace corvane::test {

// A private session bus for one test: a dbus-daemon of its own, ended with the object. `address`
// is empty when the machine has no dbus-daemon. Connections made to it by name are closed first.
class PrivateBus {
public:
    explicit PrivateBus(QStringList connectionNames = {QStringLiteral("port"), QStringLiteral("server")})
        : m_names(std::move(connectionNames))
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                               QStringLiteral("--nopidfile")});
        if (!process.waitForStarted(60'000) || !process.waitForReadyRead(60'000))
            return;
        address = QString::fromUtf8(process.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        process.kill();
        process.waitForFinished(60'000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QProcess process;
    QString address;

private:
    QStringList m_names;
};

} // namespace corvane::test
