/*
 * Gives tests a controlled environment: private app paths, preferences and clock, a tiny file
 * system that can be filled to an exact page count, snapshots of files and modes, and ways to
 * measure memory growth or hold a thread still. Most helpers that change process-wide state undo
 * it in their destructor, so their lifetime bounds the effect. Where the system may refuse, the
 * outcome is reported through a return value or stored reason for the test to act on.
 */
#include "test_support.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSemaphore>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace corvane::test {

Sandbox::Sandbox()
{
    AppPaths::setRootForTests(dir.path());
    prefs = std::make_unique<Preferences>(QDir(dir.path()).filePath(QStringLiteral("prefs.ini")));
    Preferences::setInstance(prefs.get());
    Clock::setInstance(&clock);
}

Sandbox::~Sandbox()
{
    // Runs before the members are destroyed, so no global is left pointing at a dead clock or
    // preferences object. It resets to null rather than to earlier values, so sandboxes must not
    // overlap.
    Clock::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    AppPaths::setRootForTests(QString());
}

namespace {
const char kFiller[] = ".filler";
}

SmallDisk::SmallDisk(qint64 sizeBytes)
{
    const QByteArray target = QFile::encodeName(m_dir.path());
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0700";
    // Mounting needs privileges the test run may lack, so a failure is kept as text instead of
    // thrown.
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, options.constData()) == 0)
        m_mounted = true;
    else
        m_why = QStringLiteral("cannot mount a small file system: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH lets the unmount succeed even while files on it are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

qint64 SmallDisk::freePages() const
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize) / kPage;
}

bool SmallDisk::fill(qint64 pages)
{
    // Without the mount, the loop below would fill the file system that holds the temporary
    // directory.
    if (!m_mounted)
        return false;
    const QByteArray path = QFile::encodeName(QDir(m_dir.path()).filePath(QLatin1String(kFiller)));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    static const QByteArray page(kPage, 'f');
    while (::write(fd, page.constData(), page.size()) == page.size()) {
    }
    off_t size = ::lseek(fd, 0, SEEK_END);
    bool ok = true;
    if (freePages() < pages) {
        // Gives back just the missing pages: a 10-page filler with 0 free and 3 wanted is cut to
        // 7. Dividing first drops a partly written last page.
        size = std::max<off_t>(0, (size / kPage - (pages - freePages())) * kPage);
        ok = ::ftruncate(fd, size) == 0;
    }
    ::close(fd);
    // Fails if the filler was too small to free that many pages.
    return ok && freePages() == pages;
}

void SmallDisk::release()
{
    QFile::remove(QDir(m_dir.path()).filePath(QLatin1String(kFiller)));
}

QMap<QString, QByteArray> filesUnder(const QString &root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        out[f.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    return out;
}

UmaskGuard::UmaskGuard(unsigned mask) : m_old(::umask(mode_t(mask))) {}

UmaskGuard::~UmaskGuard() { ::umask(mode_t(m_old)); }

int modeOf(const QString &path)
{
    struct stat st {};
    // lstat reports on a symbolic link itself, not its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

bool leaveEmptyLock(const QString &path, std::chrono::seconds age)
{
    const QByteArray name = QFile::encodeName(path);
    // By name, without opening it here: closing a file lets go of the record locks this process
    // holds on it, and a holder in this process must keep its lock.
    if (!QFile::exists(path)) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    // Must come before the times are set, since truncating can stamp the file with the current
    // time.
    if (::truncate(name.constData(), 0) != 0)
        return false;
    struct timespec times[2] {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= age.count();
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
}

QMap<QString, int> modesUnder(const QString &root)
{
    QMap<QString, int> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[path] = modeOf(path);
    }
    return out;
}

namespace {
// A line of /proc/self/status ("VmRSS:", "VmHWM:"), in bytes; -1 where it cannot be read.
qint64 statusBytes(QByteArrayView name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name)) {
            bool ok = false;
            // The line reads like "VmRSS: 2048 kB"; the first word after the name is the number,
            // giving 2097152 bytes.
            const qint64 kb = line.mid(name.size()).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kb * 1024 : -1;
        }
    }
    return -1;
}
} // namespace

PeakMemory::PeakMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    m_start = -1;
#else
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the peak, VmHWM, to the current resident size.
    const bool wasReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
    // QFile buffers the write, so closing is what hands it to the kernel; the baseline must be
    // read after that.
    reset.close();
    m_start = wasReset ? statusBytes("VmRSS:") : -1;
#endif
}

qint64 PeakMemory::grownBytes() const
{
    const qint64 peak = statusBytes("VmHWM:");
    // -1 means growth could not be measured, which is different from 0.
    return m_start < 0 || peak < 0 ? -1 : peak - m_start;
}

// Shared with the queued call, so the semaphores survive if the ThreadHold is gone before the held
// thread wakes.
struct ThreadHold::Gate {
    QSemaphore held;
    QSemaphore open;
};

ThreadHold::ThreadHold(QThread *thread) : m_gate(std::make_shared<Gate>())
{
    auto *anchor = new QObject;
    anchor->moveToThread(thread);
    QMetaObject::invokeMethod(anchor, [anchor, gate = m_gate] {
        gate->held.release();
        gate->open.acquire();
        delete anchor;
    }, Qt::QueuedConnection);
    // Returns once the thread is really blocked. The thread needs a running event loop and must
    // not be the caller's own, or this waits forever.
    m_gate->held.acquire();
}

ThreadHold::~ThreadHold() { m_gate->open.release(); }

} // namespace corvane::test
