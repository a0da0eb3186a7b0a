// A long stream on the tachograph's download channel built from a small input: packets sent over
// and over while no card download asked for anything, or while one waits for its answer, then a
// card download. The client must keep what waits for a download bounded, and a download after the
// stream must still run.
#include "fuzz_support.h"

#include "fake_ble_central.h"
#include "simulated_tachograph.h"
#include "tacho/vdo_client.h"
#include "tacho/vdo_gatt.h"

#include <QList>

#include <cstdlib>
#include <exception>
#include <memory>

using namespace corvane;

namespace {

constexpr int kMostPackets = 300'000;
// More complete messages than this never wait for a download (the client's own bound is lower).
constexpr int kMostWaiting = 1024;

template<class T>
QCoro::Task<void> capture(QCoro::Task<T> task, bool *done)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &) {
    }
    *done = true;
}

// Runs the task on the fake clock, one due timer after another, for at most ten minutes.
template<class T>
bool drive(FakeClock &clock, QCoro::Task<T> task)
{
    bool done = false;
    auto runner = capture(std::move(task), &done);
    const TimePoint end = clock.now() + std::chrono::minutes(10);
    clock.runDue();
    while (!done && clock.now() < end && clock.advanceToNext()) {
    }
    return done;
}

void checkWaiting(const tacho::VdoClient &client)
{
    if (client.waitingMessages() > kMostWaiting)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApp(argc, argv);
    return 0;
}

// The input: how (one byte: bit 0, the stream comes while a download waits for its first answer),
// the number of packets (three bytes, big-endian, at most 300,000), then the packets, each headed
// by its one-byte length, sent in turn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Cursor in(fuzz::bytes(data, size));
    const bool duringDownload = in.byte() & 1;
    const int high = in.byte();
    const int count = int((std::uint32_t(high) << 16 | in.word()) % (kMostPackets + 1));
    QList<QByteArray> packets;
    while (!in.atEnd())
        packets.append(in.piece());
    if (packets.isEmpty())
        packets.append(QByteArray("\x01\x01\x76", 3));

    FakeClock clock;
    fakes::FakeBleCentral central(clock);
    fakes::SimulatedTachograph tacho(central);
    tacho.cards[1] = QByteArray(300, 'c');
    tacho::VdoClient client(central, clock, tacho.deviceId(), [](const QString &) {});
    if (!drive(clock, client.open()) || !client.isOpen())
        return 0;

    const auto stream = [&] {
        for (int i = 0; i < count; ++i) {
            emit central.valueReceived(tacho.deviceId(), tacho::gatt::downloadData, packets[i % packets.size()]);
            if (i % 4096 == 0)
                checkWaiting(client);
        }
        checkWaiting(client);
    };
    if (duringDownload) {
        bool done = false;
        auto runner = capture(client.downloadCard(1, {}), &done);
        clock.runDue();
        stream();
        const TimePoint end = clock.now() + std::chrono::minutes(10);
        while (!done && clock.now() < end && clock.advanceToNext())
            checkWaiting(client);
    } else {
        stream();
    }
    checkWaiting(client);
    drive(clock, client.downloadCard(1, {}));
    checkWaiting(client);
    return 0;
}
