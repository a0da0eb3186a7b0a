// corvane-demo: the app's start-up with the demo's ports, in a demo profile of its own.
//   corvane-demo --server <url> [--profile <dir>] [--login] [--tacho[=<state>|choose|bt-off]] [--drive[=<km>]] [--map|--chat]
// The profile folder (preferences, support folder, caches) is under the build folder unless given;
// the refresh token stays in memory; nothing of the user's own profile is read or written. Signs in
// with the demo account unless --login is given, and only against a loopback server. --tacho puts a
// simulated tachograph in range, already chosen, in one of the states driving (plain --tacho),
// pause, weekly-rest, no-card, two-cards or lost; --tacho=choose has nothing chosen and a second
// truck's tachograph in range, --tacho=bt-off Bluetooth off. --drive feeds
// positions along the demo route (--drive=<km> from that kilometre on) and opens a navigation on
// it once signed in; its guidance is
// spoken by the speech engine where one is installed and written to the console ("say: ...") as the
// engine is given each phrase.
// --map opens the free map once signed in, --chat the chat; --tell-tasks-shown writes "tasks shown" at the first
// frame with a task of the list (the start-up benchmark times it).
#include "api/client.h"
#include "api/server_address.h"
#include "api/session.h"
#include "core/clock.h"
#include "demo_drive.h"
#include "demo_tacho.h"
#include "fake_secure_store.h"
#include "i18n/lang.h"
#include "platform/preferences.h"
#include "platform/qt_tts.h"
#include "platform/url_opener.h"
#include "startup/profile_lock.h"
#include "startup/startup.h"
#include "ui/home_shell.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app_qml_plugins.h"

namespace {

constexpr auto kDemoEmail = "driver@example.test";
constexpr auto kDemoPin = "1234";

// The profile folder from the command line, before Qt starts: the XDG folders point into it so that
// Qt's own caches land there too.
QString profileArgument(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--profile") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return QStringLiteral(CORVANE_DEMO_PROFILE);
}

bool isLoopback(const QString &server)
{
    const QUrl url(server);
    return url.isValid() && corvane::server_address::isLoopbackHost(url.host());
}

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Whether a visible item under `item` is a task of the task list.
bool showsTask(const QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    if (item->objectName().startsWith(QLatin1String("task_")))
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), [](const QQuickItem *child) { return showsTask(child); });
}

// Signs in with the demo account; a refusal is told on the console and leaves the login page.
QCoro::Task<void> signIn(corvane::Session *session, QString server, bool *failed)
{
    std::optional<QString> error;
    try {
        co_await session->login(server, QLatin1String(kDemoEmail), QLatin1String(kDemoPin));
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (error) {
        say(QStringLiteral("sign-in failed: %1").arg(*error));
        *failed = true;
        emit session->changed();
    }
}

} // namespace

int main(int argc, char **argv)
{
    const QString profile = QDir(profileArgument(argc, argv)).absolutePath();
    QDir().mkpath(profile);
    for (const auto &[variable, folder] : {std::pair{"XDG_CONFIG_HOME", "xdg/config"}, std::pair{"XDG_CACHE_HOME", "xdg/cache"},
                                           std::pair{"XDG_DATA_HOME", "xdg/data"}, std::pair{"XDG_STATE_HOME", "xdg/state"}}) {
        const QString path = profile + QLatin1Char('/') + QLatin1String(folder);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }

    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvane Demo"));
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("The demo server's address."),
                                    QStringLiteral("url"));
    QCommandLineOption profileOption(QStringLiteral("profile"), QStringLiteral("The demo profile folder."),
                                     QStringLiteral("dir"));
    QCommandLineOption loginOption(QStringLiteral("login"), QStringLiteral("Stop at the login page."));
    QCommandLineOption tachoOption(QStringLiteral("tacho"),
                                   QStringLiteral("A simulated tachograph in range, chosen, in a state: ") +
                                       corvane::demo::DemoTacho::states().join(QStringLiteral(", ")) +
                                       QStringLiteral(" (plain --tacho drives); or choose (nothing chosen, a second "
                                                      "tachograph in range) or bt-off (Bluetooth off)."),
                                   QStringLiteral("state"));
    QCommandLineOption driveOption(QStringLiteral("drive"),
                                   QStringLiteral("Drive the demo route with a wrong turn, navigating to its end, from "
                                                  "its start or the kilometre given."),
                                   QStringLiteral("km"));
    QCommandLineOption mapOption(QStringLiteral("map"), QStringLiteral("Open the free map once signed in."));
    QCommandLineOption chatOption(QStringLiteral("chat"), QStringLiteral("Open the chat once signed in."));
    QCommandLineOption tasksShownOption(QStringLiteral("tell-tasks-shown"),
                                        QStringLiteral("Write \"tasks shown\" once a frame shows the task list's first task."));
    parser.addOptions(
        {serverOption, profileOption, loginOption, tachoOption, driveOption, mapOption, chatOption, tasksShownOption});
    // A plain --tacho drives; a plain --drive starts at the route's start.
    QStringList arguments = app.arguments();
    for (QString &a : arguments) {
        if (a == u"--tacho")
            a = QStringLiteral("--tacho=driving");
        if (a == u"--drive")
            a = QStringLiteral("--drive=0");
    }
    parser.process(arguments);

    const QString server = parser.value(serverOption).trimmed();
    if (server.isEmpty()) {
        std::fprintf(stderr, "corvane-demo: --server <url> is required (the demo server's first line)\n");
        return 2;
    }
    if (!isLoopback(server)) {
        std::fprintf(stderr, "corvane-demo: the demo signs in to loopback servers only\n");
        return 2;
    }

    // One process per profile, before anything of the profile is written.
    corvane::ProfileLock::Refusal refusal;
    std::shared_ptr<corvane::ProfileLock> profileLock = corvane::ProfileLock::take(profile, &refusal);
    if (!profileLock) {
        say(refusal.text);
        return refusal.inUse ? 0 : 1;
    }

    static corvane::SystemClock clock;
    static corvane::Preferences prefs(profile + QStringLiteral("/preferences.ini"));
    static corvane::fakes::FakeSecureStore memory; // the refresh token never reaches the keychain
    static corvane::DesktopUrlOpener urlOpener;
    // The login page offers the demo server.
    prefs.setString(corvane::ApiClient::kServerKey, server);
    prefs.sync();

    std::unique_ptr<corvane::demo::DemoTacho> tacho;
    if (parser.isSet(tachoOption) || qEnvironmentVariable("CORVANE_DEMO_TACHO") == u"1") {
        const QString state = parser.isSet(tachoOption) ? parser.value(tachoOption) : QStringLiteral("driving");
        const auto mode = corvane::demo::DemoTacho::modeNamed(state);
        if (!mode) {
            std::fprintf(stderr, "corvane-demo: unknown tachograph state \"%s\"\n", qPrintable(state));
            return 2;
        }
        tacho = std::make_unique<corvane::demo::DemoTacho>(clock, *mode);
        tacho->prepare(prefs, state);
    }

    // The drive's guidance is spoken by the speech engine, which the navigation opens as it starts,
    // and logged as the engine takes each phrase.
    std::unique_ptr<corvane::demo::DemoDrive> drive;
    if (parser.isSet(driveOption)) {
        bool ok = false;
        const double km = parser.value(driveOption).toDouble(&ok);
        if (!ok || km < 0) {
            std::fprintf(stderr, "corvane-demo: --drive takes a kilometre of the route\n");
            return 2;
        }
        // Past the end no position would come, and the navigation would wait for one for good.
        const double lengthKm = corvane::demo::DemoDrive::lengthM() / 1000;
        if (km > lengthKm) {
            // With a point whatever the system's locale, as the app writes its numbers.
            const QString length = QString::number(std::floor(lengthKm * 10) / 10, 'f', 1);
            std::fprintf(stderr, "corvane-demo: --drive=%s starts beyond the route's end: the route is %s km long\n",
                         qPrintable(parser.value(driveOption)), qPrintable(length));
            return 2;
        }
        auto *voice = new corvane::QtTts([] { return corvane::Lang::instance().locale(); }, clock, &prefs,
                                         corvane::qtSpeechEngines(corvane::QtTts::defaultEngines()), &app);
        drive = std::make_unique<corvane::demo::DemoDrive>(clock, *voice, km * 1000);
    }

    corvane::StartupPorts ports;
    ports.clock = &clock;
    ports.prefs = &prefs;
    ports.secure = &memory;
    ports.urlOpener = &urlOpener;
    ports.appRoot = profile + QStringLiteral("/app");
    ports.profileLock = profileLock;
    ports.ble = tacho ? &tacho->central() : nullptr;
    ports.geo = drive ? &drive->geo() : nullptr;
    ports.tts = drive ? &drive->tts() : nullptr;
    ports.buildNumber = QStringLiteral(CORVANE_BUILD_NUMBER);

    if (parser.isSet(mapOption))
        corvane::ui::HomeShellController::openNextOn(QStringLiteral("map"));
    else if (parser.isSet(chatOption))
        corvane::ui::HomeShellController::openNextOn(QStringLiteral("chat"));
    auto started = QCoro::waitFor(corvane::startCorvane(ports));
    if (!started->engine())
        return 1;
    corvane::Session *session = started->session();
    if (parser.isSet(tasksShownOption)) {
        auto *window = qobject_cast<QQuickWindow *>(started->engine()->rootObjects().first());
        auto *told = new QObject(&app); // ends the watch once told
        QObject::connect(window, &QQuickWindow::frameSwapped, told, [window, told] {
            if (showsTask(window->contentItem())) {
                say(QStringLiteral("tasks shown"));
                told->deleteLater();
            }
        });
    }
    const bool stopAtLogin = parser.isSet(loginOption);
    const QString grab = qEnvironmentVariable("CORVANE_GRAB");
    // CORVANE_GRAB_AFTER=<seconds>: grab that much later than the 1 s (the demo's pop-ups come later).
    const int grabAfterMs = 1000 + 1000 * qEnvironmentVariableIntValue("CORVANE_GRAB_AFTER");

    // Follows the session: signs in once at the login page, and grabs the window once the page has
    // left the progress page (the login page with --login, else the signed-in app).
    bool signInTried = false;
    static bool signInFailed = false;
    bool grabbing = false;
    std::optional<corvane::SessionState> last;
    auto follow = [&] {
        const auto state = session->state();
        if (last != state) {
            last = state;
            say(QStringLiteral("session %1").arg(corvane::toString(state)));
        }
        if (state == corvane::SessionState::needLogin && !stopAtLogin && !signInTried) {
            signInTried = true;
            say(QStringLiteral("signing in as %1").arg(QLatin1String(kDemoEmail)));
            signIn(session, server, &signInFailed); // runs on by itself
            return;
        }
        if (drive && state == corvane::SessionState::ready)
            drive->begin(*started->positionService(), *session);
        const bool settled = state == corvane::SessionState::ready ||
                             (state != corvane::SessionState::starting && (stopAtLogin || signInFailed));
        if (!grab.isEmpty() && settled && !grabbing) {
            grabbing = true;
            auto *window = qobject_cast<QQuickWindow *>(started->engine()->rootObjects().first());
            QTimer::singleShot(grabAfterMs, &app, [window, grab] {
                const bool saved = window && window->grabWindow().save(grab);
                say(saved ? QStringLiteral("saved %1").arg(grab) : QStringLiteral("could not save %1").arg(grab));
                QCoreApplication::exit(saved ? 0 : 1);
            });
        }
    };
    QObject::connect(session, &corvane::Session::changed, &app, follow);
    follow();
    if (!grab.isEmpty()) {
        QTimer::singleShot(30'000 + grabAfterMs, &app, [] {
            say(QStringLiteral("the app did not leave the progress page"));
            QCoreApplication::exit(1);
        });
    }
    return app.exec();
}
