#pragma once

#include "engine_api.h"
#include "win32_window.h"

#include <string>
#include <vector>

// What the engine is started on: its data files and the application library under the data folder, and the
// application's entry arguments (UTF-8).
struct EngineProject {
    explicit EngineProject(std::string_view dataFolder);

    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appLibraryPath;
    std::string entryPoint;  // empty: the library's default entry routine
    std::vector<std::string> entryArguments;
};

// The top-level window holding the engine's view: creates the engine when the native window exists, registers the
// native plug-ins, shows the window on the engine's first frame, lets the engine see every message first and
// releases it before the window goes.
class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject &project);
    ~HostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool AfterCreate() override;
    void BeforeDestroy() override;

private:
    void DestroyController();

    EngineProject project_;
    CorvaneEngineViewController *controller_ = nullptr;
};
