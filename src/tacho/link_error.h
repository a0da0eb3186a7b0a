#pragma once

#include "i18n/text.h"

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

    // `userText` is the driver-facing text of a time-out that has one, shown in the language of
    // the moment; plain waits carry none.
    LinkError(Reason reason, const QString &message, std::optional<i18n::Text> userText = std::nullopt);

    Reason reason() const { return m_reason; }
    QString message() const { return QString::fromStdString(what()); }
    const std::optional<i18n::Text> &userText() const { return m_userText; }

private:
    Reason m_reason;
    std::optional<i18n::Text> m_userText;
};

QString toString(LinkError::Reason reason);

} // namespace corvane::tacho
