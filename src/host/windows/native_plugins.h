#pragma once

// The native plug-ins' registration functions, one library each, imported at load time: a missing library stops
// the program from starting.

#include "engine_api.h"

#ifdef CORVANE_PLUGIN_BUILDING
#define CORVANE_PLUGIN_API __declspec(dllexport)
#else
#define CORVANE_PLUGIN_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

CORVANE_PLUGIN_API void CorvaneFileSelectorRegister(CorvaneEngineRegistrar *registrar);
CORVANE_PLUGIN_API void CorvaneSecureStorageRegister(CorvaneEngineRegistrar *registrar);
CORVANE_PLUGIN_API void CorvaneTimeZoneRegister(CorvaneEngineRegistrar *registrar);
CORVANE_PLUGIN_API void CorvaneGeolocationRegister(CorvaneEngineRegistrar *registrar);
CORVANE_PLUGIN_API void CorvaneBluetoothLeRegister(CorvaneEngineRegistrar *registrar);
CORVANE_PLUGIN_API void CorvaneUrlOpenerRegister(CorvaneEngineRegistrar *registrar);

#ifdef __cplusplus
}
#endif

// Registers every native plug-in with the engine, in their fixed order.
void RegisterNativePlugins(CorvaneEngine *engine);
