/*
 * Walks a fixed table of registration functions and hands each one its own registrar from the
 * engine.
 */
#include "native_plugins.h"

#include "host/rules/host_rules.h"

namespace {

using RegisterFn = void (*)(CorvaneEngineRegistrar *);

// Beside the registrar names of host_rules.h, in the same order.
constexpr RegisterFn kRegisterFunctions[] = {
    CorvaneFileSelectorRegister, CorvaneSecureStorageRegister, CorvaneTimeZoneRegister,
    CorvaneGeolocationRegister,  CorvaneBluetoothLeRegister,   CorvaneUrlOpenerRegister,
};
// The two tables are paired by index alone, so this catches a missing entry but not a swapped
// pair.
static_assert(std::size(kRegisterFunctions) == corvane::host::kPluginRegistrars.size());

}  // namespace

void RegisterNativePlugins(CorvaneEngine *engine)
{
    for (std::size_t i = 0; i < std::size(kRegisterFunctions); ++i) {
        const std::string name(corvane::host::kPluginRegistrars[i]);
        kRegisterFunctions[i](CorvaneEngineGetRegistrar(engine, name.c_str()));
    }
}
