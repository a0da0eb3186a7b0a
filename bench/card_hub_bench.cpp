// The card page open while an upload pass sends card files that are all unsent, the server taking
// each on the next turn of the event loop; the files card folded or open. Counters
// "longest_gap_ms": the longest gap between two ticks of a 10 ms timer (the longest the page kept
// the loop), "ms_per_file": the pass's wall time per file. Run: ./build/bench/report_views_bench
#include "card_files_fixture.h"
#include "ui/local_only_access.h"
#include "ui/theme.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

// Every iteration starts from a fresh profile of unsent files, published through
// TachoFiles::setInstance before the QML page is created. Once the store has loaded and the page
// has settled, an uploader is set and spin turns the event loop until the profile has counted
// every file as sent. A timer on that same thread measures the stalls, while setup and teardown
// stay outside the benchmark's time.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardActivityPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TachoPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardHubPlugin)

using namespace corvane;

namespace {

const QByteArray kPage = R"(
import QtQuick
import Corvane.CardHub
Window {
    width: 480; height: 900; visible: true
    CardHub { anchors.fill: parent }
}
)";

// Turns of the event loop until `done` holds, at most `limitMs`.
template<class F>
bool spin(F done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    // The limit is checked between turns only, so one long handler can overrun it.
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asking again lets a condition met in the very last turn count as success.
    return done();
}

void cardPageUpload(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool open = state.range(1) != 0;
    // The static initialiser runs once per process, and before any QML loads, because Qt Quick
    // Controls takes its style only before its first import.
    static const bool styled = (QQuickStyle::setStyle(QStringLiteral("Material")), ui::Theme::loadFonts(), true);
    Q_UNUSED(styled);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    double longestMs = 0;
    double perFileMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto profile = std::make_unique<bench::UnsentCardFiles>(count);
        tacho::TachoFiles *files = &profile->files;
        tacho::TachoFiles::setInstance(files);
        QQmlEngine engine;
        ui::keepLocal(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kPage, QUrl(QStringLiteral("qrc:/card_hub_bench/Page.qml")));
        std::unique_ptr<QObject> page(component.create());
        auto *window = qobject_cast<QQuickWindow *>(page.get());
        QQuickItem *tile = window ? window->findChild<QQuickItem *>(QStringLiteral("filesTile")) : nullptr;
        if (!window || !spin([&] { return files->isLoaded() && tile && tile->isVisible(); }, 60'000)) {
            state.SkipWithError(("the card page did not open: " + component.errorString()).toStdString().c_str());
            break;
        }
        if (open)
            QMetaObject::invokeMethod(tile, "toggle");
        // The condition never holds, so this simply turns the loop for 200 ms, letting work from
        // opening the page or the tile finish before gaps are measured.
        spin([] { return false; }, 200);

        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        // The tick runs on the loop being measured, so a handler that holds it for 45 ms shows up
        // as a gap of at least 45 ms; an idle loop gives about 10 ms.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        state.ResumeTiming();

        QElapsedTimer pass;
        pass.start();
        sinceTick.start();
        ticker.start();
        files->setUploader([](tacho::TachoFile, tacho::FormFields) -> QCoro::Task<std::optional<Json>> {
            // Even a zero sleep suspends the coroutine, so the answer arrives through the event
            // loop and not inside the caller's own turn.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            co_return Json{{"file", {{"id", 1}}}};
        });
        const bool all = spin([&] { return profile->sent == count; }, 3'600'000);
        perFileMs += double(pass.nsecsElapsed()) / 1e6 / count;
        longestMs = std::max(longestMs, longest);

        state.PauseTiming();
        ticker.stop();
        if (!all)
            state.SkipWithError("not every file was sent");
        // The page goes first, while the store it was opened over still exists; the instance
        // pointer is cleared before the profile frees that store.
        page.reset();
        tacho::TachoFiles::setInstance(nullptr);
        profile.reset();
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = longestMs;
    state.counters["ms_per_file"] = perFileMs / double(state.iterations());
}

} // namespace

// Two runs come from the product: 500 files with the tile folded, then 500 with it open.
BENCHMARK(cardPageUpload)
    ->ArgNames({"files", "open"})
    ->ArgsProduct({{500}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
