#include "startup/profile_lock.h"

#include <QDir>

namespace corvane {

ProfileLock::ProfileLock(const QString &path) : m_file(path)
{
    // Never stale by age: only a lock whose process is gone is taken over.
    m_file.setStaleLockTime(0);
}

ProfileLock::~ProfileLock() = default;

std::unique_ptr<ProfileLock> ProfileLock::take(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return nullptr;
    std::unique_ptr<ProfileLock> lock(new ProfileLock(QDir(folder).filePath(kFileName)));
    if (!lock->m_file.tryLock(0))
        return nullptr;
    return lock;
}

QString alreadyRunningText() { return QStringLiteral("Corvane is already running with this profile."); }

} // namespace corvane
