#include "startup/profile_lock.h"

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

// Why nothing can be written in `folder` (or the nearest folder above it that exists); empty
// when a small file can be written and removed there.
QString whyNotWritable(QString folder)
{
    while (!QFileInfo(folder).isDir() && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    const QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".corvane-write-check")));
    int error = 0;
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        static const char page[4096] = {};
        if (::write(fd, page, sizeof page) != ssize_t(sizeof page))
            error = errno ? errno : ENOSPC;
        if (::fsync(fd) != 0 && !error)
            error = errno;
        ::close(fd);
        ::unlink(probe.constData());
    }
    switch (error) {
    case 0:
        return {};
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("there is no space left on the disk");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM:
        return QStringLiteral("there is no permission to write there");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The lock file names a process that still runs (on this computer, or one on another computer
// sharing the folder).
bool holderRuns(const QLockFile &file)
{
    qint64 pid = 0;
    QString host, app;
    if (!file.getLockInfo(&pid, &host, &app))
        return true; // being written by its holder just now
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

ProfileLock::ProfileLock(const QString &path) : m_file(path)
{
    // Never stale by age: only a lock whose process is gone is taken over.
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
    std::unique_ptr<ProfileLock> lock(new ProfileLock(QDir(folder).filePath(kFileName)));
    if (lock->m_file.tryLock(0))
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
