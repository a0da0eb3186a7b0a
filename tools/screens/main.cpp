// corvane-screens: pictures of the app's pages, by language, scheme and size.
//   corvane-screens --out <dir> [--pages login,pin,...] [--langs bg,en] [--schemes light,dark,oled]
//                   [--sizes wide,narrow,short] [--pause ms] [--list]
// Starts the app the way the demo does, against the demo company on a loopback server of its own,
// in a temporary profile, and writes <dir>/<page>-<language>-<scheme>-<size>.png for every
// combination. After each picture it checks the page's visible texts (none overlaps another, none
// is cut short unless it elides, no Cyrillic in an English page but the server's data, button and
// chip labels at 4.5:1 contrast or more, no control under an opaque item drawn over it, no label
// cut short in the wide size that the narrow size shows whole; --no-checks leaves that out).
// The pages follow the order of --pages. Prints one line per picture
// and one per finding ("failed <file>: <item>: <reason>"); exits with 1 when a page could not be
// reached, a picture not written or a check found something. Run it offscreen
// (QT_QPA_PLATFORM=offscreen) or under Xvfb.
#include "page_checks.h"
#include "stage.h"

#include "api/client.h"
#include "api/session.h"
#include "core/clock.h"
#include "core/json.h"
#include "demo_company.h"
#include "fake_geo_source.h"
#include "fake_secure_store.h"
#include "fake_server.h"
#include "fake_url_opener.h"
#include "i18n/lang.h"
#include "platform/preferences.h"
#include "startup/startup.h"
#include "ui/screen_care.h"
#include "ui/theme.h"
#include "window_driver.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "app_qml_plugins.h"

using namespace corvane;

namespace {

struct Scheme {
    const char *name;
    bool dark;
    bool oled;
};
constexpr Scheme kSchemes[] = {{"light", false, false}, {"dark", true, false}, {"oled", true, true}};

struct Size {
    const char *name;
    QSize size;
};
const Size kSizes[] = {{"wide", QSize(1280, 800)}, {"narrow", QSize(400, 800)}, {"short", QSize(800, 480)}};

const char *const kLangs[] = {"bg", "en"};

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The names asked for on the command line, all known ones when none; false on an unknown name.
bool pick(const QString &asked, const QStringList &known, QStringList *chosen)
{
    *chosen = asked.isEmpty() ? known : asked.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &name : *chosen) {
        if (!known.contains(name)) {
            std::fprintf(stderr, "corvane-screens: unknown name \"%s\"; known: %s\n", qPrintable(name),
                         qPrintable(known.join(QLatin1Char(','))));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // A profile of its own, before Qt starts, so that Qt's caches land there too.
    QTemporaryDir profile;
    if (!profile.isValid())
        return 1;
    for (const char *variable :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = profile.filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    }

    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvane Screens"));
    QGuiApplication qtApp(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) // the app's own chatter hides the tool's lines
        QLoggingCategory::setFilterRules(QStringLiteral("corvane.*.info=false\ncorvane.*.debug=false"));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    static SystemClock clock;
    static fakes::FakeGeoSource geo(clock);
    screens::PageTable pages;
    screens::addSignInPages(pages);
    screens::addBanPages(pages);
    screens::addOfflinePages(pages);
    screens::addDashboardPages(pages);
    screens::addVehiclePages(pages);
    screens::addNavigationPages(pages, geo);
    screens::addPointPages(pages);
    screens::addCardActivityPages(pages);
    screens::addCardReportPages(pages);
    screens::addHomeShellPages(pages);
    screens::addTaskPages(pages);
    screens::addTachoPages(pages);
    screens::addTachoSectionPages(pages);
    screens::addCardHubPages(pages);
    screens::addTravelPages(pages);
    screens::addSettingsPages(pages);
    screens::addParkingPages(pages);
    screens::addAppPages(pages);
    QStringList pageNames;
    for (const auto &page : pages)
        pageNames << page.name;

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Write the pictures to <dir>."),
                                 QStringLiteral("dir"));
    QCommandLineOption pagesOption(QStringLiteral("pages"), QStringLiteral("Only these pages (comma separated)."),
                                   QStringLiteral("names"));
    QCommandLineOption langsOption(QStringLiteral("langs"), QStringLiteral("Languages: bg,en."), QStringLiteral("codes"));
    QCommandLineOption schemesOption(QStringLiteral("schemes"), QStringLiteral("Schemes: light,dark,oled."),
                                     QStringLiteral("names"));
    QCommandLineOption sizesOption(QStringLiteral("sizes"), QStringLiteral("Sizes: wide (1280x800), narrow (400x800), short (800x480)."),
                                   QStringLiteral("names"));
    QCommandLineOption pauseOption(QStringLiteral("pause"),
                                   QStringLiteral("Milliseconds for animations before each picture (400)."),
                                   QStringLiteral("ms"), QStringLiteral("400"));
    QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the pages and quit."));
    QCommandLineOption noChecksOption(QStringLiteral("no-checks"),
                                      QStringLiteral("Write the pictures without checking the pages' texts."));
    parser.addOptions({outOption, pagesOption, langsOption, schemesOption, sizesOption, pauseOption, listOption,
                       noChecksOption});
    parser.process(qtApp);

    if (parser.isSet(listOption)) {
        for (const QString &name : pageNames)
            say(name);
        return 0;
    }
    const QString out = parser.value(outOption);
    if (out.isEmpty()) {
        std::fprintf(stderr, "corvane-screens: --out <dir> is required\n");
        return 2;
    }
    QStringList schemeNames, sizeNames, langNames, chosenPages;
    for (const auto &scheme : kSchemes)
        schemeNames << QLatin1String(scheme.name);
    for (const auto &size : kSizes)
        sizeNames << QLatin1String(size.name);
    for (const char *lang : kLangs)
        langNames << QLatin1String(lang);
    if (!pick(parser.value(pagesOption), pageNames, &chosenPages) ||
        !pick(parser.value(langsOption), langNames, &langNames) ||
        !pick(parser.value(schemesOption), schemeNames, &schemeNames) ||
        !pick(parser.value(sizesOption), sizeNames, &sizeNames))
        return 2;
    const bool checks = !parser.isSet(noChecksOption);
    const auto pause = std::chrono::milliseconds(qBound(0, parser.value(pauseOption).toInt(), 10'000));
    QDir().mkpath(out);

    // The demo company on a loopback server of its own, and the app's start-up with the demo's ports.
    fakes::FakeServer server(clock);
    if (!server.isListening())
        return 1;
    demo::DemoCompany company(server);
    // Words of every server answer and realtime event: Cyrillic in an English page is fine there.
    QSet<QString> serverWords;
    QObject::connect(&server, &fakes::FakeServer::answered, [&](const fakes::RecordedRequest &, const QByteArray &body) {
        serverWords.unite(screens::wordsOf(QString::fromUtf8(body)));
    });
    Preferences prefs(profile.filePath(QStringLiteral("preferences.ini")));
    prefs.setString(ApiClient::kServerKey, server.url());
    fakes::FakeSecureStore secure;
    fakes::FakeUrlOpener urlOpener;
    StartupPorts ports;
    ports.clock = &clock;
    ports.prefs = &prefs;
    ports.secure = &secure;
    ports.urlOpener = &urlOpener;
    ports.geo = &geo;
    ports.appRoot = profile.filePath(QStringLiteral("app"));
    ports.buildNumber = QStringLiteral("601100");
    auto app = QCoro::waitFor(startCorvane(ports));
    if (!app->engine() || app->engine()->rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(app->engine()->rootObjects().constFirst());
    screens::Stage stage(*app, server, company);
    stage.setWindow(window);
    // Pictures begin once the session has decided and the window has made its pages' part.
    if (!stage.waitFor([&] { return app->session()->state() != SessionState::starting; }) || !stage.waitForAppPart())
        return 1;

    const auto wordsFromServer = [&] {
        QSet<QString> words = serverWords;
        for (const auto &frame : company.realtime().frames())
            words.unite(screens::wordsOf(json::toQString(frame.json)));
        for (const QString &text : stage.serverData())
            words.unite(screens::wordsOf(text));
        return words;
    };

    // Every picture, in the order written: by language, scheme, size, then page (in the order
    // asked for, else the table's).
    struct Picture {
        QString lang;
        const Scheme *scheme;
        const Size *size;
        const screens::Page *page;
    };
    std::vector<Picture> pictures;
    for (const QString &lang : langNames)
        for (const auto &scheme : kSchemes)
            if (schemeNames.contains(QLatin1String(scheme.name)))
                for (const auto &size : kSizes)
                    if (sizeNames.contains(QLatin1String(size.name)))
                        for (const QString &name : chosenPages)
                            for (const auto &page : pages)
                                if (page.name == name)
                                    pictures.push_back({lang, &scheme, &size, &page});

    // Burn-in protection moves the app's picture a step every two minutes and darkens it after two
    // hours in front; a picture shows the window's content where the app first draws it. The
    // protection stays on, as the settings page shows it.
    const auto unmoved = [] {
        ScreenCare &care = ScreenCare::instance();
        care.foreground();
        if (care.shift().isNull() && !care.hot())
            return;
        care.setProtect(false);
        care.setProtect(true);
    };

    // One picture per turn of the application's own event loop, as the app runs: what a page
    // closed (an old shell after a sign-out, the app part after a language change) is deleted
    // between pictures, as it is in the app.
    auto &theme = ui::Theme::instance();
    int failures = 0;
    QHash<QString, QHash<QString, screens::PageTexts>> texts; // a page's wide and narrow texts, by size, until both are taken
    size_t next = 0;
    QString language;
    std::function<void()> takeNext = [&] {
        if (next == pictures.size()) {
            stage.reset();
            qtApp.exit(failures == 0 ? 0 : 1);
            return;
        }
        const Picture &picture = pictures[next++];
        if (picture.lang != language) {
            stage.reset(); // what the last page opened closes in its own language
            QCoro::waitFor(Lang::instance().set(picture.lang));
            language = picture.lang;
        }
        theme.setDark(picture.scheme->dark);
        theme.setOled(picture.scheme->oled);
        window->resize(picture.size->size);
        const QString file = QStringLiteral("%1-%2-%3-%4.png")
                                 .arg(picture.page->name, picture.lang, QLatin1String(picture.scheme->name),
                                      QLatin1String(picture.size->name));
        stage.reset();
        if (!picture.page->open(stage)) {
            say(QStringLiteral("failed %1: the page did not reach its state").arg(file));
            ++failures;
        } else {
            stage.pause(pause); // pop-ups and colour changes finish their animations
            unmoved();
            const QString path = QDir(out).filePath(file);
            if (!stage.save(path)) {
                say(QStringLiteral("failed %1: could not write it").arg(file));
                ++failures;
            } else {
                say(QStringLiteral("wrote %1").arg(path));
                if (checks) {
                    screens::CheckOptions options;
                    options.english = picture.lang == QLatin1String("en");
                    options.serverWords = wordsFromServer();
                    std::vector<screens::Finding> findings = screens::checkPage(window, options);
                    // A label the wide picture cuts short that the narrow one shows whole: told with
                    // the later of the two, naming the wide one.
                    const QString base = QStringLiteral("%1-%2-%3").arg(picture.page->name, picture.lang,
                                                                       QLatin1String(picture.scheme->name));
                    const QString size = QLatin1String(picture.size->name);
                    if (size == QLatin1String("wide") || size == QLatin1String("narrow")) {
                        texts[base].insert(size, screens::textsOf(window));
                        if (texts[base].size() == 2) {
                            const auto &both = texts[base];
                            for (const screens::Finding &f : screens::elidedWithRoom(both.value(QStringLiteral("wide")),
                                                                                     both.value(QStringLiteral("narrow"))))
                                findings.push_back({f.kind, f.item, f.reason + QStringLiteral(" (%1-wide.png)").arg(base)});
                            texts.remove(base);
                        }
                    }
                    for (const screens::Finding &f : findings) {
                        say(QStringLiteral("failed %1: %2: %3 (%4)").arg(file, f.item, f.reason, toString(f.kind)));
                        ++failures;
                    }
                }
            }
        }
        QTimer::singleShot(0, &qtApp, takeNext);
    };
    QTimer::singleShot(0, &qtApp, takeNext);
    const int code = qtApp.exec();
    // Pages closed by the last reset go now, while the application still stands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Then the app and its window, and the textures of what the window drew last.
    app.reset();
    fakes::releaseClosedItems();
    return code;
}
