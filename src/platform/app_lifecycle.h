#pragma once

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
// (the window) moves it with setState(); services only read and listen. Event-loop thread only.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycle(AppState initial = AppState::resumed, QObject *parent = nullptr)
        : QObject(parent), m_state(initial)
    {
    }

    AppState state() const { return m_state; }

signals:
    // Emitted only when the state really changes.
    void stateChanged(corvane::AppState state);

protected:
    void setState(AppState state);

private:
    AppState m_state;
};

} // namespace corvane
