/*
 * Finds a network tool on the system and runs it once in a child process, feeding it a script and
 * gathering its merged output and the verdict into a ToolRun. The path is settled first, so a tool
 * that is not installed is reported without starting anything. Entering a namespace happens in the
 * child alone, which leaves the calling process where it was.
 */
#include "net_tool.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace corvane::fakes {

QString systemTool(const QString &name)
{
    const QString debian = QStringLiteral("/usr/sbin/") + name;
    if (QFileInfo(debian).isExecutable())
        return debian;
    return QStandardPaths::findExecutable(name);
}

ToolRun runTool(const QString &name, const QStringList &arguments, const QByteArray &input, int netns,
                const QList<int> &shown, std::chrono::milliseconds limit)
{
    ToolRun run;
    const QString tool = systemTool(name);
    if (tool.isEmpty()) {
        run.why = QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(name);
        return run;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (netns >= 0) {
        // Runs in the child between fork and exec: only system calls, no allocation. The descriptors
        // were opened close-on-exec; the child's copies lose the flag, the parent's keep it.
        p.setChildProcessModifier([netns, fds = std::vector<int>(shown.begin(), shown.end())] {
            for (const int fd : fds)
                fcntl(fd, F_SETFD, 0);
            // The standard streams are already redirected here, so the message reaches the parent
            // as part of the merged output, and exit code 127 makes the run count as failed.
            if (setns(netns, CLONE_NEWNET) != 0) {
                static const char message[] = "cannot enter the network namespace\n";
                [[maybe_unused]] const auto written = write(STDERR_FILENO, message, sizeof message - 1);
                _exit(127);
            }
        });
    }
    const QString command = name + u' ' + arguments.join(u' ');
    p.start(tool, arguments);
    if (!p.waitForStarted(int(limit.count()))) {
        run.why = QStringLiteral("%1 did not start: %2").arg(name, p.errorString());
        return run;
    }
    p.write(input);
    // A tool that reads its script to the end waits for end of input; without this close it would
    // sit there until the limit passed.
    p.closeWriteChannel();
    if (!p.waitForFinished(int(limit.count()))) {
        p.kill();
        p.waitForFinished(1000);
        run.why = QStringLiteral("%1 did not finish within %2 ms").arg(command).arg(limit.count());
        return run;
    }
    run.output = p.readAll();
    run.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!run.ok) {
        run.why = QStringLiteral("%1 failed (exit code %2): %3\n%4")
                      .arg(command)
                      .arg(p.exitCode())
                      .arg(QString::fromUtf8(run.output).trimmed(), QString::fromUtf8(input));
    }
    return run;
}

} // namespace corvane::fakes
