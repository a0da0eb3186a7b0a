#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace corvane::offline {

class OfflineMaps;

// Reads the stored server base of the API client (the start-up hands it down: the API library
// sits above this one).
using StoredServer = std::function<QCoro::Task<QString>()>;
// A background task's body, for any task name; answers whether the task succeeded.
using BackgroundTaskBody = std::function<QCoro::Task<bool>(QString name)>;

// The body of the background map-update task over `store`: reads the stored server base and runs
// the store's background pass. Errors are logged; the task always reports success.
BackgroundTaskBody mapUpdatesDispatcher(OfflineMaps &store, StoredServer storedServer);

// Registers the background map-update task with the platform's scheduler according to the nightly
// switch. Linux and Windows have no such scheduler: it registers nothing and completes at once,
// and nightly updates come only from the store's own timer.
QCoro::Task<void> scheduleMapUpdates(bool nightlyOn);

} // namespace corvane::offline
