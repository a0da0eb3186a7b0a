/*
 * Ties the engine's lifetime to the native window. AfterCreate builds the engine and its view from
 * the stored project and puts the view into the window; from then on HandleMessage offers messages
 * to the engine before the base class. The controller is released through DestroyController,
 * whichever of its callers comes first.
 */
#include "host_window.h"

#include "native_plugins.h"

namespace {

std::wstring widen(const std::string &ascii)
{
    // Widens char by char, which is right for ASCII only; UTF-8 beyond that would come out
    // garbled.
    return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

EngineProject::EngineProject(std::string_view dataFolder)
{
    const auto files = corvane::host::projectFiles(dataFolder);
    assetsPath = widen(files.assets);
    icuDataPath = widen(files.icuData);
    appLibraryPath = widen(files.appLibrary);
}

// The project is copied, so the text pointers handed out in AfterCreate do not depend on the
// caller's object.
HostWindow::HostWindow(const EngineProject &project) : project_(project) {}

HostWindow::~HostWindow()
{
    // Needed here because the base destructor can no longer reach this class's BeforeDestroy
    // override.
    DestroyController();
}

void HostWindow::DestroyController()
{
    if (!controller_) return;
    CorvaneEngineViewController *controller = controller_;
    // Cleared before the destroy call, so a message arriving during it finds no controller in
    // HandleMessage, and a second call does nothing.
    controller_ = nullptr;
    CorvaneEngineViewControllerDestroy(controller);
}

bool HostWindow::AfterCreate()
{
    if (!Win32Window::AfterCreate()) return false;
    const RECT area = ClientArea();

    // These pointers borrow from project_.entryArguments, which must not change until the create
    // call returns; the engine copies the project.
    std::vector<const char *> argv;
    for (const auto &arg : project_.entryArguments) argv.push_back(arg.c_str());
    const CorvaneEngineProject project{project_.assetsPath.c_str(),
                                       project_.icuDataPath.c_str(),
                                       project_.appLibraryPath.c_str(),
                                       project_.entryPoint.c_str(),
                                       static_cast<int>(argv.size()),
                                       argv.data()};
    DestroyController();
    controller_ = CorvaneEngineViewControllerCreate(area.right - area.left, area.bottom - area.top, &project);
    if (!controller_) return false;
    CorvaneEngine *engine = CorvaneEngineViewControllerGetEngine(controller_);
    CorvaneEngineView *view = CorvaneEngineViewControllerGetView(controller_);
    // The controller is kept in controller_ on this failure, and BeforeDestroy or the destructor
    // releases it.
    if (!engine || !view) return false;

    RegisterNativePlugins(engine);
    SetContent(CorvaneEngineViewGetWindow(view));
    // Shown only once the engine has drawn, so the driver never sees an empty window; the forced redraw makes sure
    // a frame is still to come even if the first one was finished before the callback was set.
    CorvaneEngineSetNextFrameCallback(engine, [](void *self) { static_cast<HostWindow *>(self)->ShowNormal(); }, this);
    CorvaneEngineViewControllerForceRedraw(controller_);
    return true;
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (controller_) {
        LRESULT result = 0;
        if (CorvaneEngineViewControllerHandleTopLevelMessage(controller_, window, message, wparam, lparam, &result)) {
            return result;
        }
    }
    // Tested afresh, since the controller may have been released while the engine had the message.
    // The base class still gets the message after the reload.
    if (controller_ && corvane::host::reloadsFonts(message)) {
        CorvaneEngineReloadSystemFonts(CorvaneEngineViewControllerGetEngine(controller_));
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HostWindow::BeforeDestroy()
{
    DestroyController();
}
