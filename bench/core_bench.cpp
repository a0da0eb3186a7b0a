#include "core/iso_time.h"
#include "core/json.h"

#include <benchmark/benchmark.h>

using namespace corvane;

static void BM_IsoParse(benchmark::State &state)
{
    const QString text = QStringLiteral("2025-03-12T08:30:00.123456+02:00");
    for (auto _ : state)
        benchmark::DoNotOptimize(iso::parse(text));
}
BENCHMARK(BM_IsoParse);

static void BM_JsonParse(benchmark::State &state)
{
    const QByteArray doc = R"({"id":1,"title":"Доставка","stops":[{"id":2,"lat":42.7,"lng":23.3}]})";
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(doc));
}
BENCHMARK(BM_JsonParse);

BENCHMARK_MAIN();
