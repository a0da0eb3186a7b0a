/*
 * Turns a window's visibility and focus changes into app lifecycle states. Both signals run
 * follow(), which reads the window afresh, and moveTo() makes the change. Once the state is
 * detached, follow() leaves it alone.
 */
#include "ui/window_lifecycle.h"

#include <QGuiApplication>

namespace corvane::ui {

AppState WindowLifecycle::stateFor(QWindow::Visibility visibility, bool active)
{
    switch (visibility) {
    case QWindow::Hidden:
    case QWindow::Minimized:
        return AppState::paused;
    case QWindow::AutomaticVisibility:
    case QWindow::Windowed:
    case QWindow::Maximized:
    case QWindow::FullScreen:
        return active ? AppState::resumed : AppState::inactive;
    }
    return AppState::inactive;
}

void WindowLifecycle::attach(QWindow *window)
{
    // Drops the signals of a window attached earlier, which would otherwise go on driving the
    // state.
    if (m_window)
        m_window->disconnect(this);
    m_window = window;
    if (!window)
        return;
    connect(window, &QWindow::visibilityChanged, this, &WindowLifecycle::follow);
    connect(window, &QWindow::activeChanged, this, &WindowLifecycle::follow);
    connect(window, &QObject::destroyed, this, [this] { moveTo(AppState::detached); });
    connect(qApp, &QCoreApplication::aboutToQuit, window, [this] { moveTo(AppState::detached); });
    follow();
}

void WindowLifecycle::follow()
{
    // A window being torn down can still report changes; they must not undo detached.
    if (m_window && state() != AppState::detached)
        moveTo(stateFor(m_window->visibility(), m_window->isActive()));
}

void WindowLifecycle::moveTo(AppState target)
{
    // From resumed, a minimised window gives hidden, then paused.
    if (target == AppState::paused && state() != AppState::paused && state() != AppState::hidden)
        setState(AppState::hidden);
    setState(target);
}

} // namespace corvane::ui
