// Frame time of the map view: 1280 x 720, turned 30 degrees and tilted, panning for 200 frames over
// tiles already in memory. Frames are drawn through QQuickRenderControl into an OpenGL texture and
// finished (glFinish), so the time is what one frame costs on the renderer at hand. Needs a GL
// platform: xvfb-run -s "-screen 0 1600x900x24" ./build/bench/map_bench
#include "fake_tile_server.h"
#include "offscreen_quick.h"
#include "map/map_layers.h"
#include "map/map_vector_layer.h"
#include "map/map_view.h"
#include "offline/map_style.h"
#include "test_country.h"
#include "platform/app_paths.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)

using namespace corvane;

namespace {

const QSize kSize{1280, 720};

const char *kScene = R"(
import QtQuick
import Corvane.Map
MapView {
    width: 1280; height: 720
    latitude: 42.70; longitude: 23.32; zoom: 14.3; bearing: 30; tilt: 45
    MapTileLayer { objectName: "tiles"; urlTemplate: tileTemplate }
}
)";

// The test country in the built-in style, with labels.
const char *kVectorScene = R"(
import QtQuick
import Corvane.Map
MapView {
    width: 1280; height: 720
    latitude: 42.70; longitude: 23.32; zoom: 14.3; bearing: 30; tilt: 45
    MapVectorLayer { objectName: "vector" }
}
)";

QPointF panStep() { return {6, -4}; } // screen pixels per frame

void pan(map::MapView *view, int frames, const std::function<void()> &each)
{
    map::MapCamera *cam = view->mapCamera();
    const QPointF mid(640, 360);
    for (int i = 0; i < frames; ++i) {
        const auto p = cam->screenToMap(mid + panStep());
        if (p)
            cam->moveToScreenPoint(*p, mid, std::nullopt, std::nullopt, map::MoveSource::Drag);
        each();
    }
}

// Times 200 frames of panning from `start`, each frame drawn and finished.
void timePan(benchmark::State &state, bench::OffscreenQuick &r, map::MapView *view, const map::Camera &start)
{
    std::vector<double> times;
    for (auto _ : state) {
        view->mapCamera()->move(start);
        r.frame();
        times.clear();
        pan(view, 200, [&] {
            const auto t0 = std::chrono::steady_clock::now();
            r.frame();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        });
        std::sort(times.begin(), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p95_ms"] = times[size_t(times.size() * 0.95)];
        state.counters["tiles"] = view->drawnTileCount();
    }
}

void BM_MapPanTurnedTilted(benchmark::State &state)
{
    QTemporaryDir dir;
    AppPaths::setRootForTests(dir.path());
    test::FakeTileServer server;
    if (!server.start()) {
        state.SkipWithError("no tile server");
        return;
    }
    bench::OffscreenQuick r(kSize);
    QQuickItem *root = r.init() ? r.load(kScene, {{QStringLiteral("tileTemplate"), server.urlTemplate()}}) : nullptr;
    if (!root) {
        state.SkipWithError("no OpenGL (run under xvfb-run)");
        return;
    }
    state.SetLabel(r.rendererName().toStdString());
    auto *view = qobject_cast<map::MapView *>(root);
    auto *layer = root->findChild<map::MapTileLayer *>(QStringLiteral("tiles"));
    const map::Camera start = view->mapCamera()->camera();

    // Load every tile of the path once, so the timed frames draw cached tiles only.
    const auto settle = [&] {
        r.frame();
        while (layer->store()->loading() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
    };
    settle();
    pan(view, 200, settle);
    settle();

    timePan(state, r, view, start);
}
BENCHMARK(BM_MapPanTurnedTilted)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same pan over the vector test city: tiles built and cached, labels placed every frame.
void BM_VectorPanTurnedTilted(benchmark::State &state)
{
    bench::OffscreenQuick r(kSize);
    QQuickItem *root = r.init() ? r.load(kVectorScene) : nullptr;
    if (!root) {
        state.SkipWithError("no OpenGL (run under xvfb-run)");
        return;
    }
    auto *view = qobject_cast<map::MapView *>(root);
    auto *layer = root->findChild<map::MapVectorLayer *>(QStringLiteral("vector"));
    mapgen::TestCountryProvider provider;
    layer->setTheme(offline::offlineTheme("bg", false, false));
    layer->setProvider(QStringLiteral("protomaps"), &provider);
    const map::Camera start = view->mapCamera()->camera();
    const auto settle = [&] {
        r.frame();
        while (layer->store()->loading() > 0 || layer->store()->building() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        r.frame();
    };
    settle();
    pan(view, 200, settle);
    settle();

    timePan(state, r, view, start);
}
BENCHMARK(BM_VectorPanTurnedTilted)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    corvane::bench::countFullRebuilds();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
