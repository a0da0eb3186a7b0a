// The route follower and the window points on a 2,000 km route of 100,000 vertices.
//   ./build/bench/nav_bench
// Goals: update under 5 µs per fix, with and without the fix's motion; alongPoints of an 80 km
// window under 1 ms, and of the whole route (30 m, 3000 points) under 16 ms, one frame on the UI
// thread.
#include "drive_streams.h"
#include "nav/route_follower.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace corvane::nav;

namespace {

constexpr double kRouteM = 2'000'000;

struct Fixture {
    RoutePtr route;
    std::vector<streams::DriveFix> fixes;

    Fixture()
    {
        RouteDraft d;
        d.polyline = streams::motorwayLine(kRouteM);
        const auto cum = streams::lengths(d.polyline);
        d.distanceM = int(std::lround(cum.back() * 1.02));
        d.durationS = int(d.distanceM / 22);
        for (int at = 0; at < d.distanceM; at += 2000) {
            Maneuver m;
            m.type = QStringLiteral("continue");
            m.atM = at;
            d.actions.push_back(m);
        }
        for (int at = 0; at < d.distanceM; at += 1000)
            d.speedLimits.push_back({at, at % 3000 ? 90 : 80});
        route = RouteData::build(std::move(d));
        fixes = streams::replay(route->polyline, [](double) { return 25.0; }, 5.0, 7);
    }
};

const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

// Feeds the drive's fixes one per iteration to `update`, starting over with a new follower at
// the drive's end.
template<class Update>
void feedFixes(benchmark::State &state, Update update)
{
    const auto &f = fixture();
    RouteFollower follower(f.route);
    std::size_t i = 0;
    for (auto _ : state) {
        if (i == f.fixes.size()) {
            state.PauseTiming();
            follower = RouteFollower(f.route);
            i = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(update(follower, f.fixes[i++]));
    }
    state.counters["vertices"] = double(f.route->polyline.size());
    state.counters["fixes"] = double(f.fixes.size());
}

void BM_UpdatePerFix(benchmark::State &state)
{
    feedFixes(state, [](RouteFollower &follower, const streams::DriveFix &fix) {
        return follower.update(fix.pos.lat, fix.pos.lng);
    });
}
BENCHMARK(BM_UpdatePerFix)->Iterations(80'000)->Unit(benchmark::kMicrosecond);

// The same fixes with their heading, speed and time, as the navigation hands them over.
void BM_UpdatePerFixWithMotion(benchmark::State &state)
{
    feedFixes(state, [](RouteFollower &follower, const streams::DriveFix &fix) {
        RouteFollower::Motion m;
        m.at = corvane::TimePoint(corvane::Micros(std::llround(fix.timeS * 1e6)));
        m.headingDeg = fix.headingDeg;
        m.speedMps = fix.speedMps;
        return follower.update(fix.pos.lat, fix.pos.lng, m);
    });
}
BENCHMARK(BM_UpdatePerFixWithMotion)->Iterations(80'000)->Unit(benchmark::kMicrosecond);

// An animation frame at 60 per second while driving 25 m/s.
void BM_PointAtWalking(benchmark::State &state)
{
    const auto &f = fixture();
    RouteFollower follower(f.route);
    double along = 0;
    for (auto _ : state) {
        along += 25.0 / 60;
        if (along > f.route->distanceM)
            along = 0;
        benchmark::DoNotOptimize(follower.pointAt(along));
    }
}
BENCHMARK(BM_PointAtWalking)->Unit(benchmark::kNanosecond);

void BM_PointAtAfterJump(benchmark::State &state)
{
    const auto &f = fixture();
    RouteFollower follower(f.route);
    double along = 0;
    for (auto _ : state) {
        along += 20'000;
        if (along > f.route->distanceM)
            along = 0;
        benchmark::DoNotOptimize(follower.pointAt(along));
    }
}
BENCHMARK(BM_PointAtAfterJump)->Unit(benchmark::kNanosecond);

void BM_AlongPoints80km(benchmark::State &state)
{
    const auto &f = fixture();
    double a = 0;
    std::size_t points = 0;
    int doublings = 0;
    for (auto _ : state) {
        const auto w = f.route->alongWindow(a, a + 80'000);
        points = w.points.size();
        doublings = std::max(doublings, w.doublings);
        benchmark::DoNotOptimize(w);
        a += 80'000;
        if (a + 80'000 > f.route->distanceM)
            a = 0;
    }
    state.counters["points"] = double(points);
    state.counters["doublings"] = doublings;
}
BENCHMARK(BM_AlongPoints80km)->Unit(benchmark::kMillisecond);

void BM_AlongPointsWholeRoute(benchmark::State &state)
{
    const auto &f = fixture();
    AlongWindow w;
    for (auto _ : state) {
        w = f.route->alongWindow(0, f.route->distanceM, {.toleranceM = 30, .maxPoints = 3000});
        benchmark::DoNotOptimize(w);
    }
    state.counters["points"] = double(w.points.size());
    state.counters["doublings"] = w.doublings;
    state.counters["toleranceM"] = w.toleranceM;
}
BENCHMARK(BM_AlongPointsWholeRoute)->Unit(benchmark::kMillisecond);

// The same on a winding road (bends every 1.5 km on top of the motorway's), whose 30 m line holds
// more than 3000 points, so the tolerance is doubled.
void BM_AlongPointsWholeWindingRoute(benchmark::State &state)
{
    static const RoutePtr route = [] {
        RouteDraft d;
        d.polyline = streams::walkLine({42.5, 23.3}, kRouteM, 20.0, [](double s) {
            return 60.0 + 35.0 * std::sin(2 * M_PI * s / 9000.0) + 25.0 * std::sin(2 * M_PI * s / 1500.0);
        });
        d.distanceM = int(std::lround(streams::lengths(d.polyline).back()));
        return RouteData::build(std::move(d));
    }();
    AlongWindow w;
    for (auto _ : state) {
        w = route->alongWindow(0, route->distanceM, {.toleranceM = 30, .maxPoints = 3000});
        benchmark::DoNotOptimize(w);
    }
    state.counters["points"] = double(w.points.size());
    state.counters["doublings"] = w.doublings;
    state.counters["toleranceM"] = w.toleranceM;
}
BENCHMARK(BM_AlongPointsWholeWindingRoute)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
