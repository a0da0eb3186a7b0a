#include "core/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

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

QString fileNameOf(const QString &path) { return QFileInfo(path).fileName(); }

} // namespace

FileWriteError::FileWriteError(const QString &path, const QString &reason)
    : std::runtime_error((fileNameOf(path) + QStringLiteral(": ") + reason).toStdString()), m_path(path),
      m_reason(reason)
{
}

void writeWholeFile(const QString &path, const QByteArray &bytes, FileAccess access)
{
    // Unbuffered: QSaveFile::commit() of Qt 6.4 does not see a failure of the last flush of its
    // buffer and would rename a cut file over the good one; without a buffer every write's
    // failure is seen here, where it happens.
    QSaveFile file(path);
    const auto fail = [&file, &path](QString reason) {
        file.cancelWriting();
        if (reason.isEmpty())
            reason = QStringLiteral("not every byte was written");
        throw FileWriteError(path, reason);
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(file.errorString());
#ifdef Q_OS_UNIX
    if (access == FileAccess::Private && !file.setPermissions(kOwnerFile))
        fail(file.errorString());
#else
    Q_UNUSED(access);
#endif
    if (writeAll(file, bytes.constData(), bytes.size()) != bytes.size())
        fail(file.errorString());
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    if (file.size() != bytes.size())
        fail(QStringLiteral("%1 of %2 bytes written").arg(file.size()).arg(bytes.size()));
    if (!file.commit())
        throw FileWriteError(path, file.errorString());
}

qint64 writeAll(QFileDevice &file, const char *data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const qint64 n = file.write(data + written, size - written);
        if (n <= 0)
            break;
        written += n;
    }
    return written;
}

bool makePrivateFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    QStringList missing;
    for (QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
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
    return QFile::setPermissions(path, now & kOwnerAll);
#else
    Q_UNUSED(path);
    return true;
#endif
}

} // namespace corvane
