#include "startup/startup.h"
#include "core/iso_time.h"
#include "core/json.h"

#include "api/client.h"
#include "api/device_info.h"
#include "api/session.h"
#include "i18n/lang.h"
#include "i18n/qt_catalogues.h"
#include "location/position_service.h"
#include "nav/tile_usage.h"
#include "offline/map_background.h"
#include "offline/offline_maps.h"
#include "net/transport.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "platform/sleep_watch.h"
#include "platform/tts.h"
#include "platform/url_opener.h"
#include "startup/foreground_watch.h"
#include "startup/profile_lock.h"
#include "parking/long_stop_prompter.h"
#include "tacho/card_infringements.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_history.h"
#include "tacho/tacho_service.h"
#include "ui/local_only_access.h"
#include "ui/navigation_hooks.h"
#include "ui/home_shell.h"
#include "ui/notifier.h"
#include "ui/parking/where_were_you_model.h"
#include "ui/root_view.h"
#include "ui/screen_care.h"
#include "ui/tasks/qml_image_picker.h"
#include "ui/theme.h"
#include "ui/vehicles/vehicle_specs_screen.h"
#include "ui/update_dialog_host.h"
#include "ui/window_lifecycle.h"
#include "update/app_updater.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace corvane {

namespace {

// The offline maps follow the server of a signed-in session: the manifest is the company's, and
// nothing is asked of a server before the driver has signed in to it.
void followServer(offline::OfflineMaps *maps, const ApiClient *api, const Session *session)
{
    if (maps->loaded() && session->state() == SessionState::ready)
        maps->useServer(api->server());
}

// Loads the installed maps and their queue without holding up start-up.
QCoro::Task<void> loadOfflineMaps(QPointer<offline::OfflineMaps> maps, QPointer<ApiClient> api,
                                  QPointer<Session> session)
{
    co_await maps->load(); // logs its own failures and never throws
    if (!maps || !api || !session)
        co_return;
    followServer(maps.data(), api.data(), session.data());
    maps->startNightly();
    maps->onSettingsChanged = [maps] {
        if (maps)
            offline::scheduleMapUpdates(maps->nightlyOn()); // not awaited
    };
    co_await offline::scheduleMapUpdates(maps->nightlyOn());
}

// Starts the tachograph service without holding up start-up; it reports through its own state.
QCoro::Task<void> startTacho(QPointer<tacho::TachoService> service)
{
    try {
        co_await service->start();
    } catch (const std::exception &e) {
        qWarning().noquote() << "tachograph service:" << json::quoted(QString::fromUtf8(e.what()));
    }
}

} // namespace

App::App() = default;

App::~App()
{
    if (!m_profileLock)
        return; // set nothing up: the process-wide services are another start-up's, if any
    // Children first: the shells and the watch and the updater use the session, the window the services.
    ui::HomeShellController::endAll();
    m_sleepWatch.reset();
    m_watch.reset();
    m_updater.reset();
    m_engine.reset();
    ui::HomeShellController::setAppServices({});
    m_position.reset();
    m_tachoHistory.reset();
    m_tacho.reset();
    tacho::TachoFiles::setInstance(nullptr);
    m_tachoFiles.reset();
    offline::OfflineMaps::setInstance(nullptr);
    m_maps.reset();
    nav::TileUsage::setInstance(nullptr);
    m_tileUsage.reset();
    RootView::setAppSession(nullptr);
    ui::NavigationScreen::tachoService = nullptr;
    ui::NavigationScreen::vehicleDataHook.clear(m_vehicleDataToken);
    m_session.reset();
    ApiClient::setInstance(nullptr);
    m_api.reset();
    SecureStore::setInstance(nullptr);
    UrlOpener::setInstance(nullptr);
    Tts::setInstance(nullptr);
}

void App::step(const QString &name) const
{
    if (m_ports.trace)
        m_ports.trace(name);
}

QCoro::Task<std::unique_ptr<App>> startCorvane(StartupPorts ports)
{
    auto app = std::make_unique<App>();
    app->m_ports = ports;

    // One process per profile: a second start ends here, before it reads or writes anything.
    if (!ports.appRoot.isEmpty())
        AppPaths::setRootForTests(ports.appRoot);
    ProfileLock::Refusal refusal;
    app->m_profileLock = ports.profileLock ? ports.profileLock : ProfileLock::take(AppPaths::supportDir(), &refusal);
    if (!app->m_profileLock) {
        app->m_refusal = refusal;
        // The caller tells the refusal's text before it ends.
        app->step(refusal.inUse ? QStringLiteral("already running") : QStringLiteral("profile not writable"));
        co_return app;
    }
    // What an earlier version left readable by every local user becomes the driver's alone.
    AppPaths::closeProfile();

    // The ports become the process-wide ones that the single-instance services look up.
    Clock::setInstance(ports.clock);
    Preferences::setInstance(ports.prefs);
    SecureStore::setInstance(ports.secure);
    UrlOpener::setInstance(ports.urlOpener);
    Tts::setInstance(ports.tts);

    // The language is known before anything is shown.
    co_await Lang::instance().load();
    // Qt's own dialogs speak it too, from now on and after every change.
    app->m_qtCatalogues = std::make_unique<QtCatalogues>(Lang::instance());
    app->step(QStringLiteral("lang"));

    // The version and device name go with every token call.
    co_await DeviceInfo::load();
    app->step(QStringLiteral("device"));

    app->m_api = std::make_unique<ApiClient>(*ports.clock, *ports.prefs, *ports.secure, DeviceInfo::current());
    ApiClient::setInstance(app->m_api.get());
    app->m_session = std::make_unique<Session>(*app->m_api, *ports.prefs);
    Session *session = app->m_session.get();
    app->step(QStringLiteral("session"));

    app->m_maps = std::make_unique<offline::OfflineMaps>(
        *ports.clock, *ports.prefs, QDir(AppPaths::supportDir()).filePath(QStringLiteral("maps")));
    offline::OfflineMaps::setInstance(app->m_maps.get());
    offline::OfflineMaps *maps = app->m_maps.get();
    loadOfflineMaps(maps, app->m_api.get(), session); // not awaited
    app->step(QStringLiteral("offline maps"));

    // Listeners before the session can notify: the locale goes to the server the first time the
    // session is ready in this run, and again on every change of language while it is ready.
    App *raw = app.get();
    QObject::connect(session, &Session::changed, raw, [raw, session] {
        if (session->state() != SessionState::ready || raw->m_localeSent)
            return;
        raw->m_localeSent = true;
        session->setLocale(Lang::instance().locale());
    });
    QObject::connect(&Lang::instance(), &Lang::changed, raw, [session] {
        if (session->state() == SessionState::ready)
            session->setLocale(Lang::instance().locale());
    });
    ApiClient *api = app->m_api.get();
    QObject::connect(session, &Session::changed, maps, [maps, api, session] { followServer(maps, api, session); });
    app->step(QStringLiteral("listeners"));

    QObject::connect(session, &Session::changed, raw, [raw, notified = false]() mutable {
        if (!notified) {
            notified = true;
            raw->step(QStringLiteral("session notified"));
        }
    });
    session->start(); // never fails; the root view follows its state
    app->step(QStringLiteral("session started"));

    // The map tiles fetched from the network are counted and reported every 300 s.
    app->m_tileUsage = std::make_unique<nav::TileUsage>();
    nav::TileUsage::setInstance(app->m_tileUsage.get());
    app->m_tileUsage->startWith(
        [session](std::int64_t tiles, std::int64_t traffic) { return session->reportMapUsage(tiles, traffic); });
    app->step(QStringLiteral("map usage"));

    auto &screenCare = ScreenCare::instance();
    co_await screenCare.load();
    app->step(QStringLiteral("screen care loaded"));
    screenCare.start();
    app->step(QStringLiteral("screen care started"));

    if (!ports.lifecycle) {
        app->m_windowLifecycle = std::make_unique<ui::WindowLifecycle>(AppState::resumed);
        app->m_lifecycle = app->m_windowLifecycle.get();
    } else {
        app->m_lifecycle = ports.lifecycle;
    }

    // The tachograph: its card files and the service that links to it, started without waiting.
    // Without a Bluetooth adapter the service shows the Bluetooth issue and waits. Its history
    // queues what the service sees until the home shell gives it an uploader.
    if (ports.ble) {
        app->m_tachoFiles = std::make_unique<tacho::TachoFiles>(*ports.clock);
        tacho::TachoFiles::setInstance(app->m_tachoFiles.get());
        app->m_tacho = std::make_unique<tacho::TachoService>(*ports.ble, *ports.clock, *ports.prefs,
                                                             *app->m_lifecycle, *app->m_tachoFiles);
        startTacho(app->m_tacho.get()); // not awaited
        app->step(QStringLiteral("tachograph service"));
        app->m_tachoHistory = std::make_unique<tacho::TachoHistory>(*app->m_tacho, *ports.clock);
        app->step(QStringLiteral("tachograph history"));
    }
    // The infringement report follows the card analysis that the card files hold.
    tacho::CardInfringements::watchCardFiles(tacho::TachoFiles::instance());

    app->m_position = std::make_unique<PositionService>(ports.geo, app->m_tacho.get(), app->m_lifecycle, ports.clock);
    app->m_position->start();
    app->step(QStringLiteral("position service"));

    // The immersive full-screen mode that phones are asked for has no counterpart on the desktop.

    // The root view: the theme follows screen care, the page follows the session.
    ui::Theme::loadFonts();
    ui::Theme::instance().followScreenCare(screenCare);
    RootView::setAppSession(session);
    ui::NavigationScreen::tachoService = app->m_tacho.get();
    // A navigation that needs the truck's data first opens the vehicle data page.
    app->m_vehicleDataToken = ui::NavigationScreen::vehicleDataHook.set(
        [](const VehicleRef &vehicle, const QString &reason, std::function<void()> then) {
            ui::vehicles::VehicleSpecsViewModel::open({vehicle, reason, std::move(then)});
        });
    // The home shell wires these while it is shown; it installs the position upload too.
    ui::HomeShellController::Services shell;
    shell.session = session;
    shell.positions = app->m_position.get();
    ui::HomeShellController::useTachoService(shell, app->m_tacho.get());
    shell.files = &tacho::TachoFiles::instance();
    shell.lifecycle = app->m_lifecycle;
    shell.clock = ports.clock;
    shell.askWhereWereYou = [](QQuickItem *context, Session &s, parking::LongStop stop) {
        return ui::parking::askWhereWereYou(context, s, std::move(stop));
    };
    ui::HomeShellController::setAppServices(shell);
    app->m_engine = std::make_unique<QQmlApplicationEngine>();
    ui::keepLocal(*app->m_engine);
    app->m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    app->m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Main.qml")));
    // The engine installed Qt's catalogue of the system's language as it set itself up for this first
    // load, and would keep it: taken off, so that Qt's words follow the app's language alone.
    QtCatalogues::takeOffCataloguesOf(*app->m_engine);
    if (app->m_engine->rootObjects().isEmpty()) {
        app->m_engine.reset();
        co_return app;
    }
    auto *window = qobject_cast<QQuickWindow *>(app->m_engine->rootObjects().constFirst());
    if (app->m_windowLifecycle)
        app->m_windowLifecycle->attach(window);
    // A page loads what it imports as it is first shown, but Qt's own file dialog of the task page
    // loads its modules only when a driver picks a document. Checked once the first frame is out, so
    // a machine without them says so at start.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [engine = app->m_engine.get()] {
            if (const QString problem = ui::tasks::fileDialogProblem(*engine); !problem.isEmpty())
                qWarning().noquote() << "documents cannot be picked:" << problem;
        },
        Qt::SingleShotConnection);

    app->m_updater = std::make_unique<AppUpdater>(
        *ports.clock, [api = app->m_api.get()] { return api->server(); }, ui::UpdateDialogHost::instance(),
        ports.buildNumber, ports.installerStore);
    app->m_updater->start();
    app->m_watch = std::make_unique<ForegroundWatch>(
        *app->m_lifecycle, *ports.clock,
        ForegroundWatch::Services{session, &screenCare, &Notifier::instance(),
                                  [raw] {
                                      if (raw->m_updater)
                                          raw->m_updater->check(); // never fails
                                  },
                                  [maps] { maps->resume(); },
                                  [usage = app->m_tileUsage.get()] { usage->flush(); }});
    app->step(QStringLiteral("root view"));

    // The machine's sleep is time away, and its network may have forgotten every open connection
    // meanwhile. At waking the kept connections go first, so that what follows asks on new ones;
    // then the lifecycle passes through paused from the last look before the sleep (the lock, the
    // release check and the maps follow as after any time away), and the realtime link is made
    // anew at once rather than when its ping goes unanswered. The HTTP transport is reached
    // through one call, which closes every connection it keeps for reuse.
    std::function<void()> dropKeptConnections = [api] { api->transport().dropConnections(); };
    app->m_sleepWatch = std::make_unique<SleepWatch>(*ports.clock);
    auto woke = [raw, session, dropKeptConnections](TimePoint lastLook) {
        qInfo().noquote() << "the machine slept, or its clock was set forward, after" << iso::writeUtc(lastLook);
        dropKeptConnections();
        raw->m_lifecycle->passSleep(lastLook);
        if (RealtimeConnection *realtime = session->realtime())
            realtime->reconnectNow();
    };
    QObject::connect(app->m_sleepWatch.get(), &SleepWatch::woke, raw, woke);
    // A network that changed while the machine was awake (a handover, a tunnel) shows when the
    // system gives one of the company server's connections up under a call: the realtime link, most
    // likely just as lost, is made anew at once too, rather than when its probes or its ping go
    // unanswered. (With the driver idle the link finds it first, and drops the kept connections
    // itself: Realtime::portsOf.)
    QObject::connect(&api->transport(), &net::HttpTransport::connectionsLost, raw, [api, session](const QString &origin) {
        if (origin != net::HttpTransport::originOf(QUrl(api->server())))
            return;
        if (RealtimeConnection *realtime = session->realtime())
            realtime->reconnectNow();
    });
    co_return app;
}

} // namespace corvane
