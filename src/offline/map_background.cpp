/*
 * Builds the body of the background update task around a store that may be destroyed before or
 * during a run.
 */
#include "offline/map_background.h"

#include "offline/log.h"
#include "offline/offline_maps.h"

#include <QPointer>

#include <exception>

namespace corvane::offline {

BackgroundTaskBody mapUpdatesDispatcher(OfflineMaps &store, StoredServer storedServer)
{
    QPointer<OfflineMaps> target(&store);
    // The captures live in this function object, not in the coroutine's frame, so it must stay
    // alive until the task completes.
    return [target, storedServer = std::move(storedServer)](QString) -> QCoro::Task<bool> {
        try {
            const QString server = co_await storedServer();
            if (target)
                co_await target->runInBackground(server);
        } catch (const std::exception &e) {
            qCWarning(lcOffline).noquote() << "map updates in the background:" << e.what();
        }
        co_return true;
    };
}

QCoro::Task<void> scheduleMapUpdates(bool nightlyOn)
{
    Q_UNUSED(nightlyOn);
    co_return;
}

} // namespace corvane::offline
