// Driving bans met on a 2,000 km route, and the position glide of one animation frame.
//   ./build/bench/nav_bench --benchmark_filter='Bans|Glide'
// Goals: bansHit for 50 bans of 4 windows under 1 ms; Glide::at under 5 µs per frame.
#include "drive_streams.h"
#include "nav/driving_bans.h"
#include "nav/glide.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace corvane;
using namespace corvane::nav;
using namespace std::chrono_literals;

namespace {

// The benchmark route with a traffic stretch every 10 km, which the arrival times run through.
RoutePtr bansRoute()
{
    static const RoutePtr route = [] {
        RouteDraft d;
        d.polyline = streams::motorwayLine(2'000'000);
        d.distanceM = int(std::lround(streams::lengths(d.polyline).back() * 1.02));
        d.durationS = d.distanceM / 22;
        for (int at = 5000; at + 2000 < d.distanceM; at += 10'000) {
            const double startS = double(at) / d.distanceM * d.durationS;
            d.traffic.push_back({double(at), at + 2000.0, startS, startS + 2000.0 / 22 + 60, false, 60, 60});
        }
        return RouteData::build(std::move(d));
    }();
    return route;
}

const TimePoint kNow = TimePoint(std::chrono::seconds(1'736'960'400)); // a Wednesday, 17:00 UTC

// 50 bans 40 km apart, 20 km long, each with four windows: one over before the vehicle gets
// there, the one it meets and two later ones. Every other ban starts while the vehicle is inside,
// which asks for the bisection; the others are in force on entry.
std::vector<RouteBan> fiftyBans(const RouteData &route)
{
    std::vector<RouteBan> bans;
    for (int i = 0; i < 50; ++i) {
        RouteBan b;
        b.title = QStringLiteral("Ban %1").arg(i);
        b.refs = {QStringLiteral("A%1").arg(i)};
        b.fromM = 20'000 + i * 40'000.0;
        b.toM = b.fromM + 20'000;
        const TimePoint arrival = kNow + std::chrono::seconds(std::llround(route.timeAt(b.fromM)));
        const TimePoint met = i % 2 ? arrival - 2h : arrival + 5min;
        for (const auto start : {met - 24h, met, met + 24h, met + 48h}) {
            BanWindow w;
            w.start = start;
            w.end = start + 8h;
            w.from = QStringLiteral("22:00");
            w.to = QStringLiteral("06:00");
            w.offsetMin = 60;
            b.windows.push_back(w);
        }
        bans.push_back(std::move(b));
    }
    return bans;
}

void BM_BansHit50x4(benchmark::State &state)
{
    const RoutePtr route = bansRoute();
    const auto bans = fiftyBans(*route);
    std::size_t hits = 0, bisected = 0;
    for (auto _ : state) {
        const auto out = bansHit(bans, *route, kNow, 0);
        hits = out.size();
        bisected = std::size_t(
            std::count_if(out.begin(), out.end(), [](const BanHit &h) { return !h.inForceOnEntry(); }));
        benchmark::DoNotOptimize(out);
    }
    state.counters["hits"] = double(hits);
    state.counters["bisected"] = double(bisected);
    state.counters["stretches"] = double(route->traffic.size());
}
BENCHMARK(BM_BansHit50x4)->Unit(benchmark::kMicrosecond);

// The request rows of the whole rest of the route, made every time the bans fall due.
void BM_BansPoints(benchmark::State &state)
{
    BansOnRoute store({}, bansRoute());
    std::size_t rows = 0;
    for (auto _ : state) {
        const Json out = store.points(0);
        rows = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BansPoints)->Unit(benchmark::kMillisecond);

// A turning truck with a fix every `interval` seconds, drawn at 60 frames per second up to the
// horizon: 3 s for fixes every second, 12 s (48 steps, the most) for fixes 8 s apart.
void BM_GlideAtPerFrame(benchmark::State &state)
{
    const int interval = int(state.range(0));
    Glide g;
    const TimePoint t0 = kNow;
    g.fix({45.0, 10.0}, t0, 80.0, 22.0);
    g.interval = interval;
    g.fix({45.0, 10.001}, t0 + std::chrono::seconds(interval), 85.0, 22.0);
    const TimePoint last = *g.recordedAt;
    const double horizonS = std::clamp(1.5 * g.interval, 3.0, 12.0);
    const Micros horizon = std::chrono::duration_cast<Micros>(std::chrono::duration<double>(horizonS));
    Micros t{0};
    for (auto _ : state) {
        t += 16'667us;
        if (t > horizon)
            t = Micros(0);
        benchmark::DoNotOptimize(g.at(last + t));
    }
    state.counters["horizonS"] = double(horizon.count()) / 1e6;
}
BENCHMARK(BM_GlideAtPerFrame)->Arg(1)->Arg(8)->Unit(benchmark::kNanosecond);

// The worst frame: the whole 12 s horizon.
void BM_GlideAtFullHorizon(benchmark::State &state)
{
    Glide g;
    g.fix({45.0, 10.0}, kNow, 80.0, 22.0);
    g.interval = 8;
    g.fix({45.0, 10.001}, kNow + 8s, 85.0, 22.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(g.at(kNow + 60s));
}
BENCHMARK(BM_GlideAtFullHorizon)->Unit(benchmark::kNanosecond);

} // namespace
