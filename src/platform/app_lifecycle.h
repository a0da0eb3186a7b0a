#pragma once

#include "core/clock.h"

#include <QObject>
#include <QString>

namespace corvane {

// Where the app stands on the desktop. The window feeds it: minimised or hidden is paused or
// hidden, restored and active is resumed, focus lost is inactive; detached once the window is gone.
enum class AppState {
    resumed,
    inactive,
    hidden,
    paused,
    detached,
};

QString toString(AppState state);

// The app lifecycle port: the current state and a signal on every change of it. The platform side
// (the window, and the watch on the machine's sleep) moves it; services only read and listen.
// Event-loop thread only.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycle(AppState initial = AppState::resumed, QObject *parent = nullptr)
        : QObject(parent), m_state(initial)
    {
    }

    AppState state() const { return m_state; }

    // The machine slept from `lastLook` (the last time it was seen awake) until now, which is time
    // away: an app in front (resumed or inactive) passes through paused, told away since `lastLook`,
    // and comes back to where it stood; one already away stays so.
    void passSleep(TimePoint lastLook);

signals:
    // Emitted only when the state really changes.
    void stateChanged(corvane::AppState state);
    // Emitted right before the pass through paused of a sleep: the app has been away since `since`.
    void awaySince(corvane::TimePoint since);

protected:
    void setState(AppState state);

private:
    AppState m_state;
};

} // namespace corvane
