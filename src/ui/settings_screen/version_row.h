#pragma once

#include "update/app_updater.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {
class Clock;
}

namespace corvane::ui::settings {

// The installed package: version and build number.
struct PackageInfo {
    QString version;
    QString build;
};

// The settings page's version row: the installed version, where new versions come from, when the
// release feed last answered, and the driver's own release check ("Провери"), one at a time.
class VersionRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY updated)
    Q_PROPERTY(QString lines READ lines NOTIFY updated)
    Q_PROPERTY(bool busy READ busy NOTIFY updated)
public:
    using PackageSource = std::function<QCoro::Task<std::optional<PackageInfo>>()>;
    // The checker of the moment; by default the app's current one.
    using UpdaterSource = std::function<AppUpdater *()>;

    // The package the build was made as: the project's version and build number.
    static PackageInfo builtPackage();
    // The store a release channel names; none for any other channel ("direct").
    static std::optional<QString> storeName(const QString &channel);
    // The second lines for a channel and the local time the feed last answered.
    static QString linesFor(const std::optional<QString> &channel, const std::optional<QDateTime> &lastChecked);

    // Over the app's updater and clock, with the built package (the row made from QML).
    explicit VersionRowModel(QObject *parent = nullptr);
    VersionRowModel(UpdaterSource updater, Clock &clock, PackageSource package, QObject *parent = nullptr);

    QString title() const;
    QString lines() const;
    bool busy() const { return m_busy; }

    // "Провери": nothing without a checker or while a check runs.
    Q_INVOKABLE void check();
    // The same, awaitable (tests).
    QCoro::Task<void> runCheck();

signals:
    void updated();
    // A short message for the snack bar.
    void message(const QString &text);

private:
    QCoro::Task<void> readPackage(PackageSource source);
    void followUpdater();

    UpdaterSource m_updater;
    Clock &m_clock;
    std::optional<PackageInfo> m_package;
    std::optional<QString> m_channel;
    QPointer<AppUpdater> m_followed;
    bool m_busy = false;
};

} // namespace corvane::ui::settings
