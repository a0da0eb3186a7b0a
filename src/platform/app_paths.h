#pragma once

#include <QString>

namespace corvane {

// Where the app keeps its files. One provider: tests point it at a temporary folder.
class AppPaths {
public:
    // The application-support folder (card files, caches, queues, maps); created on first use,
    // the user's alone.
    static QString supportDir();
    // The folder of the preferences file.
    static QString configDir();
    // A path inside the support folder.
    static QString supportPath(const QString &relative);

    // Makes the folders of an existing profile and the files in them the user's alone (Unix),
    // where an earlier version left them readable by others; the map files and tile caches keep
    // their permissions behind their closed folders. Once at start; cheap.
    static void closeProfile();

    // Points both folders at `root` (tests); an empty root restores the platform folders.
    static void setRootForTests(const QString &root);

    // Whether `name` may be used as a single file name: not empty, no separator, not "." or "..",
    // no control characters.
    static bool isPlainName(const QString &name);
    // The last part of a path written with "/" or "\".
    static QString fileName(const QString &path);
};

} // namespace corvane
