/*
 * Saves files whole or appends to them, so that a failure leaves the earlier content in place. A
 * whole save takes the turn for its path, writes and syncs a file beside the target, then renames
 * it over the target; failures on the way remove that file and raise FileWriteError. The clean-up
 * functions recognise what cut saves left behind and take the same turn before deleting, so they
 * don't pull a file from under a running save. Both ways of writing share writeAll and syncToDisk.
 * The rest makes folders, narrows rights and probes whether a folder takes writes.
 */
#include "core/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QWaitCondition>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corvane {

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerAll = kOwnerFile | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                             | QFileDevice::ReadOther | QFileDevice::WriteOther
                                             | QFileDevice::ExeOther;
// A new file of everyone's (the umask takes away what the user's session keeps back).
constexpr QFileDevice::Permissions kEveryoneFile = kOwnerFile | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                   | QFileDevice::ReadOther | QFileDevice::WriteOther;

// savingName adds this suffix and leftoverOf recognises it, so both must keep using the one
// constant for cut saves to be found again.
const QString kSavingSuffix = QStringLiteral(".tmp");

QString fileNameOf(const QString &path) { return QFileInfo(path).fileName(); }

// The saves of one file in this process take turns: they share its temporary name. Tile cache
// writes run on worker threads, so the turns are kept under a lock.
class SaveTurn {
public:
    // The key is the cleaned absolute path, so "a/../b.json" and "b.json" wait for each other. A
    // thread that holds the turn for a path must not ask for it again: it would wait for itself.
    explicit SaveTurn(const QString &path) : m_key(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
    {
        QMutexLocker lock(&mutex());
        // A loop, since a wake-up may be for another path, or another thread may have taken this
        // path first.
        while (busy().contains(m_key))
            done().wait(&mutex());
        busy().insert(m_key);
    }
    ~SaveTurn()
    {
        QMutexLocker lock(&mutex());
        busy().remove(m_key);
        // Waiters for different paths share the one condition. Waking a single one could pick a
        // thread whose path is still busy and leave the right one asleep.
        done().wakeAll();
    }
    SaveTurn(const SaveTurn &) = delete;
    SaveTurn &operator=(const SaveTurn &) = delete;

private:
    static QMutex &mutex()
    {
        // Function-local statics are set up once, on first use, even when several threads arrive
        // together.
        static QMutex m;
        return m;
    }
    static QWaitCondition &done()
    {
        static QWaitCondition c;
        return c;
    }
    static QSet<QString> &busy()
    {
        static QSet<QString> s;
        return s;
    }
    QString m_key;
};

// Asks the system to put the file's bytes and times on the disk; the system's reason when it
// cannot, empty when done.
QString syncToDisk(QFile &file)
{
#ifdef Q_OS_UNIX
    // errno is read straight after the failing call, before another call can overwrite it.
    if (::fsync(file.handle()) != 0)
        return qt_error_string(errno);
#elif defined(Q_OS_WIN)
    if (::_commit(file.handle()) != 0)
        return qt_error_string(errno);
#endif
    return {};
}

} // namespace

// what() reads "cards.json: reason", with the file name alone in UTF-8; the full path is kept for
// path().
FileWriteError::FileWriteError(const QString &path, const QString &reason)
    : std::runtime_error((fileNameOf(path) + QStringLiteral(": ") + reason).toStdString()), m_path(path),
      m_reason(reason)
{
}

QString savingName(const QString &path) { return path + kSavingSuffix; }

void writeWholeFile(const QString &path, const QByteArray &bytes, FileAccess access, const QDateTime &modified)
{
    // Declared before the file, so it is released last: the next save of this path starts after
    // the rename or the removal is done.
    const SaveTurn turn(path);
    const QString saving = savingName(path);
    // Unbuffered: every write's failure is seen here, where it happens, and nothing is left in a
    // buffer when the file is synced.
    QFile file(saving);
    // Callers pass errorString() by value, so the reason is taken before close() and remove() run.
    // The lambda always throws, so the steps after a failed check don't run.
    const auto fail = [&file, &path, &saving](QString reason) {
        file.close();
        QFile::remove(saving);
        if (reason.isEmpty())
            reason = QStringLiteral("not every byte was written");
        throw FileWriteError(path, reason);
    };
    // What a cut save left under the name goes, so that the file is made anew with its rights set
    // before its first byte.
    QFile::remove(saving);
    QFileDevice::Permissions permissions = kOwnerFile;
    // A shared file that is already there hands its rights on to its replacement, because the
    // rename puts a new file in its place; kEveryoneFile serves just for a first save.
    if (access == FileAccess::Shared)
        permissions = QFileInfo::exists(path) ? QFile::permissions(path) : kEveryoneFile;
    // NewOnly makes the open fail if the name exists, so the rights given here belong to a file
    // created by this call. They would not be applied to an existing one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, permissions))
        fail(file.errorString());
    if (writeAll(file, bytes.constData(), bytes.size()) != bytes.size())
        fail(file.errorString());
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    if (file.size() != bytes.size())
        fail(QStringLiteral("%1 of %2 bytes written").arg(file.size()).arg(bytes.size()));
    // Set after the last write, which would otherwise move the time on again, and before the sync,
    // so that the time reaches the disk with the bytes.
    if (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime))
        fail(file.errorString());
    // Synced before the rename: otherwise a crash could leave the final name on a file whose bytes
    // had not reached the disk.
    if (const QString reason = syncToDisk(file); !reason.isEmpty())
        fail(reason);
    // Closed first, since Windows may refuse to rename an open file.
    file.close();
    std::error_code error;
    // std::filesystem::rename replaces an existing target, while QFile::rename refuses to.
    std::filesystem::rename(QFile(saving).filesystemFileName(), QFile(path).filesystemFileName(), error);
    if (error)
        fail(QString::fromLocal8Bit(error.message()));
}

QString leftoverOf(const QString &fileName, const QStringList &nameFilters)
{
    // QSaveFile's copies: the file's name, a dot and six letters or digits.
    static const QRegularExpression randomCopy(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    QString of;
    if (fileName.endsWith(kSavingSuffix)) {
        // "cards.json.tmp" gives "cards.json". A file named just ".tmp" gives an empty name and is
        // turned away below.
        of = fileName.chopped(kSavingSuffix.size());
    } else if (const auto match = randomCopy.match(fileName); match.hasMatch()) {
        of = match.captured(1);
    }
    // The filters are tried on the target's name, not the leftover's: "*.json" accepts
    // "cards.json.tmp" because what remains is "cards.json".
    if (of.isEmpty() || !QDir::match(nameFilters, of))
        return {};
    return of;
}

bool removeSaveLeftover(const QString &leftover, const QString &path)
{
    const SaveTurn turn(path);
    // The save waited for may have renamed the leftover away, so a failed removal still counts as
    // success when nothing is there any more.
    return QFile::remove(leftover) || !QFileInfo(leftover).exists();
}

int removeSaveLeftovers(const QString &folder, const QStringList &nameFilters)
{
    const QDir dir(folder);
    int removed = 0;
    // entryList returns a finished list, so removing files inside the loop does not disturb the
    // walk.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString of = leftoverOf(name, nameFilters);
        if (!of.isEmpty() && removeSaveLeftover(dir.filePath(name), dir.filePath(of)))
            ++removed;
    }
    return removed;
}

qint64 writeAll(QFileDevice &file, const char *data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const qint64 n = file.write(data + written, size - written);
        // Stopping at zero as well as at an error keeps the loop from spinning. With 10 bytes of
        // which 6 go through, the second call asks for 4; if that fails, 6 is returned.
        if (n <= 0)
            break;
        written += n;
    }
    return written;
}

qint64 appendLine(const QString &path, QByteArray line, bool sync)
{
    QFile file(path);
    // Asked before the open, which creates a missing file; the failure path needs to know whether
    // to delete it.
    const bool existed = file.exists();
    const auto failed = [&](const QString &reason) {
        return FileWriteError(path, reason.isEmpty() ? file.errorString() : reason);
    };
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw failed({});
    // The rights passed to open() count for a newly made file only, so an older file is narrowed
    // here.
    keepToOwner(path);
    const qint64 size = file.size();
    if (size > 0) {
        char last = 0;
        if (!file.seek(size - 1) || !file.getChar(&last))
            throw failed({});
        // The line feed becomes part of the line, and so of the count and of the rollback. A
        // 10-byte file ending in "x" that gets "ab\n" grows by 4 bytes, and 14 is returned.
        if (last != '\n')
            line.prepend('\n');
    }
    if (!file.seek(size))
        throw failed({});
    QString reason;
    if (writeAll(file, line.constData(), line.size()) != line.size())
        reason = file.errorString();
    else if (sync)
        reason = syncToDisk(file);
    // The reason was saved before this point because resize() and close() can change the file's
    // own error. Cutting back to the old size also takes away an added leading line feed.
    if (!reason.isEmpty()) {
        file.resize(size);
        file.close();
        if (!existed)
            QFile::remove(path);
        throw failed(reason);
    }
    return size + line.size();
}

bool makePrivateFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    QStringList missing;
    // Climbs from the folder to the first ancestor that exists, putting each missing one in front
    // so that parents are made before children. With only /a there, /a/b/c gives /a/b, then
    // /a/b/c.
    for (QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        // The root is its own parent, which would otherwise loop forever.
        if (parent == p)
            break;
        p = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // Another process may make the same folder meanwhile.
        if (!QDir().mkdir(folder, kOwnerAll) && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
#else
    return QDir().mkpath(path);
#endif
}

QString whyNotWritable(const QString &folder)
{
    QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Climbs to the nearest existing folder, as a missing one could be made there; a file found on
    // the way ends the search.
    while (!QFileInfo(at).isDir() && !QDir(at).isRoot()) {
        if (QFileInfo::exists(at))
            return QStringLiteral("%1 is a file, not a folder").arg(QDir::toNativeSeparators(at));
        at = QFileInfo(at).path();
    }
#ifdef Q_OS_UNIX
    const QByteArray probe = QFile::encodeName(QDir(at).filePath(QStringLiteral(".corvane-write-check")));
    int error = 0;
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        // A real page is written and synced, because a full disk may still accept an empty file
        // and some file systems report the lack of space only at the sync.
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
#else
    QFile probe(QDir(at).filePath(QStringLiteral(".corvane-write-check")));
    if (!probe.open(QIODevice::WriteOnly))
        return probe.errorString();
    probe.close();
    probe.remove();
    return {};
#endif
}

bool keepToOwner(const QString &path)
{
#ifdef Q_OS_UNIX
    const QFileDevice::Permissions now = QFile::permissions(path);
    if (!(now & kOthers))
        return true;
    // The mask keeps the owner's bits as they are, execute included, so a folder stays enterable
    // for its owner.
    return QFile::setPermissions(path, now & kOwnerAll);
#else
    Q_UNUSED(path);
    return true;
#endif
}

} // namespace corvane
