// The component gallery: shows every kit component and can grab itself to PNG, light and dark.

#include "parking_shots.h"
#include "ui/local_only_access.h"
#include "ui/theme.h"
#include "ui/notifier.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>
#include <vector>

// In a static build nothing else refers to the plugin classes, so the linker could drop them and
// the QML imports would fail.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_ParkingPlugin)

namespace {

// One picture: how to set the scene up, then the file it goes to.
struct Shot {
    QString file;
    // Runs on the GUI thread 700 ms before the grab and gets the page's window as `root`.
    std::function<void(QObject *root)> prepare;
};

// Takes picture `i` and then calls itself for the next, so that the event loop can render in
// between. The list is moved from call to call, and the lambda is mutable because moving out of a
// const capture would copy it. `ok` must point to something that lives until the event loop ends.
void runShots(QQuickWindow *window, std::vector<Shot> shots, std::size_t i, QString dir, bool *ok)
{
    if (i == shots.size()) {
        QCoreApplication::exit(*ok ? 0 : 1);
        return;
    }
    shots[i].prepare(window);
    // Let animations settle and the scene render before grabbing.
    QTimer::singleShot(700, window, [=, shots = std::move(shots)]() mutable {
        const QString path = QDir(dir).filePath(shots[i].file);
        // A failed save is remembered in `ok` and the remaining pictures are still taken; the exit
        // code is then 1.
        if (!window->grabWindow().save(path)) {
            qWarning("could not save %s", qPrintable(path));
            *ok = false;
        }
        runShots(window, std::move(shots), i + 1, dir, ok);
    });
}

// Calls a QML function of the page by name. The result is dropped, so a misspelt name shows up
// only as a Qt warning.
void call(QObject *root, const char *method)
{
    QMetaObject::invokeMethod(root, method);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The style has to be chosen before any QML that uses Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    corvane::ui::Theme::loadFonts();

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("Write the pictures to <dir> and quit."),
                            QStringLiteral("dir"));
    parser.addOption(grab);
    QCommandLineOption parkingPage(QStringLiteral("parking"), QStringLiteral("Show the parking parts and sheets."));
    parser.addOption(parkingPage);
    parser.process(app);

    QQmlApplicationEngine engine;
    corvane::ui::keepLocal(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const bool parking = parser.isSet(parkingPage);
    engine.load(QUrl(parking ? QStringLiteral("qrc:/qt/qml/CorvaneGallery/ParkingGallery.qml")
                             : QStringLiteral("qrc:/qt/qml/CorvaneGallery/Gallery.qml")));
    // load() returns nothing; a page that failed to load leaves no root object.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!parser.isSet(grab))
        return app.exec();

    const QString dir = parser.value(grab);
    if (parking) {
        // runParkingShots() only queues timers and returns, so this variable is written while
        // exec() runs and has to be in scope until then.
        bool parkingOk = true;
        runParkingShots(window, dir, &parkingOk);
        return app.exec();
    }
    // Saving a picture does not create missing directories.
    QDir().mkpath(dir);
    auto &theme = corvane::ui::Theme::instance();
    // Makes a prepare step that first closes what the previous picture left open, then sets the
    // colours. The flags are captured by value because the step runs long after this call.
    auto scheme = [&theme](bool dark, bool oled) {
        return [&theme, dark, oled](QObject *root) {
            call(root, "closeAll");
            theme.setDark(dark);
            theme.setOled(oled);
        };
    };
    // Runs `first`, then the page's method. The order matters, since the scheme step begins with
    // closeAll: with(scheme(true, false), "openQuestion") closes everything, turns dark on and
    // OLED off, and opens the question last.
    auto with = [](std::function<void(QObject *)> first, const char *method) {
        return [first, method](QObject *root) {
            first(root);
            call(root, method);
        };
    };
    std::vector<Shot> shots = {
        {QStringLiteral("gallery-light.png"), with(scheme(false, false), "showSnack")},
        {QStringLiteral("gallery-dark.png"), with(scheme(true, false), "showSnack")},
        {QStringLiteral("gallery-dark-oled.png"), with(scheme(true, true), "showSnack")},
        {QStringLiteral("gallery-light-overlays.png"), with(scheme(false, false), "openOverlays")},
        {QStringLiteral("gallery-dark-overlays.png"), with(scheme(true, false), "openOverlays")},
        {QStringLiteral("gallery-light-question.png"), with(scheme(false, false), "openQuestion")},
        {QStringLiteral("gallery-dark-question.png"), with(scheme(true, false), "openQuestion")},
        {QStringLiteral("gallery-dark-confirm.png"), with(scheme(true, false), "openConfirm")},
        {QStringLiteral("gallery-dark-popup.png"),
         [scheme](QObject *root) {
             // This popup comes from the Notifier, not from a method of the page, so the scheme
             // step is called directly. The body has ten lines, two more than its own text says
             // are shown.
             scheme(true, false)(root);
             corvane::Notifier::instance().popup(
                 QStringLiteral("Нова задача 2041"),
                 QStringLiteral("Доставка на палети\nСклад София → Граница Кулата → Солун, пристанище\n"
                                "ред 3\nред 4\nред 5\nред 6\nред 7\nред 8 е последният показан\nред 9\nред 10"),
                 QStringLiteral("assignment"), QStringLiteral("Към задачите"), {});
         }},
    };
    bool ok = true;
    // Capturing by reference works because main's locals outlive exec(), and the list is moved out
    // only once, as the timer fires once.
    QTimer::singleShot(300, window, [&] { runShots(window, std::move(shots), 0, dir, &ok); });
    return app.exec();
}
