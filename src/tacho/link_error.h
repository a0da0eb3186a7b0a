#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace corvane::tacho {

// A failure of the tachograph link above the Bluetooth central (whose own failures are BleError).
class LinkError : public std::runtime_error {
public:
    enum class Reason {
        timeout,       // a wait of the link ran out
        badArgument,   // a message that cannot be framed
        notReadOnly,   // a request other than a read, refused before sending
        closed,        // the client was closed or destroyed while an operation waited
    };

    // `userText` is the driver-facing text of a time-out that has one; plain waits carry none.
    LinkError(Reason reason, const QString &message, std::optional<QString> userText = std::nullopt);

    Reason reason() const { return m_reason; }
    QString message() const { return QString::fromStdString(what()); }
    const std::optional<QString> &userText() const { return m_userText; }

private:
    Reason m_reason;
    std::optional<QString> m_userText;
};

QString toString(LinkError::Reason reason);

} // namespace corvane::tacho
