#pragma once

#include "fake_server.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace corvane::bench {

// Skips the benchmark, saying why, when it needs the run's own network namespace and the run has none.
bool needsNamespace(benchmark::State &state);

// Runs the event loop for `span`, so that everything of the process goes on meanwhile.
inline void pause(std::chrono::milliseconds span)
{
    fakes::FakeServer::waitUntil([] { return false; }, span);
}

} // namespace corvane::bench
