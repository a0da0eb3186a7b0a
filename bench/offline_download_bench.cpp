// A 256 MiB country file downloaded by the offline map store over loopback: throughput and the
// peak memory the transfer adds to the process.
//   ./build/bench/offline_bench --benchmark_filter=Download
#include "core/clock.h"
#include "i18n/lang.h"
#include "offline/offline_maps.h"
#include "platform/preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <fstream>
#include <string>

using namespace corvane;
using namespace corvane::offline;

namespace {

// The manifest entry, the Content-Length header, the pump's end and the file_ok check all use this
// one figure, so a change here keeps them in step.
constexpr qint64 kFileBytes = 256LL * 1024 * 1024;
// The body is written in pieces of this size and topped up while fewer than two are queued, so the
// socket's write queue stays below 3 MiB.
constexpr qint64 kPiece = 1024 * 1024;

// The product alone repeats every 256 bytes; the shifted term adds one for each 4096 bytes, so
// byte 0 is 0 and byte 4096 is 1.
char patternByte(qint64 i) { return char((i * 131 + (i >> 12)) & 0xff); }

// Serves the manifest and one generated file, writing the body only as fast as the socket drains,
// so the server itself holds about one piece in memory.
class StreamingServer : public QObject {
public:
    StreamingServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, hence the loop. The sockets
            // are children of m_server and go with it at the latest.
            while (QTcpSocket *s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
        // Port 0 lets the system pick a free port, so url() holds only after this call.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    // Any request that does not start with the manifest's path gets the whole generated file.
    void answer(QTcpSocket *s)
    {
        const QByteArray request = s->readAll();
        if (request.startsWith("GET /offline-maps/manifest.json")) {
            const QByteArray body = "{\"build\":\"20250301\",\"countries\":[{\"code\":\"de\",\"file\":\"de.pmtiles\",\"size\":"
                                    + QByteArray::number(kFileBytes) + ",\"build\":\"20250301\"}]}";
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                     + "\r\n\r\n" + body);
            return;
        }
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                 + QByteArray::number(kFileBytes) + "\r\n\r\n");
        // The count is shared because pump outlives this call: the connection below keeps a copy
        // of it.
        auto sent = std::make_shared<qint64>(0);
        auto pump = [s, sent] {
            while (*sent < kFileBytes && s->bytesToWrite() < 2 * kPiece) {
                const qint64 n = std::min(kPiece, kFileBytes - *sent);
                QByteArray piece(n, Qt::Uninitialized);
                for (qint64 i = 0; i < n; ++i)
                    piece[i] = patternByte(*sent + i);
                s->write(piece);
                *sent += n;
            }
        };
        // Each drain of the socket calls pump again; once the count reaches kFileBytes its loop
        // does nothing more.
        connect(s, &QTcpSocket::bytesWritten, s, pump);
        pump();
    }

    QTcpServer m_server;
};

// Peak resident memory since the last reset, in KiB (Linux).
qint64 peakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The number follows the six characters of the key; stoll skips the blanks before it and
        // stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    }
    return -1;
}

void resetPeak()
{
    // Writing 5 sets the kernel's peak back to the current resident size, so a reading right after
    // it is a baseline.
    std::ofstream("/proc/self/clear_refs") << "5";
}

QCoro::Task<bool> acceptAll(QString) { co_return true; }

} // namespace

static void BM_Download256MiB(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        StreamingServer server;
        Preferences prefs(QDir(dir.path()).filePath(QStringLiteral("prefs.ini")));
        Lang lang(&prefs);
        OfflineMaps store(Clock::instance(), prefs, QDir(dir.path()).filePath(QStringLiteral("maps")), &lang);
        store.checkFile = acceptAll; // the bytes are a pattern, not a map
        store.useServer(server.url());
        // Server and store share this thread's event loop, so it has to run for the manifest to
        // arrive.
        while (store.countries().empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        // Reset only after the manifest is in, so setup does not count. The server's own queue is
        // in this process and does count.
        resetPeak();
        const qint64 before = peakKiB();
        QElapsedTimer timer;
        timer.start();
        store.download(QStringLiteral("de"));
        while (!store.installedMap(QStringLiteral("de")) || store.busy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // A failed attempt leaves the store idle with a retry pending; without this exit the
            // loop would go on waiting.
            if (!store.busy() && store.retryPending()) {
                state.SkipWithError("the download failed");
                return;
            }
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        // Decimal megabytes: 268.4 MB in half a second gives about 537.
        state.counters["MB/s"] = kFileBytes / 1e6 / seconds;
        state.counters["peak_added_MiB"] = (peakKiB() - before) / 1024.0;
        // Compares the size only, not the pattern.
        state.counters["file_ok"] = QFile(store.installedMap(QStringLiteral("de"))->path).size() == kFileBytes;
    }
}
BENCHMARK(BM_Download256MiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
