// One fake native plug-in: its registration writes its name and its registrar's to the trace.
// Built once per plug-in with FAKE_PLUGIN_NAME and FAKE_PLUGIN_FUNCTION set.

#include "fake_engine.h"
#include "native_plugins.h"

#include <string>

extern "C" void FAKE_PLUGIN_FUNCTION(CorvaneEngineRegistrar *registrar)
{
    const std::string line = std::string("{\"event\":\"plugin\",\"name\":\"") + FAKE_PLUGIN_NAME +
                             "\",\"registrar\":\"" + FakeEngineRegistrarName(registrar) + "\"}";
    FakeEngineTrace(line.c_str());
}
