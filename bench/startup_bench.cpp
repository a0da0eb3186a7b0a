// Time from process start to the window's first frame, and the resident memory then; and the time
// to the first frame that shows the root page. Each run starts this program again as a child that
// starts the app on a fresh profile (no stored session, so the root page is the login page) and
// reports when its window shows that frame.
// And the time from the sign-in answer to the first tasks on screen: the demo launcher signs in to
// the demo server (both built beside this program, tools/demo) on a fresh profile; the time runs
// from the server's line of the sign-in answer to the launcher's "tasks shown".
// Run under a display, e.g. xvfb-run ./build/bench/startup_bench
#include "core/clock.h"
#include "fake_secure_store.h"
#include "fake_url_opener.h"
#include "platform/preferences.h"
#include "startup/startup.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)

namespace {

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Whether the login page, with its logo, is among the visible items under `item`.
bool showsLoginPage(const QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    if (item->objectName() == QLatin1String("logo"))
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), [](const QQuickItem *child) { return showsLoginPage(child); });
}

// The child: starts the app and prints "frame <rss kB>" at the first frame, or with `toPage` at the
// first frame that shows the login page.
int runChild(int argc, char **argv, bool toPage)
{
    QTemporaryDir profile;
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    static corvane::SystemClock clock;
    corvane::Preferences prefs(QDir(profile.path()).filePath(QStringLiteral("prefs.ini")));
    prefs.setString(QStringLiteral("api.server"), QStringLiteral("https://127.0.0.1:9"));
    corvane::fakes::FakeSecureStore secure;
    corvane::fakes::FakeUrlOpener opener;
    corvane::StartupPorts ports;
    ports.clock = &clock;
    ports.prefs = &prefs;
    ports.secure = &secure;
    ports.urlOpener = &opener;
    ports.appRoot = profile.path();
    ports.buildNumber = QStringLiteral("1");
    auto started = QCoro::waitFor(corvane::startCorvane(ports));
    if (!started->engine())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(started->engine()->rootObjects().constFirst());
    // Whether the scene of the frame on its way holds the page: looked at while the window's scene
    // is handed to the renderer, when the items stand still.
    static std::atomic<bool> pageSynced{!toPage};
    if (toPage)
        QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [window] {
            if (showsLoginPage(window->contentItem()))
                pageSynced = true;
        }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        if (!pageSynced)
            return;
        std::printf("frame %ld\n", residentKb());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }, Qt::QueuedConnection);
    return app.exec();
}

QString g_self;

struct FirstFrame {
    double seconds = 0;
    double rssMb = 0;
};

// Starts `program` and waits for its "frame <rss kB>" line.
std::optional<FirstFrame> firstFrame(const QString &program, const QStringList &args)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(program, args);
    if (!child.waitForReadyRead(30000))
        return std::nullopt;
    const double seconds = timer.nsecsElapsed() / 1e9;
    const QByteArray line = child.readLine().trimmed();
    child.waitForFinished(10000);
    return FirstFrame{seconds, line.split(' ').value(1).toLong() / 1024.0};
}

// The app's start, each round beside the least Qt Quick program (one window, one text) started
// the same way just before it, so that both meet the same load of the machine.
void startBesideMinimal(benchmark::State &state, const QString &childFlag)
{
    const QString minimal = QFileInfo(g_self).absolutePath() + QStringLiteral("/startup_minimal");
    double rssMb = 0, minimalRssMb = 0, appTotal = 0, minimalTotal = 0;
    for (auto _ : state) {
        const auto peer = firstFrame(minimal, {});
        const auto app = firstFrame(g_self, {childFlag});
        if (!peer || !app) {
            state.SkipWithError(peer ? "the app showed no frame" : "no startup_minimal beside the benchmark");
            return;
        }
        state.SetIterationTime(app->seconds);
        appTotal += app->seconds;
        minimalTotal += peer->seconds;
        rssMb = app->rssMb;
        minimalRssMb = peer->rssMb;
    }
    state.counters["rss_MB"] = rssMb;
    state.counters["minimal_rss_MB"] = minimalRssMb;
    state.counters["minimal_ms"] = minimalTotal * 1000 / double(state.iterations());
    state.counters["vs_minimal"] = minimalTotal > 0 ? appTotal / minimalTotal : 0;
}
void BM_StartToFirstFrame(benchmark::State &state) { startBesideMinimal(state, QStringLiteral("--child")); }
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same up to the first frame that shows the root page (the login page), which is what the
// driver waits for.
void BM_StartToRootPage(benchmark::State &state) { startBesideMinimal(state, QStringLiteral("--child-page")); }
BENCHMARK(BM_StartToRootPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A line of `process` that contains `text`, read as it comes; false after `limitMs` without one.
bool awaitLine(QProcess &process, const QByteArray &text, int limitMs, QElapsedTimer &clock, qint64 *seenNs)
{
    const qint64 end = clock.elapsed() + limitMs;
    while (clock.elapsed() < end) {
        while (process.canReadLine()) {
            if (process.readLine().contains(text)) {
                *seenNs = clock.nsecsElapsed();
                return true;
            }
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(2);
    }
    return false;
}

void BM_SignInAnswerToTasksShown(benchmark::State &state)
{
    const QString demo = QFileInfo(g_self).absolutePath() + QStringLiteral("/../tools/demo/");
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(demo + QStringLiteral("corvane-demo-server"), {QStringLiteral("--quiet-timers")});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(30000)) {
        state.SkipWithError("no demo server (build tools/demo)");
        return;
    }
    const QString url = QString::fromUtf8(server.readLine().trimmed()).mid(QStringLiteral("listening ").size());
    for (auto _ : state) {
        QTemporaryDir profile;
        QProcess app;
        app.setStandardErrorFile(QProcess::nullDevice());
        app.start(demo + QStringLiteral("corvane-demo"),
                  {QStringLiteral("--server"), url, QStringLiteral("--profile"), profile.path(),
                   QStringLiteral("--tell-tasks-shown")});
        QElapsedTimer clock;
        clock.start();
        qint64 answered = 0, shown = 0;
        if (!awaitLine(server, "POST /v1/auth/driver/login -> 200", 60000, clock, &answered)
            || !awaitLine(app, "tasks shown", 60000, clock, &shown)) {
            state.SkipWithError("the app did not sign in and show its tasks");
            break;
        }
        state.SetIterationTime(double(shown - answered) / 1e9);
        app.kill();
        app.waitForFinished(10000);
    }
    server.closeWriteChannel();
    server.waitForFinished(10000);
}
BENCHMARK(BM_SignInAnswerToTasksShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, false);
    if (argc > 1 && std::strcmp(argv[1], "--child-page") == 0)
        return runChild(argc, argv, true);
    g_self = QString::fromLocal8Bit(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
