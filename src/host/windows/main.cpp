#include "command_line.h"
#include "host_window.h"

#include <objbase.h>

// The Windows program: attaches a console for diagnostics, starts the engine on the app in one window and runs the
// message loop until the window is closed. Exits with 1, before any loop, when the window or the engine cannot
// be created.
int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    // Started from a console, diagnostics go there; under a debugger without one, to a new console.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project(corvane::host::kDataFolder);
    project.entryArguments = ReadCommandLineUtf8();

    HostWindow window(project);
    if (!window.Open(L"Corvane", {10, 10}, {1280, 720})) return EXIT_FAILURE;
    window.QuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return EXIT_SUCCESS;
}
