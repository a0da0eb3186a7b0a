/*
 * Turns session states and refusal reasons into fixed texts, and builds SessionError from the same
 * texts.
 */
#include "api/session_error.h"
#include "api/session_state.h"

namespace corvane {

QString toString(SessionState state)
{
    // No default case, so compilers can warn when a new state lacks its text; a value outside the
    // enum gives an empty string.
    switch (state) {
    case SessionState::starting: return QStringLiteral("starting");
    case SessionState::needLogin: return QStringLiteral("needLogin");
    case SessionState::needPin: return QStringLiteral("needPin");
    case SessionState::ready: return QStringLiteral("ready");
    }
    return {};
}

QString toString(SessionFailure failure)
{
    switch (failure) {
    case SessionFailure::locked: return QStringLiteral("locked");
    }
    return {};
}

SessionError::SessionError(SessionFailure reason)
    : std::runtime_error(toString(reason).toStdString())
    , m_reason(reason)
{
}

} // namespace corvane
