/*
 * Builds the map error and names its reasons as text.
 */
#include "offline/map_error.h"

namespace corvane::offline {

// The UTF-8 copy gives what() a pointer that lives as long as the error. It is built from the
// member, since the parameter has been moved from by then, and so relies on m_message being
// declared before m_what.
MapError::MapError(Reason reason, QString message)
    : m_reason(reason)
    , m_message(std::move(message))
    , m_what(m_message.toStdString())
{
}

QString toString(MapError::Reason reason)
{
    switch (reason) {
    case MapError::Reason::io:
        return QStringLiteral("io");
    case MapError::Reason::noSpace:
        return QStringLiteral("noSpace");
    case MapError::Reason::http:
        return QStringLiteral("http");
    case MapError::Reason::timeout:
        return QStringLiteral("timeout");
    case MapError::Reason::format:
        return QStringLiteral("format");
    case MapError::Reason::unsupported:
        return QStringLiteral("unsupported");
    case MapError::Reason::pastEnd:
        return QStringLiteral("pastEnd");
    case MapError::Reason::argument:
        return QStringLiteral("argument");
    case MapError::Reason::closed:
        return QStringLiteral("closed");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

} // namespace corvane::offline
