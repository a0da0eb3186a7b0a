/*
 * Finds processes by scanning /proc for an exact environment entry, and ends them in up to two
 * rounds, SIGTERM and then SIGKILL. Each round scans afresh, so the second signals only what it
 * still finds, or returns if that is nothing.
 */
#include "leftover_processes.h"

#include "fake_server.h"

#include <QDir>
#include <QFile>

#include <signal.h>
#include <unistd.h>

namespace corvane::fakes {

QList<pid_t> processesWith(const QByteArray &entry)
{
    QList<pid_t> found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : pids) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(name));
        // Opening can fail because the process ended after the listing or belongs to another user;
        // it is then passed over.
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        // An environment is a few kilobytes; one past the bound is not ours.
        const QByteArray all = environ.read(1 << 20);
        if (all.split('\0').contains(entry))
            found << pid;
    }
    return found;
}

void endProcessesWith(const QByteArray &entry)
{
    for (const int signal : {SIGTERM, SIGKILL}) {
        const QList<pid_t> left = processesWith(entry);
        if (left.isEmpty())
            return;
        for (const pid_t pid : left)
            ::kill(pid, signal);
        FakeServer::waitUntil([&] { return processesWith(entry).isEmpty(); }, std::chrono::seconds(5));
    }
}

} // namespace corvane::fakes
