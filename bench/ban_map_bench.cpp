// The driving-ban map at 1280 × 800 with the demo's European outlines: a change of the moment
// recolours every country (states, styles and the drawn frame) without tessellating again; a tap
// tests the point against every outline.
#include "demo_bans.h"
#include "offscreen_quick.h"
#include "map/map_shapes.h"
#include "map/map_view.h"
#include "nav/ban_borders.h"
#include "ui/bans/driving_bans_model.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

std::vector<nav::BanCountryShape> demoOutlines()
{
    QFile file(QStringLiteral(CORVANE_DEMO_OUTLINES));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return nav::BanCountryShape::parse(json::parseOrThrow(file.readAll()));
}

// The ban map's view and its country layer, drawn offscreen.
struct BanMapRenderer {
    bench::OffscreenQuick quick{QSize(1280, 800)};
    map::MapView *view = nullptr;
    map::MapShapes *shapes = nullptr;

    bool init()
    {
        if (!quick.init())
            return false;
        view = qobject_cast<map::MapView *>(quick.load(R"(
import QtQuick
import Corvane.Map
MapView { width: 1280; height: 800; backgroundColor: "#0F1A22"; MapShapes { objectName: "countries" } }
)"));
        if (!view)
            return false;
        shapes = view->findChild<map::MapShapes *>(QStringLiteral("countries"));
        view->fitBounds(36.4, -5.5, 55.3, 30.5, 8);
        return shapes != nullptr;
    }
    void frame() { quick.frame(); }
};

// One frame per hour of the 8 days: new states and styles, then the frame drawn.
void BM_BanMapRecolour(benchmark::State &state)
{
    const auto outlines = demoOutlines();
    BanMapRenderer r;
    if (outlines.empty() || !r.init()) {
        state.SkipWithError(outlines.empty() ? "no demo outlines" : "no OpenGL (run under xvfb-run)");
        return;
    }
    const QDateTime start(QDate(2025, 3, 7), QTime(0, 0), QTimeZone("Europe/Sofia"));
    const auto data = ui::bans::BanMapReply::read(demo::banMap(start.date(), start), QTimeZone("Europe/Sofia"));
    std::vector<std::vector<map::MapShapes::Polygon>> polys;
    for (const auto &s : outlines)
        polys.push_back(s.polys);
    r.shapes->setShapes(std::move(polys));
    r.shapes->setStyles(ui::bans::banShapeStyles(outlines, data, std::nullopt, fromDateTime(start)));
    r.frame();
    const int tessellated = r.shapes->tessellations();
    std::vector<double> times, styling;
    const auto ms = [](auto from) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    };
    for (auto _ : state) {
        times.clear();
        styling.clear();
        for (int hour = 0; hour < 8 * 24; ++hour) {
            const auto t0 = std::chrono::steady_clock::now();
            const TimePoint moment = fromDateTime(start) + std::chrono::hours(hour);
            r.shapes->setStyles(ui::bans::banShapeStyles(outlines, data, hour % 2 ? std::optional<QString>("DE") : std::nullopt, moment));
            styling.push_back(ms(t0));
            r.frame();
            times.push_back(ms(t0));
        }
        std::sort(times.begin(), times.end());
        std::sort(styling.begin(), styling.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p95_ms"] = times[size_t(double(times.size()) * 0.95)];
        state.counters["styles_ms"] = styling[styling.size() / 2];
    }
    state.counters["countries"] = double(outlines.size());
    state.counters["tessellated_again"] = r.shapes->tessellations() - tessellated;
}
BENCHMARK(BM_BanMapRecolour)->Iterations(3)->Unit(benchmark::kMillisecond);

// One tap in the sea south of Sicily: no outline holds it, so every one is tested.
void BM_BanMapTap(benchmark::State &state)
{
    const auto outlines = demoOutlines();
    if (outlines.empty()) {
        state.SkipWithError("no demo outlines");
        return;
    }
    for (auto _ : state) {
        const auto hit = std::find_if(outlines.begin(), outlines.end(),
                                      [](const nav::BanCountryShape &s) { return s.contains({36.0, 14.0}); });
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_BanMapTap)->Unit(benchmark::kMicrosecond);

} // namespace
