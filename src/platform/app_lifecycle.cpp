/*
 * Keeps the app's state and announces each change once. A machine sleep is replayed as a pause and
 * a return, so listeners handle it like other absences.
 */
#include "platform/app_lifecycle.h"

namespace corvane {

QString toString(AppState state)
{
    switch (state) {
    case AppState::resumed:
        return QStringLiteral("resumed");
    case AppState::inactive:
        return QStringLiteral("inactive");
    case AppState::hidden:
        return QStringLiteral("hidden");
    case AppState::paused:
        return QStringLiteral("paused");
    case AppState::detached:
        return QStringLiteral("detached");
    }
    return {};
}

void AppLifecycle::setState(AppState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void AppLifecycle::passSleep(TimePoint lastLook)
{
    // Saved because the first setState() overwrites m_state. From inactive, listeners get
    // awaySince, then paused, then inactive.
    const AppState before = m_state;
    if (before != AppState::resumed && before != AppState::inactive)
        return;
    emit awaySince(lastLook);
    setState(AppState::paused);
    setState(before);
}

} // namespace corvane
