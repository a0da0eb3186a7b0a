#include "test_support.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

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
    Clock::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    AppPaths::setRootForTests(QString());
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

} // namespace corvane::test
