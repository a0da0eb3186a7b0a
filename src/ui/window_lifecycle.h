#pragma once

#include "platform/app_lifecycle.h"

#include <QPointer>
#include <QWindow>

namespace corvane::ui {

// The app lifecycle as the main window shows it: minimised or hidden is hidden, then paused;
// shown and active is resumed; shown without focus is inactive; the window gone or the app
// quitting is detached. Event-loop thread only.
class WindowLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    using AppLifecycle::AppLifecycle;

    // The state a window in `visibility` and with focus or not stands for.
    static AppState stateFor(QWindow::Visibility visibility, bool active);

    // Follows `window` from now on, taking its present state at once.
    void attach(QWindow *window);
    // Moves to `target`; leaving the screen passes through hidden on the way to paused.
    void moveTo(AppState target);

private:
    void follow();

    QPointer<QWindow> m_window;
};

} // namespace corvane::ui
