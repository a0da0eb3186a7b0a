#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace corvane::fakes {

// The system's network tools (nft, ip, tc) as the fakes that change the test's network run them: with a
// script on their standard input, and inside a network namespace of the test's when one is given. Linux only.

// Where Debian installs the tool `name` (/usr/sbin, which another user's PATH may lack), else where PATH
// finds it; empty when it is not installed.
QString systemTool(const QString &name);

// How a run went.
struct ToolRun {
    bool ok = false;    // the tool ran and exited with 0
    QByteArray output;  // its standard output and error, merged
    QString why;        // when not ok: what went wrong, in the tool's words where it had any
};

// Runs the tool `name` with `arguments`, hands it `input` on its standard input (a script for nft -f -,
// ip -batch -, tc -batch -: all of it in one run) and waits for its end, at most `limit`. With `netns`
// (a descriptor of a network namespace) the child enters that namespace before it runs the tool, and
// the descriptors in `shown` stay open in it under their own numbers, so that an argument may name one
// of them as /proc/self/fd/<n>: a namespace to move an interface into. Works before the application
// object exists too, and from a thread switched into another namespace (the child is made in the
// caller's).
ToolRun runTool(const QString &name, const QStringList &arguments, const QByteArray &input = {}, int netns = -1,
                const QList<int> &shown = {}, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace corvane::fakes
