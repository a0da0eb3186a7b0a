// Realtime events reaching the open task list and chat: both pages in one window (offscreen,
// software renderer) over a session of `listed` tasks and `listed` messages, whose realtime channel
// is a real WebSocket to the fake company on a thread of its own. 1,000 events are sent, task
// updates and new tasks on the vehicle's channel and dispatcher messages on the driver's, either
// one per turn of the company's loop or all at once (the client then reads them in one go).
// Counters:
//   shown_s:       from the first event sent until both lists show the last ones;
//   ms_per_event:  shown_s over the events;
//   max_stall_ms:  the longest gap of a 10 ms timer on the window's thread meanwhile;
//   max_stall_cpu_ms: processor time of the window's thread in that timer's longest gap by it (on a
//                  busy machine the gaps also hold time the thread waited for a processor);
//   cpu_ms_per_event: processor time of the window's thread over the events;
//   rss_growth_mb: resident memory after, less before.
// Args: tasks and messages listed, events per turn. Run: ./build/bench/api_bench --benchmark_filter=Realtime
#include "api/client.h"
#include "api/device_info.h"
#include "api/session.h"
#include "fake_realtime_service.h"
#include "fake_secure_store.h"
#include "fake_server.h"
#include "platform/preferences.h"
#include "ui/local_only_access.h"
#include "ui/tasks/task_view_models.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TasksPlugin)

using namespace corvane;
using fakes::Reply;

namespace {

// Also passed as the events per turn, which makes the whole load go out in a single turn.
constexpr int kEvents = 1000;
constexpr std::int64_t kUser = 5;
constexpr std::int64_t kVehicle = 11;
// Ids of new tasks and messages start far above the listed ones, which run from 1 to `listed`, so
// an event with such an id adds a row and does not replace one.
constexpr std::int64_t kFirstNew = 1'000'000;
const QString kKey = QStringLiteral("bench-key");

// Reads the clock of whichever thread calls it, so it has to be called on the window's thread to
// mean what the counters say.
double guiThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The second field of statm is the resident size in pages: 25,600 pages of 4,096 bytes give 100
// MB. Gives 0 when the file cannot be opened or has too few fields.
double rssMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Minutes are counted from 06:00 UTC on 1 March 2025, so at(90) is 07:30 that day. The 60LL keeps
// the product in 64 bits.
QString at(int minute)
{
    return QDateTime(QDate(2025, 3, 1), QTime(6, 0), Qt::UTC).addSecs(60LL * minute).toString(Qt::ISODateWithMs);
}

// The first `doneStops` of the three stops are done and the rest pending. Stop ids are the task's
// id times ten plus 0 to 2, so task 7 has stops 70, 71 and 72 and no two tasks share one.
Json taskJson(std::int64_t id, const char *status, int doneStops)
{
    Json stops = Json::array();
    const char *types[] = {"load", "unload", "border"};
    for (int s = 0; s < 3; ++s)
        stops.push_back(Json{{"id", id * 10 + s},
                             {"position", s + 1},
                             {"type", types[s]},
                             {"status", s < doneStops ? "done" : "pending"},
                             {"name", "Склад " + std::to_string(id * 10 + s)},
                             {"lat", 42.7},
                             {"lng", 23.3},
                             {"requirements", Json::array()},
                             {"attachments", Json::array()}});
    return Json{{"id", id},
                {"number", "Д-" + std::to_string(id)},
                {"title", "Курс " + std::to_string(id) + ", строителни материали"},
                {"status", status},
                {"vehicle", {{"plate", "CA1000AA"}}},
                {"stops", stops}};
}

// Ids divisible by three come from the driver, the others from the dispatcher, so the chat holds
// both sides.
Json messageJson(std::int64_t id, int minute)
{
    return Json{{"id", id},
                {"body", "Съобщение " + std::to_string(id) + ": разтоварване на рампа 4 след обяд"},
                {"from_driver", id % 3 == 0},
                {"sender", {{"name", "Диспечер Петров"}}},
                {"audience", "driver"},
                {"read_at", nullptr},
                {"created_at", at(minute).toStdString()}};
}

struct Event {
    QString channel;
    QString name;
    Json data;
};

// The company server and its realtime service on a thread of their own, so that the window's
// thread spends its time on the client alone.
class CompanyThread {
public:
    // Work invoked on m_context runs on m_thread, so the server and the service are made inside
    // run() and belong to that thread. run() blocks, which means that the pointers, the address
    // and the port are all set when the constructor returns.
    CompanyThread()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        run([this] {
            m_server = new fakes::FakeServer;
            m_service = new fakes::FakeRealtimeService(*m_server, kKey);
            m_service->acceptToken(QStringLiteral("a1"));
            m_url = m_server->url();
            m_port = m_server->port();
        });
    }
    // The objects are deleted on the thread they live on, while its loop still runs. The pusher
    // goes first because its slot uses the service, and the service goes before the server it was
    // built on.
    ~CompanyThread()
    {
        run([this] {
            delete m_pusher;
            delete m_service;
            delete m_server;
        });
        m_thread.quit();
        m_thread.wait();
    }

    // Runs `f` on the company's thread and waits for it, so `f` may capture the caller's locals by
    // reference. Calling it from the company's own thread would deadlock.
    template<class F>
    void run(F f)
    {
        QMetaObject::invokeMethod(&m_context, std::move(f), Qt::BlockingQueuedConnection);
    }

    // The object belongs to the company's thread; use it inside run(), as the benchmark does to
    // set its replies.
    fakes::FakeServer &server() { return *m_server; }
    QString url() const { return m_url; }
    quint16 port() const { return m_port; }

    // Channels held by the newest connection, or 0 before there is one. The count is taken on the
    // company's thread, where the connections change.
    int subscribed()
    {
        int n = 0;
        run([&] { n = m_service->connections().empty() ? 0 : int(m_service->connections().back().subscribed.size()); });
        return n;
    }

    // Sends the events in order, `perTurn` in each turn of the company's loop.
    void send(std::vector<Event> events, int perTurn)
    {
        // Returns once the timer is started, not when the events are out, so the caller can go on
        // to handle them as they arrive.
        run([this, events = std::move(events), perTurn] {
            m_pusher = new QTimer;
            // The position must last from one timeout to the next, and the slot's own captures are
            // const, so it is held through a pointer.
            auto next = std::make_shared<std::size_t>(0);
            QObject::connect(m_pusher, &QTimer::timeout, m_pusher, [this, events, perTurn, next] {
                // With 1,000 events, `perTurn` 1 takes 1,000 timeouts and `perTurn` 1,000 takes
                // one. The second condition ends a last turn that is not full.
                for (int n = 0; n < perTurn && *next < events.size(); ++n, ++*next)
                    m_service->push(events[*next].channel, events[*next].name, events[*next].data);
                if (*next == events.size())
                    m_pusher->stop();
            });
            // An interval of 0 fires once in each pass of the event loop, which is what makes a
            // "turn" here.
            m_pusher->start(0);
        });
    }

private:
    QThread m_thread;
    QObject m_context;
    fakes::FakeServer *m_server = nullptr;
    fakes::FakeRealtimeService *m_service = nullptr;
    QTimer *m_pusher = nullptr;
    QString m_url;
    quint16 m_port = 0;
};

// Runs a coroutine to its end from plain code. An exception from the task is swallowed and still
// counts as done, so callers have to check the result themselves, as the benchmark does with the
// session's state; only a task that does not end in time throws here. The lambda takes parameters
// and captures nothing, because parameters are kept in the coroutine's frame while captures would
// die with the closure.
template<class T>
void finish(QCoro::Task<T> task)
{
    bool done = false;
    [](QCoro::Task<T> t, bool *d) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
        *d = true;
    }(std::move(task), &done);
    if (!fakes::FakeServer::waitUntil([&] { return done; }))
        throw std::runtime_error("a call did not end");
}

// Depth-first search of the visual tree, `item` itself included; the first match wins and null
// means none. It follows childItems(), so it also reaches the rows a list has created for display.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

void RealtimeEventsOverOpenLists(benchmark::State &state)
{
    const int listed = int(state.range(0));
    const int perTurn = int(state.range(1));

    CompanyThread company;
    QTemporaryDir dir;
    Preferences prefs(QDir(dir.path()).filePath(QStringLiteral("prefs.ini")));
    prefs.setString(ApiClient::kServerKey, company.url());
    fakes::FakeSecureStore secure;
    // This stored token is what lets the session start without a sign-in: the refresh reply below
    // exchanges it for "a1", the access token the realtime service was told to accept.
    secure.values.insert(ApiClient::kRefreshTokenKey, QStringLiteral("r1"));
    DeviceInfo device;

    Json tasks = Json::array();
    // Every fifth task is completed and the done stops cycle through 0 to 3; task 7, for one, is
    // in progress with all three stops done.
    for (int i = 1; i <= listed; ++i)
        tasks.push_back(taskJson(i, i % 5 == 0 ? "completed" : "in_progress", i % 4));
    Json messages = Json::array(); // newest first, as the server sends them
    // Message i is dated at minute i, so a higher id is also a later time. The events below carry
    // on from minute `listed`, which keeps new messages after the old ones.
    for (int i = listed; i >= 1; --i)
        messages.push_back(messageJson(i, i));
    Json user{{"id", kUser}, {"is_driver", true}, {"pin_known", true}, {"name", "Иван"},
              {"company", {{"id", 3}, {"name", "Транс ООД"}}}};
    // Sends the client to the port of the fake server itself, with the same key the service was
    // built with.
    user["realtime"] = {{"driver", "reverb"}, {"host", "127.0.0.1"}, {"port", company.port()}, {"tls", false},
                        {"key", kKey.toStdString()}};
    // The replies are set on the server's own thread, and before init() and start() below, which
    // need them.
    company.run([&] {
        auto &s = company.server();
        s.on("POST", "/v1/auth/refresh", Reply::json(Json{{"access_token", "a1"}, {"refresh_token", "r2"}}));
        s.on("GET", "/v1/me", Reply::json(Json{{"user", user}}));
        s.on("GET", "/v1/my/vehicle",
             Reply::json(Json{{"assignment", {{"vehicle", {{"id", kVehicle}, {"plate", "CA1000AA"}, {"type", "truck"}}},
                                              {"trailer", nullptr}}}}));
        s.on("GET", "/v1/my/tasks", Reply::json(tasks));
        s.on("GET", "/v1/messages", Reply::json(messages));
        s.on("GET", "/v1/maps/config", Reply::json(Json{{"routing", true}}));
        s.on("POST", "/v1/messages/read", Reply::empty());
    });

    ApiClient client(Clock::instance(), prefs, secure, device);
    finish(client.init());
    Session session(client, prefs);
    finish(session.start());
    if (session.state() != SessionState::ready || session.tasks().size() != listed)
        throw std::runtime_error("the session did not start with its lists");
    // Waiting for the subscriptions here keeps connecting out of the measured time.
    if (!fakes::FakeServer::waitUntil([&] { return company.subscribed() == 3; }))
        throw std::runtime_error("the realtime channels did not open");

    // A static initialiser, so the style and the fonts are set up once per process although this
    // function runs for several argument sets. The style has to be chosen before any QML that
    // imports Controls is loaded.
    static const bool styled = (QQuickStyle::setStyle(QStringLiteral("Material")), ui::Theme::loadFonts(), true);
    Q_UNUSED(styled);
    // The session is put in place before the pages are created, and taken away again at the end,
    // before it is destroyed.
    ui::tasks::useSession(&session);
    QQmlEngine engine;
    ui::keepLocal(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Corvane.Tasks
ApplicationWindow {
    width: 1000; height: 800; visible: true
    TasksScreen { x: 0; width: 500; height: 800 }
    ChatScreen { x: 500; width: 500; height: 800 }
}
)",
                      QUrl(QStringLiteral("qrc:/bench/Lists.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window)
        throw std::runtime_error(component.errorString().toStdString());
    QQuickItem *taskList = findItem(window->contentItem(), QStringLiteral("taskList"));
    QQuickItem *chat = findItem(window->contentItem(), QStringLiteral("messages"));
    const auto count = [](QQuickItem *list) { return list->property("count").toInt(); };
    // The task list counts one row more than there are tasks, here and in `rows` below.
    if (!taskList || !chat
        || !fakes::FakeServer::waitUntil([&] { return count(taskList) == listed + 1 && count(chat) == listed; }))
        throw std::runtime_error("the lists did not show");

    std::vector<Event> events;
    int newTasks = 0;
    std::int64_t lastTask = 0;
    std::int64_t lastMessage = 0;
    // Odd events are messages (500), multiples of four are new tasks (250), and the remaining 250
    // update listed tasks. The last new task is 1,000,996 and the last message 1,000,999.
    for (int i = 0; i < kEvents; ++i) {
        const std::int64_t id = kFirstNew + i;
        if (i % 2 == 1) {
            events.push_back({QStringLiteral("private-user.%1").arg(kUser), QStringLiteral("message.created"),
                              Json{{"message", messageJson(id, listed + i)}}});
            lastMessage = id;
        } else if (i % 4 == 0) {
            events.push_back({QStringLiteral("private-vehicle.%1").arg(kVehicle), QStringLiteral("task.updated"),
                              Json{{"task", taskJson(id, "accepted", 0)}}});
            ++newTasks;
            lastTask = id;
        } else {
            // Wraps round the listed tasks: with 100 listed, event 2 updates task 2, event 198
            // task 100 and event 202 task 2 again.
            const int task = (i / 2) % listed + 1;
            const char *status = i % 20 == 2 ? "completed" : (i / 2) % 2 ? "accepted" : "in_progress";
            events.push_back({QStringLiteral("private-vehicle.%1").arg(kVehicle), QStringLiteral("task.updated"),
                              Json{{"task", taskJson(task, status, (i / 4) % 4)}}});
        }
    }
    // Updates add no row, so 100 listed tasks and messages should end as 351 rows and 600 bubbles.
    const int rows = listed + newTasks + 1;
    const int bubbles = listed + kEvents / 2;
    // The counts can be right before the newest rows have items, so the last bubble and the last
    // task must exist as well. The cheap counts come first and spare the tree search until they
    // match.
    const auto shown = [&] {
        return count(taskList) == rows && count(chat) == bubbles
               && findItem(chat, QStringLiteral("bubble_%1").arg(lastMessage))
               && findItem(taskList, QStringLiteral("task_%1").arg(lastTask));
    };

    double shownS = 0, maxStallMs = 0, maxStallCpuMs = 0, cpuMs = 0, growthMb = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        qint64 lastTick = 0;
        qint64 longest = 0;
        double lastCpu = guiThreadCpuMs();
        double longestCpu = 0;
        QTimer probe;
        // The default coarse timer may drift by some 5% to save wake-ups, which would blur the
        // gaps measured here.
        probe.setTimerType(Qt::PreciseTimer);
        // Each tick records the time since the one before: ticks at 10 and 130 ms make a gap of
        // 120 ms. An idle thread still shows gaps of about 10 ms, so that is the floor of the
        // stall counter.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = since.nsecsElapsed();
            const double cpu = guiThreadCpuMs();
            longest = std::max(longest, now - lastTick);
            longestCpu = std::max(longestCpu, cpu - lastCpu);
            lastTick = now;
            lastCpu = cpu;
        });
        // Both baselines are read before the clock starts, so reading them is not part of shown_s.
        const double before = rssMb();
        const double cpuBefore = guiThreadCpuMs();
        since.start();
        probe.start(10);
        company.send(events, perTurn);
        if (!fakes::FakeServer::waitUntil(shown, std::chrono::minutes(10)))
            throw std::runtime_error("the events were not all shown");
        shownS = double(since.nsecsElapsed()) / 1e9;
        // The gap still open when the last row appears is counted too; otherwise a stall that ran
        // up to the end would be missed.
        longest = std::max(longest, since.nsecsElapsed() - lastTick);
        longestCpu = std::max(longestCpu, guiThreadCpuMs() - lastCpu);
        maxStallMs = double(longest) / 1e6;
        maxStallCpuMs = longestCpu;
        cpuMs = guiThreadCpuMs() - cpuBefore;
        growthMb = rssMb() - before;
        state.SetIterationTime(shownS);
    }
    state.counters["shown_s"] = shownS;
    state.counters["ms_per_event"] = shownS * 1e3 / kEvents;
    state.counters["max_stall_ms"] = maxStallMs;
    state.counters["max_stall_cpu_ms"] = maxStallCpuMs;
    state.counters["cpu_ms_per_event"] = cpuMs / kEvents;
    state.counters["rss_growth_mb"] = growthMb;
    // The window goes first, while the engine and the session its pages use are still alive.
    root.reset();
    ui::tasks::useSession(nullptr);
}

} // namespace

// One iteration only: the events leave the lists in their final state, so a second round would
// find `shown` true at once and measure nothing.
BENCHMARK(RealtimeEventsOverOpenLists)
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Args({100, kEvents})
    ->Args({1000, kEvents})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
