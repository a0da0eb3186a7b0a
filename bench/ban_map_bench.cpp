// The driving-ban map at 1280 × 800 with the demo's European outlines: a change of the moment
// recolours every country (states, styles and the drawn frame) without tessellating again; a tap
// tests the point against every outline. The travel map on the same outlines: shaded countries,
// 2,000 recorded points as dots joined by their track, panned frame by frame.
#include "demo_bans.h"
#include "offscreen_quick.h"
#include "demo_travel.h"
#include "map/map_dots.h"
#include "map/map_layers.h"
#include "ui/travel_screen/travel_format.h"
#include "ui/travel_screen/travel_map.h"
#include "map/map_shapes.h"
#include "map/map_view.h"
#include "nav/ban_borders.h"
#include "ui/bans/driving_bans_model.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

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
    map::MapPolyline *track = nullptr;
    map::MapDots *dots = nullptr;

    bool init()
    {
        if (!quick.init())
            return false;
        view = qobject_cast<map::MapView *>(quick.load(R"(
import QtQuick
import Corvane.Map
MapView {
    width: 1280; height: 800; backgroundColor: "#0F1A22"
    MapShapes { objectName: "countries" }
    MapPolyline { objectName: "track" }
    MapDots { objectName: "dots" }
}
)"));
        if (!view)
            return false;
        shapes = view->findChild<map::MapShapes *>(QStringLiteral("countries"));
        track = view->findChild<map::MapPolyline *>(QStringLiteral("track"));
        dots = view->findChild<map::MapDots *>(QStringLiteral("dots"));
        view->fitBounds(36.4, -5.5, 55.3, 30.5, 8);
        return shapes && track && dots;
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

// The travel map: the countries shaded by the days of two years of the demo card, 2,000 points and
// their track, panned 200 frames at zoom 5.5 (where every point shows); each frame drawn and finished.
void BM_TravelMapPan(benchmark::State &state)
{
    const auto outlines = demoOutlines();
    BanMapRenderer r;
    if (outlines.empty() || !r.init()) {
        state.SkipWithError(outlines.empty() ? "no demo outlines" : "no OpenGL (run under xvfb-run)");
        return;
    }
    const QDate today(2025, 3, 20);
    const auto report = tacho::TravelReport::fromJson(
        demo::demoTravel(QString(), today.addYears(-2).toString(Qt::ISODate), today.toString(Qt::ISODate), today));
    if (!report) {
        state.SkipWithError("no demo report");
        return;
    }
    std::vector<std::vector<map::MapShapes::Polygon>> polys;
    std::vector<map::MapShapes::Style> styles;
    const qint64 most = ui::travel::maxDays(*report);
    for (const auto &s : outlines) {
        polys.push_back(s.polys);
        styles.push_back({ui::travel::_fill(*report, s.code, most, std::nullopt), 0.8, QColor::fromRgba(0xFF0F1A22)});
    }
    r.shapes->setShapes(std::move(polys));
    r.shapes->setStyles(std::move(styles));
    std::vector<map::MapDots::Dot> dots;
    map::Path path;
    QColor border(Qt::black);
    border.setAlphaF(0.54f);
    for (const tacho::TravelPoint &p : report->points) {
        if (!p.lat || !p.lng || dots.size() >= 2000)
            continue;
        dots.push_back({{*p.lat, *p.lng}, p.kind == QLatin1String("gnss") ? 9.0 : 12.0, ui::travel::_kindColor(p.kind), 1.2, border});
        path.push_back({*p.lat, *p.lng});
    }
    r.dots->setDots(std::move(dots));
    QColor white(Qt::white);
    white.setAlphaF(0.7f);
    r.track->setStyle(2, white);
    r.track->setPath(std::move(path));
    r.view->moveTo(47, 14, 5.5);
    r.frame();
    const int tessellated = r.shapes->tessellations();
    // The process's processor time, the renderer's threads included: less at the mercy of other
    // work on the machine than the time on the clock.
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::vector<double> times, cpuTimes;
    for (auto _ : state) {
        times.clear();
        cpuTimes.clear();
        r.view->moveTo(47, 14, 5.5);
        for (int i = 0; i < 200; ++i) {
            const double c0 = cpu();
            const auto t0 = std::chrono::steady_clock::now();
            const QPointF c = r.view->toScreen(r.view->latitude(), r.view->longitude());
            const QVariant to = r.view->toCoordinate(c.x() + (i < 100 ? 6 : -6), c.y() - 4);
            const QVariantMap m = to.toMap();
            r.view->moveTo(m.value(QStringLiteral("lat")).toDouble(), m.value(QStringLiteral("lng")).toDouble());
            r.frame();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            cpuTimes.push_back(cpu() - c0);
        }
        std::sort(times.begin(), times.end());
        std::sort(cpuTimes.begin(), cpuTimes.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p95_ms"] = times[size_t(double(times.size()) * 0.95)];
        state.counters["cpu_ms"] = cpuTimes[cpuTimes.size() / 2];
    }
    state.counters["tessellated_again"] = r.shapes->tessellations() - tessellated;
    state.counters["dots"] = double(r.dots->count());
    state.counters["countries"] = double(outlines.size());
}
BENCHMARK(BM_TravelMapPan)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
