/*
 * Resolves the app's support and config folders, creating them on request, and narrows the
 * permissions of an existing profile. Both getters look at g_root first, so a test root redirects
 * everything built on them, including supportPath() and closeProfile(). Two helpers check and cut
 * file names without touching the disk.
 */
#include "platform/app_paths.h"

#include "core/whole_file.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace corvane {

namespace {
// Empty means the platform folders. It is read at each call, so a new root affects later calls but
// not paths already handed out.
QString g_root;

QString ensure(const QString &dir)
{
    makePrivateFolder(dir);
    return dir;
}

// Folders of the support folder whose files hold nothing of the driver's and may be many: the
// folder itself is closed, its files are left as they are.
const QStringList sharedFolders = {QStringLiteral("maps"), QStringLiteral("tile-cache"),
                                   QStringLiteral("vector-tile-cache")};

// Closes the folder itself before its contents. The leaveOpen names count only directly under dir,
// since the recursion passes an empty list: "maps" in the support folder keeps its files as they
// are, a "maps" deeper down is closed with them.
void closeTree(const QString &dir, const QStringList &leaveOpen)
{
    keepToOwner(dir);
    // Hidden and system entries are included so dot files are closed too. Symbolic links are left
    // out, which keeps the walk inside the tree and free of loops.
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && leaveOpen.contains(entry.fileName()))
            keepToOwner(entry.filePath());
        else if (entry.isDir())
            closeTree(entry.filePath(), {});
        else
            keepToOwner(entry.filePath());
    }
}
} // namespace

QString AppPaths::supportDir()
{
    if (!g_root.isEmpty())
        return ensure(QDir(g_root).filePath(QStringLiteral("support")));
    return ensure(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

QString AppPaths::configDir()
{
    if (!g_root.isEmpty())
        return ensure(QDir(g_root).filePath(QStringLiteral("config")));
    return ensure(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString AppPaths::supportPath(const QString &relative) { return QDir(supportDir()).filePath(relative); }

void AppPaths::closeProfile()
{
    // Only folders of the app's own: without an application name Qt hands out the user's
    // shared folders, which are not the app's to close.
    const QStringList notOurs = {QDir::homePath(),
                                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
    // Both sides are cleaned before comparing, so a trailing slash or a "." part does not make a
    // shared folder look like the app's own.
    const auto ours = [&notOurs](const QString &dir) {
        const QString clean = QDir::cleanPath(dir);
        return std::none_of(notOurs.cbegin(), notOurs.cend(),
                            [&clean](const QString &other) { return QDir::cleanPath(other) == clean; });
    };
    if (const QString support = supportDir(); ours(support))
        closeTree(support, sharedFolders);
    if (const QString config = configDir(); ours(config))
        closeTree(config, {});
}

void AppPaths::setRootForTests(const QString &root) { g_root = root; }

bool AppPaths::isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // The backslash and colon are refused on every platform, so a name accepted on Unix does
        // not become a path or drive prefix on Windows.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString AppPaths::fileName(const QString &path)
{
    // A missing separator gives -1, so a bare name is returned whole from position 0. In
    // "a/b\c.txt" the cuts are 1 and 3, and the later one leaves "c.txt".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace corvane
