#pragma once

// The engine's C interface as the Windows host uses it: the engine and its view are created from a project at the
// window's client size and return at once (the host runs the message loop); the host relays the top-level window's
// messages, registers the native plug-ins through registrars and shows its window on the first frame.
// The engine library (corvane_engine.dll) is imported at load time: without it the program does not start.

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#ifdef CORVANE_ENGINE_BUILDING
#define CORVANE_ENGINE_API __declspec(dllexport)
#else
#define CORVANE_ENGINE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CorvaneEngine CorvaneEngine;
typedef struct CorvaneEngineView CorvaneEngineView;
typedef struct CorvaneEngineViewController CorvaneEngineViewController;
typedef struct CorvaneEngineRegistrar CorvaneEngineRegistrar;

// Where the application is. Paths are relative to the program's folder; texts are UTF-8.
typedef struct CorvaneEngineProject {
    const wchar_t *assets_path;
    const wchar_t *icu_data_path;
    const wchar_t *app_library_path;
    const char *entry_point;        // empty: the library's default entry routine
    int entry_argc;
    const char *const *entry_argv;  // the host's arguments without the program name
} CorvaneEngineProject;

typedef void (*CorvaneEngineFrameCallback)(void *user_data);

// Creates and starts the engine on `project` and its view at width x height pixels. The project is copied.
// Answers null, or a controller without engine or view, when either could not be created.
CORVANE_ENGINE_API CorvaneEngineViewController *CorvaneEngineViewControllerCreate(
    int width, int height, const CorvaneEngineProject *project);
// Destroys the view and ends the engine.
CORVANE_ENGINE_API void CorvaneEngineViewControllerDestroy(CorvaneEngineViewController *controller);
CORVANE_ENGINE_API CorvaneEngine *CorvaneEngineViewControllerGetEngine(CorvaneEngineViewController *controller);
CORVANE_ENGINE_API CorvaneEngineView *CorvaneEngineViewControllerGetView(CorvaneEngineViewController *controller);
CORVANE_ENGINE_API void CorvaneEngineViewControllerForceRedraw(CorvaneEngineViewController *controller);
// Offers a message of the top-level window to the engine first. True when the engine handled it; *result is then
// the window procedure's answer.
CORVANE_ENGINE_API bool CorvaneEngineViewControllerHandleTopLevelMessage(CorvaneEngineViewController *controller,
                                                                         HWND window, UINT message, WPARAM wparam,
                                                                         LPARAM lparam, LRESULT *result);
CORVANE_ENGINE_API HWND CorvaneEngineViewGetWindow(CorvaneEngineView *view);

CORVANE_ENGINE_API void CorvaneEngineReloadSystemFonts(CorvaneEngine *engine);
CORVANE_ENGINE_API CorvaneEngineRegistrar *CorvaneEngineGetRegistrar(CorvaneEngine *engine, const char *name);
// Runs `callback` once, on the message-loop thread, after the next frame is shown.
CORVANE_ENGINE_API void CorvaneEngineSetNextFrameCallback(CorvaneEngine *engine, CorvaneEngineFrameCallback callback,
                                                          void *user_data);

CORVANE_ENGINE_API UINT CorvaneEngineGetDpiForMonitor(HMONITOR monitor);
// Makes the engine's own output streams follow a console opened after it was loaded.
CORVANE_ENGINE_API void CorvaneEngineResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif
