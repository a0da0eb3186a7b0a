#pragma once

#include <QString>

#include <chrono>

namespace corvane {

// How long a lock file that does not name its holder is left alone: a process taking a lock makes
// the file first and writes its name into it a moment later.
inline constexpr std::chrono::seconds kLockSettleTime{5};

// Removes the lock file at `path` (a QLockFile) when a process killed while taking it left it
// behind: it names no holder (empty or unreadable), it is older than kLockSettleTime, and no
// running process holds the system's lock on it. A lock that names its holder is left to QLockFile,
// which takes over one whose process is gone. True when the file was removed.
bool removeAbandonedLock(const QString &path);

} // namespace corvane
