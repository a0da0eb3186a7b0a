// Card download through the whole client stack (frames, packets, credits, sub-message
// acknowledgements) against the simulated tachograph on a fake clock, stepped from one due timer
// to the next, so the figure is the CPU cost of a download, not the tachograph's pace.
// Counter "ms_per_KB": wall milliseconds per kilobyte of card data. Run: ./build/bench/tacho_bench
#include "card_image_builder.h"
#include "core/fake_clock.h"
#include "fake_ble_central.h"
#include "simulated_tachograph.h"
#include "tacho/vdo_client.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace corvane;

namespace {

template<class T>
QCoro::Task<void> capture(QCoro::Task<T> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

// Runs a task to its end on the fake clock, firing one due timer after another. Objects released
// with deleteLater go between steps, as they would when a real loop regains control.
template<class T>
void drive(FakeClock &clock, QCoro::Task<T> task)
{
    bool done = false;
    auto runner = capture(std::move(task), &done);
    while (!done && clock.advanceToNext())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!done)
        throw std::runtime_error("the task stalled");
}

void cardDownload(benchmark::State &state, int mtu)
{
    const int kilobytes = int(state.range(0));
    const QByteArray card = fakes::CardImageBuilder().size(kilobytes * 1024).build();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FakeClock clock;
        fakes::FakeBleCentral central(clock);
        fakes::SimulatedTachograph tacho(central);
        tacho.device().mtu = mtu;
        tacho.cards[1] = card;
        tacho::VdoClient client(central, clock, tacho.deviceId(), [](const QString &) {});
        drive(clock, client.open());
        state.ResumeTiming();

        const auto began = std::chrono::steady_clock::now();
        drive(clock, client.downloadCard(1));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

        state.PauseTiming();
        if (tacho.downloadRequests.isEmpty())
            state.SkipWithError("nothing was downloaded");
        state.ResumeTiming();
    }
    state.counters["ms_per_KB"] = seconds * 1000.0 / double(state.iterations()) / kilobytes;
    state.SetBytesProcessed(state.iterations() * card.size());
}

void CardDownloadMtu247(benchmark::State &state) { cardDownload(state, 247); }
void CardDownloadMtu23(benchmark::State &state) { cardDownload(state, 23); }

} // namespace

BENCHMARK(CardDownloadMtu247)->Arg(26)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(CardDownloadMtu23)->Arg(26)->Arg(128)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.tacho.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
