#pragma once

#include "fake_server.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace corvane::test {

// The real demo server as a child process: started on a free port, its address read from its
// first line, its console kept; it ends when its input is closed.
class DemoServerProcess {
public:
    DemoServerProcess()
    {
        process.setProgram(QStringLiteral(DEMO_SERVER_BINARY));
        process.setArguments({QStringLiteral("--quiet-timers")});
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        EXPECT_TRUE(process.waitForStarted(60'000));
        EXPECT_TRUE(fakes::FakeServer::waitUntil([this] { return process.canReadLine(); })) << "no first line";
        firstLine = QString::fromUtf8(process.readLine()).trimmed();
        if (firstLine.startsWith(QLatin1String("listening ")))
            url = firstLine.mid(10);
    }

    ~DemoServerProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(60'000);
        }
    }

    // Everything printed after the first line so far.
    QString console()
    {
        m_console += QString::fromUtf8(process.readAllStandardOutput());
        return m_console;
    }

    QProcess process;
    QString firstLine;
    QString url;

private:
    QString m_console;
};

} // namespace corvane::test
