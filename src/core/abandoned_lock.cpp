#include "core/abandoned_lock.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>

namespace corvane {

bool removeAbandonedLock(const QString &path)
{
    QLockFile lock(path);
    qint64 pid = 0;
    QString host, app;
    if (lock.getLockInfo(&pid, &host, &app))
        return false;
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    // The file's time is the file system's, so its age is taken against the wall clock (as
    // QLockFile does), both ways: a clock set back must not keep the lock for ever.
    const qint64 ageMs = file.lastModified().msecsTo(QDateTime::currentDateTimeUtc());
    if (qAbs(ageMs) < std::chrono::milliseconds(kLockSettleTime).count())
        return false;
    // Takes the system's lock on the file before removing it: a live holder keeps it.
    return lock.removeStaleLockFile();
}

} // namespace corvane
