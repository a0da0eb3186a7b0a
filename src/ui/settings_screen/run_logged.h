#pragma once

#include <QCoroTask>

namespace corvane::ui::settings {

// Runs a task nobody awaits: a failure is logged, never thrown into the event loop.
QCoro::Task<void> runLogged(QCoro::Task<void> task, const char *what);

} // namespace corvane::ui::settings
