#include "core/iso_time.h"
#include "core/json.h"
#include "core/vector_state.h"

#include <QHash>
#include <QString>

#include <cmath>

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

// The maths of a projection after Qt hashed a long key: argument 0 leaves the vector state as the
// hash left it, 1 clears it first (see clearVectorUpperState).
static void BM_TrigAfterLongHash(benchmark::State &state)
{
    const QString key = QStringLiteral("a key of thirty-two bytes or more, hashed by Qt");
    double x = 0.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qHash(key, 1));
        if (state.range(0))
            clearVectorUpperState();
        for (int i = 0; i < 1000; ++i)
            x = std::log(std::tan(x) + 1 / std::cos(x)) * 0.5 + 0.3;
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_TrigAfterLongHash)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
