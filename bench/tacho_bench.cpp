// Card download through the whole client stack (frames, packets, credits, sub-message
// acknowledgements) against the simulated tachograph on a fake clock, stepped from one due timer
// to the next, so the figure is the CPU cost of a download, not the tachograph's pace.
// Counter "ms_per_KB": wall milliseconds per kilobyte of card data.
// An upload pass over card files that are all unsent (as after a lost index), the server taking
// each at once. Counters "MB_written": bytes the process handed to the system during the pass
// (/proc/self/io "wchar"), "s": wall seconds of the pass. Run: ./build/bench/tacho_bench
#include "card_files_fixture.h"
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

void CardUploadPass(benchmark::State &state)
{
    const int count = int(state.range(0));
    double seconds = 0;
    double megabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto profile = std::make_unique<bench::UnsentCardFiles>(count);
        tacho::TachoFiles &files = profile->files;
        drive(profile->clock, files.load());
        state.ResumeTiming();

        const qint64 before = bench::bytesWritten();
        const auto began = std::chrono::steady_clock::now();
        files.setUploader([](tacho::TachoFile, tacho::FormFields) -> QCoro::Task<std::optional<Json>> {
            co_return Json{{"file", {{"id", 1}}}};
        });
        drive(profile->clock, files.flush());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        megabytes += double(bench::bytesWritten() - before) / 1e6;

        state.PauseTiming();
        if (profile->sent != count)
            state.SkipWithError("not every file was sent");
        profile.reset();
        state.ResumeTiming();
    }
    state.counters["s"] = seconds / double(state.iterations());
    state.counters["MB_written"] = megabytes / double(state.iterations());
}

} // namespace

BENCHMARK(CardDownloadMtu247)->Arg(26)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(CardDownloadMtu23)->Arg(26)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(CardUploadPass)->ArgName("files")->Arg(500)->Arg(3000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.tacho.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
