#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace corvane {

// The application version and device name that the token calls carry. One process-wide set of
// values, filled once at start-up by load().
class DeviceInfo {
public:
    // What the platform tells about this installation.
    struct Facts {
        QString version;
        QString buildNumber;
        QString hostName;
        QString osVersionText; // e.g. "\"Windows 10 Pro\" 10.0 (Build 22631)"
    };

    std::optional<QString> appVersion; // "1.4.2" or "1.4.2 (57)", at most 20 characters
    std::optional<QString> deviceName; // host name, " · " and the edition, at most 100 characters

    // `deviceName`, else the computer's host name.
    QString name() const;

    static DeviceInfo fromFacts(const Facts &facts);
    static Facts platformFacts();

    // The edition name from an operating-system version text: the first quoted run, else "Windows";
    // builds from 22000 on turn the first "Windows 10" into "Windows 11".
    static QString windowsName(const QString &versionText);
    // The first `n` characters of a longer text; a shorter one as it is. Never splits a surrogate pair.
    static QString cut(const QString &text, int n);

    // Fills current() from the platform.
    static QCoro::Task<void> load();
    static DeviceInfo &current();
};

} // namespace corvane
