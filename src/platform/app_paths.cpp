#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace corvane {

namespace {
QString g_root;

QString ensure(const QString &dir)
{
    QDir().mkpath(dir);
    return dir;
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

void AppPaths::setRootForTests(const QString &root) { g_root = root; }

bool AppPaths::isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString AppPaths::fileName(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace corvane
