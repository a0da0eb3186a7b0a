#pragma once

#include "fake_server.h"

#include <benchmark/benchmark.h>

#include <QSet>
#include <QtGlobal>

#include <chrono>
#include <vector>

namespace corvane::bench {

// Skips the benchmark, saying why, when it needs the run's own network namespace and the run has none.
bool needsNamespace(benchmark::State &state);

// Runs the event loop for `span` of real time, so that everything of the process goes on meanwhile.
void pause(std::chrono::milliseconds span);

// A TCP socket of the namespace, as /proc/self/net/tcp and tcp6 list it.
struct TcpSocket {
    quint16 localPort = 0;
    quint16 remotePort = 0;
    int state = 0; // 1 established, 10 listening (the kernel's numbers)
    quint64 inode = 0;
};
std::vector<TcpSocket> tcpSockets();
// The sockets with their local end on `port` (a server's listening socket and its ends of
// connections), by inode.
QSet<quint64> socketsOn(quint16 port);

// Of this process: its resident memory in MB, its threads, and its open file descriptors but the
// sockets in `leftOut` (by inode).
double residentMb();
int threads();
int openFilesBut(const QSet<quint64> &leftOut);

} // namespace corvane::bench
