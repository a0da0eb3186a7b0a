#pragma once

#include "ui/log.h"

#include <QCoroTask>

#include <exception>

namespace corvane::ui::settings {

// Runs a task nobody awaits: a failure is logged, never thrown into the event loop.
inline QCoro::Task<void> runLogged(QCoro::Task<void> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcUi) << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcUi) << what << "failed";
    }
}

} // namespace corvane::ui::settings
