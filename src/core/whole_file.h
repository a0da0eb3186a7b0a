#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <stdexcept>

namespace corvane {

// Who may read a file the app writes: the driver's own data (card files, their index, reports,
// queues) is the user's alone; map files and tile caches keep the system's usual permissions.
enum class FileAccess { Private, Shared };

// A file that could not be written whole. The file that was there before is as it was.
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const QString &path, const QString &reason);
    const QString &path() const { return m_path; }
    // The system's reason, e.g. "No space left on device".
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Puts `bytes` in the place of the file at `path` in one step: a reader, and the next start after
// a crash or a full disk, finds the old file or the whole new one, never a cut one. Every byte is
// on its way to the disk and counted before the new file is renamed over the old one. A Private
// file is readable by the user alone (0600 on Unix). Raises FileWriteError on any failure.
void writeWholeFile(const QString &path, const QByteArray &bytes, FileAccess access = FileAccess::Private);

// Writes all of `size` bytes at `data` to an unbuffered `file`, asking again for what a short write
// left over, so that a write that moves nothing (a full disk) leaves the system's reason in the
// file's error. Returns how many bytes were written.
qint64 writeAll(QFileDevice &file, const char *data, qint64 size);

// Makes the folder and those of its parents that are missing; on Unix the ones it makes are the
// user's alone (0700). False when the folder is not there afterwards.
bool makePrivateFolder(const QString &path);

// Why nothing can be written in `folder`, or in the nearest folder above it that is there: no space
// left, a read-only disk, no permission, a file where a folder should be. Empty when a small file
// can be written and removed there.
QString whyNotWritable(const QString &folder);

// Takes the rights of the group and of others away from a file or folder (Unix); true when there
// were none or they are gone.
bool keepToOwner(const QString &path);

} // namespace corvane
