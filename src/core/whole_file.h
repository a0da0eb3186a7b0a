#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QStringList>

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
// a crash or a full disk, finds the old file or the whole new one, never a cut one. The bytes go
// to the file's one temporary name (savingName), are counted and synced to the disk, and only then
// is that file renamed over the old one; what a crash leaves under that name is written over by
// the next save. A Private file is readable by the user alone (0600 on Unix) from its first byte.
// With a valid `modified` the file carries that modification time from the moment it has its
// name. Saves of one path in this process take turns. Raises FileWriteError on any failure.
void writeWholeFile(const QString &path, const QByteArray &bytes, FileAccess access = FileAccess::Private,
                    const QDateTime &modified = {});

// The name under which writeWholeFile writes the file at `path` before it renames it.
QString savingName(const QString &path);

// The file that `fileName` (a name in the same folder) is a leftover of a cut save of, when it is
// one and that file's name matches one of `nameFilters` ("*.json"): the save's temporary name, or
// a copy "<name>.XXXXXX" that saves of earlier versions left. Empty otherwise.
QString leftoverOf(const QString &fileName, const QStringList &nameFilters);

// Removes the leftovers of cut saves from `folder` (not its subfolders) of the files whose names
// match `nameFilters`, waiting for a save of such a file in this process to end first. Returns how
// many it removed.
int removeSaveLeftovers(const QString &folder, const QStringList &nameFilters);

// Removes `leftover`, a leftover of a save of `path`, once no save of `path` in this process is
// under way. True when it is gone.
bool removeSaveLeftover(const QString &leftover, const QString &path);

// Writes all of `size` bytes at `data` to an unbuffered `file`, asking again for what a short write
// left over, so that a write that moves nothing (a full disk) leaves the system's reason in the
// file's error. Returns how many bytes were written.
qint64 writeAll(QFileDevice &file, const char *data, qint64 size);

// Appends `line` (ending in a line feed) to the file at `path`, which is made the user's alone when
// it is missing. A last line cut short (the app stopped in the middle of an append) gets its line
// feed first, so that the new line stands alone and the cut one is passed over by the reader. An
// append that fails (a full disk) takes back what part of it was written, and the file when the
// append made it. With `sync` the line is on the disk when this returns. Returns the file's new
// size; raises FileWriteError on any failure.
qint64 appendLine(const QString &path, QByteArray line, bool sync);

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
