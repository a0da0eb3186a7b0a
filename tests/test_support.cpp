#include "test_support.h"

#include "platform/app_paths.h"

#include <QDir>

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

} // namespace corvane::test
