#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

namespace corvane::fakes {

// The processes whose environment holds `entry` ("NAME=value"), the calling one aside: a program
// started with a setting of its own and all it started, however it left its parent (a service that
// the app's speech library spawned detaches itself and outlives the app). Linux only.
QList<pid_t> processesWith(const QByteArray &entry);

// Ends what processesWith(entry) finds: asked to end, then killed after 5 s. Runs the event loop
// meanwhile.
void endProcessesWith(const QByteArray &entry);

} // namespace corvane::fakes
