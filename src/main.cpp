#include "main.h"

#include "api/session.h"
#include "core/clock.h"
#include "platform/preferences.h"
#include "i18n/lang.h"
#include "platform/qt_ble_central.h"
#include "platform/qt_geo_source.h"
#include "platform/qt_tts.h"
#include "platform/secure_store.h"
#include "platform/url_opener.h"
#include "startup/profile_lock.h"
#include "startup/startup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>

#include "app_qml_plugins.h"

#ifndef CORVANE_BUILD_NUMBER
#define CORVANE_BUILD_NUMBER ""
#endif

extern "C" int corvane_main(int argc, char **argv)
{
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // The real platform ports; they live until the process ends.
    static corvane::SystemClock clock;
    static corvane::KeychainStore keychain;
    static corvane::DesktopUrlOpener urlOpener;
    auto *geo = new corvane::QtGeoSource(QString(), {}, &app);
    // The speech engine opens on a thread of its own at the first call that needs it, not here.
    auto *tts = new corvane::QtTts([] { return corvane::Lang::instance().locale(); }, clock, nullptr,
                                   corvane::qtSpeechEngines(corvane::QtTts::defaultEngines()), &app);
    corvane::StartupPorts ports;
    ports.clock = &clock;
    ports.prefs = &corvane::Preferences::instance();
    ports.secure = &keychain;
    ports.urlOpener = &urlOpener;
    ports.geo = geo;
    ports.ble = new corvane::QtBleCentral(clock, &app);
    ports.tts = tts;
    ports.buildNumber = QStringLiteral(CORVANE_BUILD_NUMBER);

    auto started = QCoro::waitFor(corvane::startCorvane(ports));
    if (const QString refusal = started->refusal(); !refusal.isEmpty()) {
        // Another instance on this profile is no failure; a profile that cannot be written is.
        std::fprintf(stderr, "%s\n", qPrintable(refusal));
        return started->alreadyRunning() ? 0 : 1;
    }
    if (!started->engine())
        return 1;
    // Development aid: CORVANE_GRAB=<file.png> saves the first window once the session has decided
    // the page (the progress page is left) and quits.
    if (const QString grab = qEnvironmentVariable("CORVANE_GRAB"); !grab.isEmpty()) {
        auto *window = qobject_cast<QQuickWindow *>(started->engine()->rootObjects().first());
        corvane::Session *session = started->session();
        auto shoot = [&app, window, grab, session, done = false]() mutable {
            if (done || session->state() == corvane::SessionState::starting)
                return;
            done = true;
            QTimer::singleShot(1000, &app, [window, grab] {
                const bool saved = window && window->grabWindow().save(grab);
                QCoreApplication::exit(saved ? 0 : 1);
            });
        };
        QObject::connect(session, &corvane::Session::changed, &app, shoot);
        shoot();
        QTimer::singleShot(30'000, &app, [] { QCoreApplication::exit(1); }); // never left the progress page
    }
    const int code = app.exec();
    return code;
}
