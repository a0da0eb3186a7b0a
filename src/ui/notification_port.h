#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {

// Why the system's notification service could not be used.
struct NotificationError {
    enum class Reason {
        serviceMissing, // no notification service on this machine or session
        callFailed,     // the service refused or did not answer
    };
    Reason reason;
    QString message;
};

QString toString(NotificationError::Reason reason);

// What the app tells the notification service about itself. The Windows values are fixed for
// the app; other platforms use what they understand.
struct NotificationSettings {
    QString appName = QStringLiteral("Corvane");
    QString appUserModelId = QStringLiteral("Velmora.Driver");
    QString activatorGuid = QStringLiteral("{6A3F1C2E-8D4B-4E57-9B1A-3C5D7E9F0A21}");
    QString channelName;        // "Задачи и съобщения"
    QString channelDescription; // "Нови задачи и съобщения от диспечера"
};

// Port to the operating system's local notifications. One notification is shown per show();
// a later one with the same id replaces it; a tap is reported with the notification's payload
// (the empty text when it had none).
class NotificationPort {
public:
    using TapHandler = std::function<void(const QString &payload)>;

    virtual ~NotificationPort() = default;
    virtual QCoro::Task<std::optional<NotificationError>> initialize(NotificationSettings settings,
                                                                     TapHandler onTap) = 0;
    // Completes when the service has taken the notification (nullopt) or refused it.
    virtual QCoro::Task<std::optional<NotificationError>> show(int id, QString title, QString body, QString payload) = 0;
};

} // namespace corvane
