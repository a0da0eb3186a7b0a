// Card download through the whole client stack (frames, packets, credits, sub-message
// acknowledgements) against the simulated tachograph on a fake clock, stepped from one due timer
// to the next, so the figure is the CPU cost of a download, not the tachograph's pace.
// Counter "ms_per_KB": wall milliseconds per kilobyte of card data.
// The history queue at its limit: counter "bytes_written" per entry added.
// An upload pass over card files that are all unsent (as after a lost index), the server taking
// each at once. Counters "MB_written": bytes the process handed to the system during the pass
// (/proc/self/io "wchar"), "s": wall seconds of the pass. Run: ./build/bench/tacho_bench
#include "card_files_fixture.h"
#include "card_image_builder.h"
#include "core/fake_clock.h"
#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "simulated_tachograph.h"
#include "tacho/tacho_history.h"
#include "tacho/tacho_service.h"
#include "tacho/vdo_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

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

// A truck on the move with a queue that is full (the driver has been offline past the limit):
// each snapshot, every 30 s, is one entry more for the queue and one oldest entry less. The
// figure is what the process writes for one such entry.
void HistoryEntryAtTheLimit(benchmark::State &state)
{
    QTemporaryDir root;
    AppPaths::setRootForTests(root.path());
    {
        const QByteArray row = R"({"recorded_at":"2025-03-12T08:30:00.000Z","tachograph":"DTCO 4.1 0012345",)"
                               R"("driver1":"PETAR IVANOV","driver2":null,"card1":true,"card2":false,)"
                               R"("remaining":[45,45,0,320,780,540,2100,5000,2700,0,0,0,0,0,0,-1],)"
                               R"("accumulated":[225,210,3300,1800,0,240,2400,600,780,3600,360,0,0,0,0,0],)"
                               R"("odometer_km":123456.5,"lat":42.5,"lng":23.25,"speed_kmh":80})"
                               "\n";
        QFile file(AppPaths::supportPath(tacho::TachoHistory::kFileName));
        if (!file.open(QIODevice::WriteOnly) || file.write(row.repeated(tacho::TachoHistory::maxEntries)) <= 0) {
            state.SkipWithError("the queue file cannot be written");
            return;
        }
    }
    FakeClock clock;
    Preferences prefs(QDir(root.path()).filePath(QStringLiteral("prefs.ini")));
    fakes::FakeBleCentral central(clock);
    fakes::SimulatedTachograph tachograph(central);
    tachograph.gnss = fakes::SimulatedTachograph::gnssRecord(true, 42.5, 23.25, 80, 90, clock.nowUtc());
    prefs.setString(QStringLiteral("tacho.deviceId"), tachograph.deviceId());
    fakes::FakeAppLifecycle lifecycle;
    tacho::TachoFiles files(clock);
    tacho::TachoService service(central, clock, prefs, lifecycle, files);
    tacho::TachoHistory history(service, clock, [](const QString &) {});
    int added = 0;
    QObject::connect(&history, &Observable::changed, [&added] { ++added; });
    drive(clock, service.start());
    const auto nextEntry = [&] {
        const int before = added;
        while (added == before && clock.advanceToNext()) {
        }
    };
    nextEntry(); // the first snapshot of the connection
    qint64 bytes = 0;
    for (auto _ : state) {
        const qint64 was = bench::bytesWritten();
        nextEntry();
        bytes += bench::bytesWritten() - was;
    }
    if (history.size() != tacho::TachoHistory::maxEntries)
        state.SkipWithError("the queue is not at its limit");
    state.counters["bytes_written"] = double(bytes) / double(state.iterations());
    AppPaths::setRootForTests(QString());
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
BENCHMARK(HistoryEntryAtTheLimit)->Iterations(200)->Unit(benchmark::kMillisecond);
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
