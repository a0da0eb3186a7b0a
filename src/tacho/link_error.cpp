/*
 * Builds the link's exception, with the message stored as UTF-8 in std::runtime_error and the
 * reason and driver text kept beside it, and names its reasons.
 */
#include "tacho/link_error.h"

namespace corvane::tacho {

LinkError::LinkError(Reason reason, const QString &message, std::optional<i18n::Text> userText)
    : std::runtime_error(message.toStdString()), m_reason(reason), m_userText(std::move(userText))
{
}

QString toString(LinkError::Reason reason)
{
    switch (reason) {
    case LinkError::Reason::timeout:
        return QStringLiteral("timeout");
    case LinkError::Reason::badArgument:
        return QStringLiteral("bad argument");
    case LinkError::Reason::notReadOnly:
        return QStringLiteral("not read-only");
    case LinkError::Reason::closed:
        return QStringLiteral("closed");
    }
    // Reached only by a value outside the enumeration; gives a null string.
    return {};
}

} // namespace corvane::tacho
