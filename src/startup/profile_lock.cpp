#include "startup/profile_lock.h"

#include "core/abandoned_lock.h"
#include "core/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace corvane {

namespace {

// The lock file names a process that still runs (on this computer, or one on another computer
// sharing the folder).
bool holderRuns(const QLockFile &file)
{
    qint64 pid = 0;
    QString host, app;
    if (!file.getLockInfo(&pid, &host, &app))
        return true; // being written by its holder just now, or held empty by a running process
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

ProfileLock::ProfileLock(const QString &path) : m_file(path)
{
    // Never stale by age: a running app holds it for hours. Only a lock whose process is gone, or
    // one left naming nobody (removeAbandonedLock), is taken over.
    m_file.setStaleLockTime(0);
}

ProfileLock::~ProfileLock() = default;

std::unique_ptr<ProfileLock> ProfileLock::take(const QString &folder, Refusal *refusal)
{
    auto refuse = [&](bool inUse, const QString &reason) -> std::unique_ptr<ProfileLock> {
        if (refusal)
            *refusal = Refusal{inUse, inUse ? alreadyRunningText() : profileNotWritableText(folder, reason)};
        return nullptr;
    };
    if (!QDir().mkpath(folder)) {
        const QString why = whyNotWritable(folder);
        return refuse(false, why.isEmpty() ? QStringLiteral("the folder cannot be made") : why);
    }
    const QString path = QDir(folder).filePath(kFileName);
    std::unique_ptr<ProfileLock> lock(new ProfileLock(path));
    if (lock->m_file.tryLock(0))
        return lock;
    // A start killed before it wrote its name into the lock left it naming nobody: QLockFile, which
    // ages no lock here, would keep that one for ever.
    if (lock->m_file.error() == QLockFile::LockFailedError && removeAbandonedLock(path) && lock->m_file.tryLock(0))
        return lock;
    // QLockFile says "held" also for a lock left by an ended process that it could not remove.
    const QLockFile::LockError error = lock->m_file.error();
    if (error == QLockFile::LockFailedError && holderRuns(lock->m_file))
        return refuse(true, {});
    const QString why = whyNotWritable(folder);
    if (why.isEmpty())
        return refuse(false, QStringLiteral("its lock file cannot be written"));
    return refuse(false, why);
}

QString alreadyRunningText() { return QStringLiteral("Corvane is already running with this profile."); }

QString profileNotWritableText(const QString &folder, const QString &reason)
{
    return QStringLiteral("Corvane cannot use its profile folder %1: %2. Nothing can be saved there, so Corvane "
                          "does not start; make room (or make the folder writable) and start it again.")
        .arg(QDir::toNativeSeparators(folder), reason);
}

} // namespace corvane
