#include "main.h"

#include "core/log.h"
#include "i18n/lang.h"
#include "ui/screen_care.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_ParkingPlugin)

extern "C" int corvane_main(int argc, char **argv)
{
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The language is known before anything is shown.
    QCoro::waitFor(corvane::Lang::instance().load());
    corvane::ui::Theme::loadFonts();

    // Screen care: read its switches, then start the tick; the theme follows its OLED switch.
    auto &screenCare = corvane::ScreenCare::instance();
    QCoro::waitFor(screenCare.load());
    screenCare.start();
    corvane::ui::Theme::instance().followScreenCare(screenCare);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    // Development aid: CORVANE_GRAB=<file.png> saves the first window after start-up and quits.
    if (const QString grab = qEnvironmentVariable("CORVANE_GRAB"); !grab.isEmpty()) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QTimer::singleShot(1500, &app, [window, grab] {
            const bool saved = window && window->grabWindow().save(grab);
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
