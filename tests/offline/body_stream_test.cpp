#include "offline/map_transfer.h"

#include "core/clock.h"
#include "fake_server.h"
#include "streaming_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace corvane;
using namespace corvane::offline;
using namespace std::chrono_literals;

namespace {

// The process's address space at its largest so far, or -1 where it cannot be told.
qint64 peakAddressSpace()
{
#if defined(__SANITIZE_ADDRESS__)
    return -1;
#else
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
#endif
}

QCoro::Task<void> readSome(BodyStream &stream, qint64 want, qint64 &got, std::optional<int> &status, QString &error, bool &done)
{
    try {
        status = co_await stream.head(10s);
        while (got < want) {
            const auto chunk = co_await stream.next(10s);
            if (!chunk)
                break;
            got += chunk->size();
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    done = true;
}

} // namespace

// A map server (or a broken proxy) may declare any length for a country file. The download takes
// its bytes through the stream's small queue whatever the number says: no memory is set aside for
// it, real or only promised by the system, and the process goes on.
TEST(BodyStreamTest, ADeclaredLengthBeyondMemoryReservesNothing)
{
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kGiB = 1024 * kMiB;
    constexpr qint64 kRead = 16 * kMiB;
    for (const qint64 declared : {8 * kGiB, 100 * kGiB}) {
        SCOPED_TRACE(declared / kGiB);
        fakes::StreamingServer::Answer answer;
        answer.head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(declared);
        answer.padding = declared;
        fakes::StreamingServerThread server(answer);
        ASSERT_FALSE(server.url().isEmpty());

        const test::PeakMemory memory;
        const qint64 spaceBefore = peakAddressSpace();
        qint64 got = 0;
        std::optional<int> status;
        QString error;
        bool done = false;
        {
            BodyStream stream(QUrl(server.url() + QStringLiteral("/de.pmtiles")), {}, Clock::instance());
            readSome(stream, kRead, got, status, error, done);
            ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return done; }, 60s));
        }
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(status, 200);
        EXPECT_GE(got, kRead);
        const qint64 grown = memory.grownBytes();
        if (grown >= 0) {
            EXPECT_LE(grown, 8 * kMiB) << "MiB held: " << grown / kMiB;
        }
        const qint64 spaceAfter = peakAddressSpace();
        if (spaceBefore >= 0 && spaceAfter >= 0) {
            EXPECT_LE(spaceAfter - spaceBefore, 256 * kMiB) << "MiB of address space taken: " << (spaceAfter - spaceBefore) / kMiB;
        }
    }
}
