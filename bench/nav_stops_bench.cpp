// Placing one chunk's answer of road stops on the 2,000 km benchmark route.
//   ./build/bench/nav_bench --benchmark_filter=Stops
// Goal: 300 entries on a 150 km chunk under 16 ms, one frame on the UI thread.
#include "core/json.h"
#include "drive_streams.h"
#include "nav/road_stops.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace corvane;
using namespace corvane::nav;

namespace {

void BM_StopsPlaceChunk(benchmark::State &state)
{
    static const RoutePtr route = [] {
        RouteDraft d;
        d.polyline = streams::motorwayLine(2'000'000);
        d.distanceM = int(std::lround(streams::lengths(d.polyline).back() * 1.02));
        for (int at = 0; at < d.distanceM; at += 1000)
            d.speedLimits.push_back({at, at % 3000 ? 90 : 80});
        return RouteData::build(std::move(d));
    }();
    // 300 places over the chunk 600 .. 750 km, on both sides of the road, a few with an access point.
    const double start = 600'000, end = 750'000;
    Json entries = Json::array();
    const auto &cum = route->cum();
    for (int i = 0; i < 300; ++i) {
        const double g = route->toGeom(start + 500.0 * i);
        const auto v = std::size_t(std::lower_bound(cum.begin(), cum.end(), g) - cum.begin());
        const Point p = streams::offset(route->polyline[v], (i % 7) * 10.0, (i % 2 ? 1 : -1) * (20.0 + i % 300));
        Json e{{"id", std::to_string(i)}, {"name", "stop"}, {"lat", p.lat}, {"lng", p.lng},
               {"kind", i % 3 ? "truck_parking" : "fuel_station"}, {"fuel", i % 2 == 0}};
        if (i % 5 == 0)
            e["access"] = Json{{"lat", p.lat}, {"lng", p.lng}};
        entries.push_back(std::move(e));
    }
    std::size_t placed = 0;
    for (auto _ : state) {
        RoadStopsAhead ahead([](Json) -> QCoro::Task<Json> { co_return Json::array(); }, route);
        ahead.place(entries, start, end);
        placed = ahead.stops().size();
        benchmark::DoNotOptimize(placed);
    }
    state.counters["vertices"] = double(route->polyline.size());
    state.counters["stops"] = double(placed);
}
BENCHMARK(BM_StopsPlaceChunk)->Unit(benchmark::kMillisecond);

} // namespace
