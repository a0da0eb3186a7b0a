#pragma once

#include "startup/profile_lock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QQmlApplicationEngine;

namespace corvane {

class ApiClient;
class AppLifecycle;
class AppUpdater;
class BleCentral;
class Clock;
class ForegroundWatch;
class GeoSource;
class PositionService;
class Preferences;
class QtCatalogues;
class SecureStore;
class SleepWatch;
class Tts;
class Session;
class UrlOpener;

namespace nav {
class TileUsage;
}
namespace offline {
class OfflineMaps;
}
namespace tacho {
class TachoFiles;
class TachoHistory;
class TachoService;
}
namespace ui {
class WindowLifecycle;
}

// The platform ports the app runs on. The program hands the real ones, the tests recording fakes,
// the demo launcher its own.
struct StartupPorts {
    Clock *clock = nullptr;       // required
    Preferences *prefs = nullptr; // required
    SecureStore *secure = nullptr; // required
    UrlOpener *urlOpener = nullptr; // required
    // The root of the app folders (support and config); empty keeps the platform folders.
    QString appRoot;
    // The Bluetooth LE central of the tachograph service; none: no tachograph service.
    BleCentral *ble = nullptr;
    // The computer's geolocation; none: positions come only from the tachograph.
    GeoSource *geo = nullptr;
    // The voice of the guidance; none: silent.
    Tts *tts = nullptr;
    // None: the main window feeds a lifecycle of its own.
    AppLifecycle *lifecycle = nullptr;
    // The installed build number and the installer store the release check reports.
    QString buildNumber;
    QString installerStore;
    // Called with the name of every step as it runs (tests follow the order with it).
    std::function<void(const QString &step)> trace;
    // The profile's lock when the caller took it already (before it wrote anything of its own);
    // none: start-up takes the lock of the support folder first thing.
    std::shared_ptr<ProfileLock> profileLock;
};

// Everything start-up made; it lives as long as the app runs. Event-loop thread only.
class App : public QObject {
    Q_OBJECT
public:
    App();
    ~App() override;

    ApiClient *api() const { return m_api.get(); }
    Session *session() const { return m_session.get(); }
    PositionService *positionService() const { return m_position.get(); }
    offline::OfflineMaps *offlineMaps() const { return m_maps.get(); }
    nav::TileUsage *tileUsage() const { return m_tileUsage.get(); }
    tacho::TachoService *tachoService() const { return m_tacho.get(); }
    tacho::TachoFiles *tachoFiles() const { return m_tachoFiles.get(); }
    tacho::TachoHistory *tachoHistory() const { return m_tachoHistory.get(); }
    AppUpdater *updater() const { return m_updater.get(); }
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    AppLifecycle *lifecycle() const { return m_lifecycle; }
    ForegroundWatch *foregroundWatch() const { return m_watch.get(); }
    bool localeSent() const { return m_localeSent; }
    // Another process holds the profile: start-up made nothing and wrote nothing; the program
    // tells alreadyRunningText() and ends with status 0.
    bool alreadyRunning() const { return !m_profileLock && m_refusal.inUse; }
    // Why start-up made nothing: empty once it took the profile; alreadyRunningText() when
    // another process holds it; else the profile folder and what keeps it from being written (a
    // full or read-only disk, no permission), after which the program ends with a failure status.
    QString refusal() const { return m_profileLock ? QString() : m_refusal.text; }

private:
    friend QCoro::Task<std::unique_ptr<App>> startCorvane(StartupPorts ports);
    void step(const QString &name) const;

    std::shared_ptr<ProfileLock> m_profileLock; // first: let go of after everything else
    ProfileLock::Refusal m_refusal;
    StartupPorts m_ports;
    std::unique_ptr<QtCatalogues> m_qtCatalogues;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<offline::OfflineMaps> m_maps;
    std::unique_ptr<nav::TileUsage> m_tileUsage;
    std::unique_ptr<tacho::TachoFiles> m_tachoFiles;
    std::unique_ptr<tacho::TachoService> m_tacho;
    std::unique_ptr<tacho::TachoHistory> m_tachoHistory;
    std::unique_ptr<PositionService> m_position;
    std::unique_ptr<ui::WindowLifecycle> m_windowLifecycle;
    AppLifecycle *m_lifecycle = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<ForegroundWatch> m_watch;
    std::unique_ptr<SleepWatch> m_sleepWatch;
    bool m_localeSent = false;
    std::uint64_t m_vehicleDataToken = 0;
};

// Starts the app in its fixed order: the profile's lock (when another process holds it or it
// cannot be written, nothing more: the App tells its refusal), the language (with Qt's own catalogues for it)
// and the device facts (both awaited), the
// session with its locale listeners, the offline maps (loading in the background), screen care (loaded, then started), the tachograph service and its history
// (when there is a Bluetooth central), the position service,
// and last the root view with its release check and lifecycle, and the watch on the machine's sleep.
// Completes once the root view runs;
// a root view that does not load leaves the App without an engine.
QCoro::Task<std::unique_ptr<App>> startCorvane(StartupPorts ports);

} // namespace corvane
