// What net_bench's benchmarks read of the namespace and of their own process.
#include "fake_server.h"
#include "net_bench.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace corvane::bench {

namespace {

// A number of /proc/self/status ("VmRSS", "Threads"); -1 when it is not there.
qint64 statusNumber(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon is part of the match, so a longer field name that starts the same is passed over.
    // "VmRSS:   20480 kB" gives 20480, the unit dropped.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).simplified().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

void pause(std::chrono::milliseconds span)
{
    // The condition never holds, so the wait runs its full span.
    fakes::FakeServer::waitUntil([] { return false; }, span);
}

std::vector<TcpSocket> tcpSockets()
{
    std::vector<TcpSocket> sockets;
    // The port is the hex after the last colon: "0100007F:1F90" gives 8080.
    const auto port = [](const QByteArray &address) { return quint16(address.mid(address.lastIndexOf(':') + 1).toUInt(nullptr, 16)); };
    for (const char *table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArrayList rows = f.readAll().split('\n');
        // Row 0 is the column headings; the empty row after the last newline fails the field count
        // below.
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QByteArrayList fields = rows[i].simplified().split(' ');
            if (fields.size() >= 10)
                sockets.push_back({port(fields[1]), port(fields[2]), int(fields[3].toUInt(nullptr, 16)), fields[9].toULongLong()});
        }
    }
    return sockets;
}

QSet<quint64> socketsOn(quint16 port)
{
    QSet<quint64> inodes;
    // Only the local port is compared, so a client's end in the same namespace, which has `port`
    // as its remote one, is left out.
    for (const TcpSocket &s : tcpSockets())
        if (s.localPort == port)
            inodes.insert(s.inode);
    return inodes;
}

double residentMb()
{
    // The kernel gives kB; a failed read comes out just below zero.
    return double(statusNumber("VmRSS")) / 1024;
}

int threads()
{
    return int(statusNumber("Threads"));
}

int openFilesBut(const QSet<quint64> &leftOut)
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System keeps entries whose link leads to no real path, such as sockets and pipes.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        // Read as the system has it: Qt would make "socket:[<inode>]" a path in the folder.
        char target[64] = {};
        const ssize_t length = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        const QByteArray link(target, length > 0 ? length : 0);
        // "socket:[4711]" gives inode 4711. A descriptor whose link can't be read leaves `link`
        // empty and is still counted.
        if (!link.startsWith("socket:[") || !leftOut.contains(link.mid(8).chopped(1).toULongLong()))
            ++n;
    }
    return n;
}

} // namespace corvane::bench
