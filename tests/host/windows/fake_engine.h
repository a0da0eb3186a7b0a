#pragma once

// What the fake plug-ins use of the fake engine, beside the engine's own interface.

#include "engine_api.h"

#ifdef CORVANE_ENGINE_BUILDING
#define FAKE_ENGINE_API __declspec(dllexport)
#else
#define FAKE_ENGINE_API __declspec(dllimport)
#endif

extern "C" {
// Appends one JSON object (a line) to the trace.
FAKE_ENGINE_API void FakeEngineTrace(const char *json);
FAKE_ENGINE_API const char *FakeEngineRegistrarName(CorvaneEngineRegistrar *registrar);
}
