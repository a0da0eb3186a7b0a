/*
 * Awaits the given task and turns an exception into one warning that names the work, so callers
 * may drop the returned task.
 */
#include "ui/settings_screen/run_logged.h"

#include "ui/log.h"

#include <exception>

namespace corvane::ui::settings {

QCoro::Task<void> runLogged(QCoro::Task<void> task, const char *what)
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
