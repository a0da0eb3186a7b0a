#pragma once

#include <benchmark/benchmark.h>

namespace corvane::bench {

// Skips the benchmark, saying why, when it needs the run's own network namespace and the run has none.
bool needsNamespace(benchmark::State &state);

} // namespace corvane::bench
