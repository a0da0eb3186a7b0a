#pragma once

#include <QString>

namespace corvane {

// Where the app keeps its files. One provider: tests point it at a temporary folder.
class AppPaths {
public:
    // The application-support folder (card files, caches, queues, maps); created on first use.
    static QString supportDir();
    // The folder of the preferences file.
    static QString configDir();
    // A path inside the support folder.
    static QString supportPath(const QString &relative);

    // Points both folders at `root` (tests); an empty root restores the platform folders.
    static void setRootForTests(const QString &root);

    // Whether `name` may be used as a single file name: not empty, no separator, not "." or "..",
    // no control characters.
    static bool isPlainName(const QString &name);
    // The last part of a path written with "/" or "\".
    static QString fileName(const QString &path);
};

} // namespace corvane
