#pragma once

#include "api/records.h"
#include "core/hook.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace corvane {
class PositionService;
class Session;
} // namespace corvane

namespace corvane::ui {

// The way into navigation. Every start passes through the home shell's start hook, which shows
// the navigation on its map tab; the navigation page's menu opens the shell's menu through the
// menu hook. Event-loop thread only.
class NavigationScreen {
public:
    // Set by the home shell while it lives: a start of navigation to a task's stop (none: a free
    // navigation), and the app menu.
    static inline core::Hook<void(const TaskModel &task, const std::optional<StopModel> &stop)> startHook;
    static inline core::Hook<void()> menuHook;

    // Starts navigating to `stop` of `task`. Without a home shell to take the start there is no
    // page to show it on, and nothing happens.
    static QCoro::Task<void> open(QObject *context, PositionService &positions, Session &session,
                                  std::optional<StopModel> stop, TaskModel task);
};

// The driving-ban map. The page itself is not built yet: a named stand-in page takes its place.
class DrivingBansScreen {
public:
    // Pushes the page; completes at once.
    static QCoro::Task<void> open(QObject *context, Session &session);
};

} // namespace corvane::ui
