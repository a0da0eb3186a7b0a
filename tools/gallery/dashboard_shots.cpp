/*
 * Shows four tachograph services on one fake clock: three linked to simulated tachographs in fixed
 * states, and one with nothing in range. Fake time is advanced by hand until the linked three have
 * data, and only then is the QML page loaded with the services as its initial properties. Without
 * a directory the page simply stays open. With one, a chain of single-shot timers sets theme and
 * language, loads the page anew, grabs it and starts the next picture. The services and what they
 * are built on are static, so they outlast the function while the caller's engine still points at
 * them.
 */
#include "dashboard_shots.h"

#include "core/fake_clock.h"
#include "demo_tacho.h"
#include "fake_app_lifecycle.h"
#include "i18n/lang.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_service.h"
#include "ui/theme.h"

#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// One hero's tachograph: a demo tachograph in range (or none) and the service linked to it.
struct DemoHero {
    // Null for the waiting hero. It is declared before `service`, which is built on its central,
    // so it is destroyed after it.
    std::unique_ptr<demo::DemoTacho> tacho;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<fakes::FakeBleCentral> empty; // for the one that waits: nothing in range
    std::unique_ptr<tacho::TachoService> service;
};

// The times of one state, as the tachograph's raw minute values by slot.
struct State {
    // Also names the state's preferences file, such as driving.ini.
    QString name;
    QHash<int, int> remaining;
    QHash<int, int> accumulated;
    int workingState = 3;
};

// Drops whatever start() yields, so that all the starts fit in one vector of Task<void>.
QCoro::Task<void> startQuietly(tacho::TachoService *service) { co_await service->start(); }

} // namespace

int runDashboardPage(QQmlApplicationEngine &engine, const QString &grabDir)
{
    // Throwaway settings directory. It becomes the root before any Preferences is made, so a run
    // does not touch the user's own files.
    static QTemporaryDir profile;
    AppPaths::setRootForTests(profile.path());
    // A fixed offset of two hours, so 09:40 here is 07:40 UTC on any machine, with no daylight
    // saving.
    const QTimeZone sofia(2 * 3600);
    static FakeClock clock(fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(9, 40), sofia)), sofia);
    Clock::setInstance(&clock);
    static Preferences pagePrefs(QDir(profile.path()).filePath(QStringLiteral("page.ini")));
    Preferences::setInstance(&pagePrefs);
    static fakes::FakeAppLifecycle lifecycle;
    static tacho::TachoFiles files(clock);

    // Slots: remaining 0 to break, 2 break, 3 rest left, 6 driving today, 7 daily rest in, 8 its length,
    // 12-14 compensations; accumulated 0 driving since the break, 5 current rest, 10/14 work and its limit.
    const std::vector<State> states = {
        {QStringLiteral("driving"), {{0, 35}, {2, 45}, {6, 190}, {7, 330}, {8, 660}}, {{0, 235}, {5, 0}}, 3},
        {QStringLiteral("pause"), {{0, 270}, {2, 45}, {3, 15}, {6, 190}, {7, 330}, {8, 660}}, {{0, 0}, {5, 30}}, 0},
        {QStringLiteral("weekly"), {{0, 270}, {3, 0}, {6, 540}, {12, 120}, {13, 300}, {14, 0}},
         {{0, 0}, {5, 1500}}, 0},
    };
    // Filled in the order of `states`, then the waiting hero. The indexes 0 to 3 below depend on
    // it.
    static std::vector<DemoHero> heroes;
    for (const State &s : states) {
        DemoHero h;
        h.tacho = std::make_unique<demo::DemoTacho>(clock);
        auto &sim = h.tacho->tachograph();
        sim.workingState = s.workingState;
        // Only the listed slots are overwritten; "weekly", for one, leaves 2, 7 and 8 as the
        // simulated tachograph had them.
        for (auto it = s.remaining.begin(); it != s.remaining.end(); ++it)
            sim.remaining[it.key()] = it.value();
        for (auto it = s.accumulated.begin(); it != s.accumulated.end(); ++it)
            sim.accumulated[it.key()] = it.value();
        h.prefs = std::make_unique<Preferences>(QDir(profile.path()).filePath(s.name + QStringLiteral(".ini")));
        // The device is stored as already chosen before the service is built on these preferences.
        h.prefs->setString(QStringLiteral("tacho.deviceId"), sim.deviceId());
        h.prefs->setString(QStringLiteral("tacho.deviceName"), sim.device().name);
        h.service = std::make_unique<tacho::TachoService>(h.tacho->central(), clock, *h.prefs, lifecycle, files);
        heroes.push_back(std::move(h));
    }
    {
        // Must stay last: the wait below checks only the first states.size() heroes, and this one
        // has no tachograph to get times from.
        DemoHero h;
        h.empty = std::make_unique<fakes::FakeBleCentral>(clock);
        h.prefs = std::make_unique<Preferences>(QDir(profile.path()).filePath(QStringLiteral("waiting.ini")));
        h.prefs->setString(QStringLiteral("tacho.deviceId"), QStringLiteral("00:1A:7D:DA:71:99"));
        h.prefs->setString(QStringLiteral("tacho.deviceName"), QStringLiteral("DTCO 4.1 0099999"));
        h.service = std::make_unique<tacho::TachoService>(*h.empty, clock, *h.prefs, lifecycle, files);
        heroes.push_back(std::move(h));
    }
    static std::vector<QCoro::Task<void>> starts;
    for (DemoHero &h : heroes)
        starts.push_back(startQuietly(h.service.get()));
    // Run fake time until the three linked services have their first times.
    for (int i = 0; i < 60000; ++i) {
        bool all = true;
        // All three are needed: remaining times, accumulated times and a finished poll.
        for (std::size_t k = 0; k < states.size(); ++k)
            all = all && heroes[k].service->remaining() && heroes[k].service->accumulated() && heroes[k].service->lastPollAt();
        if (all)
            break;
        // 60000 steps of 10 ms cap the wait at ten fake minutes; after that the page loads with
        // whatever has arrived.
        clock.advance(10ms);
    }

    // Has to precede load(), which applies the properties while creating the root. The reloads for
    // the pictures get the same ones.
    engine.setInitialProperties({{QStringLiteral("drivingService"), QVariant::fromValue<QObject *>(heroes[0].service.get())},
                                 {QStringLiteral("pauseService"), QVariant::fromValue<QObject *>(heroes[1].service.get())},
                                 {QStringLiteral("weeklyService"), QVariant::fromValue<QObject *>(heroes[2].service.get())},
                                 {QStringLiteral("waitingService"), QVariant::fromValue<QObject *>(heroes[3].service.get())}});
    static const QUrl pageUrl(QStringLiteral("qrc:/qt/qml/CorvaneGallery/DashboardGallery.qml"));
    engine.load(pageUrl);
    if (engine.rootObjects().isEmpty())
        return 1;
    if (grabDir.isEmpty())
        return QGuiApplication::exec();

    QDir().mkpath(grabDir);
    struct Shot {
        QString lang;
        bool oled;
    };
    static const std::vector<Shot> shots = {{"bg", false}, {"bg", true}, {"en", false}, {"en", true}};
    // Static, so that the lambda can call itself by name from a later timer without capturing
    // itself.
    static std::function<void(std::size_t)> next;
    static bool ok = true;
    static QQmlApplicationEngine *pageEngine = &engine;
    next = [grabDir](std::size_t i) {
        if (i == shots.size()) {
            QCoreApplication::exit(ok ? 0 : 1);
            return;
        }
        ui::Theme::instance().setDark(true);
        ui::Theme::instance().setOled(shots[i].oled);
        // The language is a parameter, not a capture: a coroutine copies its parameters into its
        // frame, while captures would die with this temporary lambda.
        [](QString lang) -> QCoro::Task<void> { co_await Lang::instance().set(lang); }(shots[i].lang);
        // The app builds its pages afresh in a new language; so does this page.
        for (QObject *old : pageEngine->rootObjects())
            if (auto *w = qobject_cast<QQuickWindow *>(old))
                w->close();
        pageEngine->load(pageUrl);
        // Closed windows remain among the engine's root objects, so the page just loaded is the
        // last one.
        auto *window = qobject_cast<QQuickWindow *>(pageEngine->rootObjects().last());
        QTimer::singleShot(700, window, [window, grabDir, i] {
            // The first picture becomes dashboard-parts-bg-dark.png, the second
            // dashboard-parts-bg-oled.png.
            const QString path = QDir(grabDir).filePath(QStringLiteral("dashboard-parts-%1-%2.png")
                                                            .arg(shots[i].lang, shots[i].oled ? "oled" : "dark"));
            // A failed save does not stop the chain; it only turns the final exit code to 1.
            if (!window->grabWindow().save(path)) {
                qWarning("could not save %s", qPrintable(path));
                ok = false;
            }
            next(i + 1);
        });
    };
    // Fires once the event loop below runs, which exit() at the end of the chain needs in order to
    // have an effect.
    QTimer::singleShot(300, [] { next(0); });
    return QGuiApplication::exec();
}
