// A driver's shift of changes of network under the app; part of net_bench, in its network namespace.
//   BM_DriverShift  the demo company as the demo server runs it (tools/demo, its dispatcher's timers on) on
//                   a thread of its own, and the app as the demo starts it (its HTTP transport and realtime
//                   link as built) in this process, signed in with the demo account and offscreen on the
//                   chat page. Every NET_BENCH_SHIFT_PERIOD seconds (75) the road changes under the app's
//                   connections to the company: a handover, every fourth time a tunnel of 30 s instead;
//                   NET_BENCH_SHIFT_CHANGES changes (30). 5 s after each the driver types "shift <n>" into
//                   the chat's field and presses its send button. A line a change on stderr: when the
//                   message went, when and how often the company got it, whether the page showed it failed
//                   and kept its text, and when the realtime link was lost and subscribed again; the app's
//                   own log between them, timed from the start. Counters: messages (sends begun),
//                   at_server_once, doubled, shown_failed, link_lost_first (the link's loss logged before
//                   the message reached the company), rss_start_mb and rss_end_mb, threads_end and fds_end
//                   (the company's thread counted, its sockets not).
// Takes changes × period (38 minutes), and about half a minute to sign in; leave it out with
// --benchmark_filter=-DriverShift.
#include "api/session.h"
#include "core/clock.h"
#include "demo_company.h"
#include "demo_timers.h"
#include "fake_secure_store.h"
#include "fake_server.h"
#include "fake_url_opener.h"
#include "net_bench.h"
#include "net_namespace.h"
#include "platform/preferences.h"
#include "startup/startup.h"
#include "ui/home_shell.h"
#include "ui/notifier.h"
#include "ui/tasks/task_view_models.h"
#include "window_driver.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QCoroTask>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The app's QML modules, linked into this program (see the header).
#include "app_qml_plugins.h"

using namespace corvane;
using namespace std::chrono_literals;
using fakes::NetNamespace;

namespace shift {

constexpr std::chrono::seconds kTunnel{30};
constexpr std::chrono::seconds kTypeAfter{5};

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

// Milliseconds since the shift's start, read on any thread.
QElapsedTimer g_shiftClock;

qint64 now() { return g_shiftClock.elapsed(); }

// The app's log while the shift runs: every line to stderr with its time since the start, and the
// realtime link's lines ("ws ...") kept with it.
class AppLog {
public:
    struct Line {
        qint64 at;
        QString text;
    };

    AppLog()
    {
        s_log = this;
        m_next = qInstallMessageHandler(&AppLog::handle);
    }
    ~AppLog()
    {
        qInstallMessageHandler(m_next);
        s_log = nullptr;
    }

    std::vector<Line> linkLines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_link;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        AppLog *log = s_log;
        if (!log)
            return;
        const qint64 at = now();
        QMutexLocker lock(&log->m_mutex);
        std::fprintf(stderr, "%9.3f %s: %s\n", double(at) / 1000, context.category ? context.category : "",
                     qPrintable(message));
        if (message.startsWith(QLatin1String("ws ")))
            log->m_link.push_back({at, message});
    }

    static inline AppLog *s_log = nullptr;
    QtMessageHandler m_next = nullptr;
    mutable QMutex m_mutex;
    std::vector<Line> m_link;
};

// The demo company on a thread of its own, as the demo server runs it: its routes and realtime service
// on one port of the namespace's loopback, its dispatcher's timers on, and no record of requests kept
// but when the chat's messages came, by body.
class Company {
public:
    Company()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        run([this] {
            m_server = std::make_unique<fakes::FakeServer>();
            if (!m_server->isListening())
                return;
            m_company = std::make_unique<demo::DemoCompany>(*m_server);
            m_timers = std::make_unique<demo::DemoTimers>(*m_company);
            fakes::FakeServer *server = m_server.get();
            QObject::connect(server, &fakes::FakeServer::requestReceived, server, [this](const fakes::RecordedRequest &r) {
                if (r.method != "POST" || r.path != u"/v1/messages")
                    return;
                const QString body = json::stringOr(r.json().value_or(Json::object()), "body");
                QMutexLocker lock(&m_mutex);
                m_messages[body].push_back(now());
            });
            // The shift is long; nothing needs the server's own record.
            QObject::connect(server, &fakes::FakeServer::replied, server, [server] { server->clearRequests(); });
            m_url = m_server->url();
            m_port = m_server->port();
        });
    }
    ~Company()
    {
        run([this] {
            m_timers.reset();
            m_company.reset();
            m_server.reset();
        });
        m_thread.quit();
        m_thread.wait();
    }

    QString url() const { return m_url; }
    quint16 port() const { return m_port; }
    // When a message with this body came to the company, every time it came.
    std::vector<qint64> arrivals(const QString &body) const
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_messages.find(body);
        return found == m_messages.end() ? std::vector<qint64>{} : found->second;
    }

private:
    template<class F>
    void run(F f)
    {
        QMetaObject::invokeMethod(&m_context, std::move(f), Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<fakes::FakeServer> m_server;
    std::unique_ptr<demo::DemoCompany> m_company;
    std::unique_ptr<demo::DemoTimers> m_timers;
    QString m_url;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    std::map<QString, std::vector<qint64>> m_messages;
};

// The XDG folders of the process point into the app's profile while it runs, so that Qt's caches
// land there too, as the demo launcher has them; the bench's own come back after.
class ProfileFolders {
public:
    explicit ProfileFolders(const QTemporaryDir &profile)
    {
        for (const char *variable : kVariables) {
            m_kept.push_back(qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt);
            const QString path = profile.filePath(QString::fromLatin1(variable).toLower());
            QDir().mkpath(path);
            qputenv(variable, QFile::encodeName(path));
        }
    }
    ~ProfileFolders()
    {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (m_kept[i])
                qputenv(kVariables[i], *m_kept[i]);
            else
                qunsetenv(kVariables[i]);
        }
    }

private:
    static constexpr const char *kVariables[] = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                                 "XDG_STATE_HOME"};
    std::vector<std::optional<QByteArray>> m_kept;
};

// The app as the demo launcher starts it, in a profile of its own, signed in to the company with the
// demo account, on the chat page.
class DriverApp {
public:
    explicit DriverApp(const QString &server)
        : m_folders(m_profile)
        , m_prefs(m_profile.filePath(QStringLiteral("preferences.ini")))
    {
        static SystemClock clock;
        m_prefs.setString(ApiClient::kServerKey, server);
        StartupPorts ports;
        ports.clock = &clock;
        ports.prefs = &m_prefs;
        ports.secure = &m_secure;
        ports.urlOpener = &m_urlOpener;
        ports.appRoot = m_profile.filePath(QStringLiteral("app"));
        ports.buildNumber = QStringLiteral(CORVANE_BUILD_NUMBER);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        ui::HomeShellController::openNextOn(QStringLiteral("chat"));
        m_app = QCoro::waitFor(startCorvane(ports));
        if (!m_app->engine() || m_app->engine()->rootObjects().isEmpty()) {
            m_error = QStringLiteral("the app did not start");
            return;
        }
        m_driver.setWindow(qobject_cast<QQuickWindow *>(m_app->engine()->rootObjects().constFirst()));
        Session &session = *m_app->session();
        if (!m_driver.waitFor([&] { return session.state() != SessionState::starting; }) || !m_driver.waitForAppPart()) {
            m_error = QStringLiteral("the app's window did not come up");
            return;
        }
        // Signed in as the demo launcher signs in: the session's login, not the page's form.
        try {
            QCoro::waitFor(session.login(server, demo::DemoCompany::kEmail, demo::DemoCompany::kPin));
        } catch (const std::exception &e) {
            m_error = QStringLiteral("sign-in failed: ") + QString::fromUtf8(e.what());
            return;
        }
        if (!m_driver.waitFor([&] { return session.state() == SessionState::ready && chat(); }))
            m_error = QStringLiteral("the chat page did not show");
    }
    ~DriverApp()
    {
        m_app.reset();
        fakes::releaseClosedItems();
    }

    const QString &error() const { return m_error; }
    Session &session() const { return *m_app->session(); }
    const fakes::WindowDriver &driver() const { return m_driver; }

    // The model of the chat page on screen; null when the page does not show.
    ui::tasks::ChatViewModel *chat() const
    {
        for (QQuickItem *item = m_driver.find(QStringLiteral("messageField")); item; item = item->parentItem())
            if (auto *model = qobject_cast<ui::tasks::ChatViewModel *>(item->property("model").value<QObject *>()))
                return model;
        return nullptr;
    }

    QString fieldText() const { return m_driver.text(QStringLiteral("messageField")); }

    // Closes the pop-ups over the page as the driver would, with their close button; what each said.
    QStringList closePopups() const
    {
        QStringList said;
        for (int i = 0; i < 10 && Notifier::instance().popupCount() > 0; ++i) {
            said << m_driver.text(QStringLiteral("popupBody")).section(u'\n', 0, 0);
            const int open = Notifier::instance().popupCount();
            m_driver.click(QStringLiteral("popupClose"));
            m_driver.waitFor([open] { return Notifier::instance().popupCount() < open; }, 5s);
        }
        // Until the last one has faded out: its shade would take the next click.
        m_driver.waitFor([this] { return !m_driver.find(QStringLiteral("popupClose")); }, 5s);
        return said;
    }

    // Types `text` into the chat's field, over whatever a failed send left there, and presses send.
    bool send(const QString &text) const
    {
        if (!fieldText().isEmpty()) {
            m_driver.click(QStringLiteral("messageField"));
            QTest::keyClick(m_driver.window(), Qt::Key_A, Qt::ControlModifier);
            m_driver.key(Qt::Key_Backspace);
        }
        return m_driver.type(QStringLiteral("messageField"), text) && m_driver.click(QStringLiteral("send"));
    }

private:
    QTemporaryDir m_profile;
    ProfileFolders m_folders;
    Preferences m_prefs;
    fakes::FakeSecureStore m_secure;
    fakes::FakeUrlOpener m_urlOpener;
    std::unique_ptr<App> m_app;
    fakes::WindowDriver m_driver;
    QString m_error;
};

// One change of the road and the message after it; times in ms on the shift's clock.
struct Cycle {
    int n = 0;
    bool tunnel = false;
    qint64 changeAt = 0;
    QString text;
    qint64 sentAt = -1; // the page began the send
    qint64 endedAt = -1; // the page's send ended
    qint64 failedAt = -1;
    QString failure;
    bool textKept = false; // the field still held the message as the failure showed
    int listed = 0; // bubbles of the message in the chat at the cycle's end
};

// What the realtime link did after a change, before the next (`until`): the first loss it logged
// ("ws lost: ..."), the first time it was made anew for another cause (an unanswered ping, the
// transport giving a connection up), and the first subscription after either.
struct LinkAfter {
    qint64 lostAt = -1;
    qint64 renewedAt = -1;
    qint64 backAt = -1;
};

LinkAfter linkAfter(const std::vector<AppLog::Line> &lines, qint64 from, qint64 until)
{
    LinkAfter link;
    for (const AppLog::Line &line : lines) {
        if (line.at < from)
            continue;
        const bool down = link.lostAt >= 0 || link.renewedAt >= 0;
        if (line.text.startsWith(QLatin1String("ws subscribed"))) {
            if (down && link.backAt < 0)
                link.backAt = line.at;
        } else if (line.at < until && !down) {
            if (line.text.startsWith(QLatin1String("ws lost")))
                link.lostAt = line.at;
            else if (line.text.startsWith(QLatin1String("ws no pong"))
                     || line.text.startsWith(QLatin1String("ws reconnecting at once")))
                link.renewedAt = line.at;
        }
    }
    return link;
}

// A cycle as it stands: its line, and its share of the counters.
struct Outcome {
    QByteArray line;
    int atServer = 0;
    bool linkLostFirst = false;
};

Outcome outcomeOf(const Cycle &c, const std::vector<qint64> &arrivals, const LinkAfter &link)
{
    Outcome o;
    o.atServer = int(arrivals.size());
    const auto since = [&c](qint64 at) { return at < 0 ? QByteArray("-") : QByteArray::number(double(at - c.changeAt) / 1000, 'f', 1); };
    // The message's own outcome: its first arrival, else the failure shown.
    const qint64 outcome = !arrivals.empty() ? arrivals.front() : c.failedAt;
    o.linkLostFirst = link.lostAt >= 0 && (outcome < 0 || link.lostAt < outcome);
    QByteArray arrived;
    for (qint64 at : arrivals)
        arrived += (arrived.isEmpty() ? "" : ",") + since(at);
    o.line = "shift " + QByteArray::number(c.n) + (c.tunnel ? " tunnel  " : " handover") + " | sent " + since(c.sentAt)
        + " | at server " + (arrived.isEmpty() ? QByteArray("-") : arrived) + " (" + QByteArray::number(o.atServer)
        + "x) | shown failed " + (c.failedAt < 0 ? QByteArray("no") : since(c.failedAt) + " \"" + c.failure.toUtf8() + "\""
                                                                           + (c.textKept ? " text kept" : " text lost"))
        + " | in chat " + QByteArray::number(c.listed) + " | link lost " + since(link.lostAt) + ", renewed "
        + since(link.renewedAt) + ", back " + since(link.backAt) + " | link lost first " + (o.linkLostFirst ? "yes" : "no");
    return o;
}

int listedTimes(const Session &session, const QString &body)
{
    int n = 0;
    for (const MessageModel &m : session.messages())
        n += m.body == body;
    return n;
}

void BM_DriverShift(benchmark::State &state)
{
    if (!bench::needsNamespace(state))
        return;
    const int changes = envNumber("NET_BENCH_SHIFT_CHANGES", 30);
    const std::chrono::seconds period(envNumber("NET_BENCH_SHIFT_PERIOD", 75));
    for (auto _ : state) {
        g_shiftClock.start();
        AppLog log;
        Company company;
        if (company.port() == 0) {
            state.SkipWithError("the demo company could not listen");
            return;
        }
        DriverApp app(company.url());
        if (!app.error().isEmpty()) {
            state.SkipWithError(app.error().toUtf8().constData());
            return;
        }
        // The shift starts once the realtime link is subscribed and the start-up's calls are over.
        const auto subscribed = [&] {
            for (const AppLog::Line &line : log.linkLines())
                if (line.text.startsWith(QLatin1String("ws subscribed")))
                    return true;
            return false;
        };
        if (!app.driver().waitFor(subscribed, 60s)) {
            state.SkipWithError("the realtime link was not subscribed");
            return;
        }
        bench::pause(10s);
        const double rssStart = bench::residentMb();

        std::vector<Cycle> cycles;
        // The cycle whose send the page runs now; its signals are counted there.
        int sending = -1;
        QObject watch;
        QPointer<ui::tasks::ChatViewModel> watched;
        const auto follow = [&](ui::tasks::ChatViewModel *chat) {
            if (!chat || chat == watched)
                return;
            if (watched)
                QObject::disconnect(watched, nullptr, &watch, nullptr);
            watched = chat;
            QObject::connect(chat, &ui::tasks::ChatViewModel::sendingChanged, &watch, [&, chat] {
                if (chat->sending() && !cycles.empty() && cycles.back().sentAt < 0 && chat->text().trimmed() == cycles.back().text) {
                    sending = int(cycles.size()) - 1;
                    cycles.back().sentAt = now();
                } else if (!chat->sending() && sending >= 0) {
                    cycles[std::size_t(sending)].endedAt = now();
                    sending = -1;
                }
            });
            QObject::connect(chat, &ui::tasks::ChatViewModel::failed, &watch, [&](const QString &why) {
                if (sending < 0)
                    return;
                Cycle &c = cycles[std::size_t(sending)];
                c.failedAt = now();
                c.failure = why;
                c.textKept = app.fieldText() == c.text;
            });
        };

        const qint64 start = now();
        for (int n = 1; n <= changes; ++n) {
            Cycle c;
            c.n = n;
            c.tunnel = n % 4 == 0;
            c.text = QStringLiteral("shift %1").arg(n);
            bench::pause(std::chrono::milliseconds(std::max<qint64>(0, start + (n - 1) * period.count() * 1000 - now())));
            c.changeAt = now();
            if (!(c.tunnel ? NetNamespace::tunnel(company.port(), kTunnel) : NetNamespace::handover(company.port()))) {
                state.SkipWithError(NetNamespace::why().toUtf8().constData());
                NetNamespace::clear();
                return;
            }
            std::fprintf(stderr, "%9.3f shift %d: %s\n", double(c.changeAt) / 1000, n, c.tunnel ? "a tunnel of 30 s" : "a handover");
            cycles.push_back(c);
            bench::pause(kTypeAfter);
            follow(app.chat());
            for (const QString &popup : app.closePopups())
                std::fprintf(stderr, "%9.3f shift %d: the driver closes a pop-up: %s\n", double(now()) / 1000, n, qPrintable(popup));
            std::fprintf(stderr, "%9.3f shift %d: the driver sends \"%s\"%s\n", double(now()) / 1000, n, qPrintable(c.text),
                         watched && watched->sending() ? " (the last send still runs)" : "");
            if (!app.send(c.text))
                std::fprintf(stderr, "%9.3f shift %d: the chat page was not there to send\n", double(now()) / 1000, n);
            else if (cycles.back().sentAt < 0)
                std::fprintf(stderr, "%9.3f shift %d: the page did not send; its field holds \"%s\"\n", double(now()) / 1000, n,
                             qPrintable(app.fieldText()));
            bench::pause(std::chrono::milliseconds(std::max<qint64>(0, start + n * period.count() * 1000 - now())));
            cycles.back().listed = listedTimes(app.session(), c.text);
            const auto o = outcomeOf(cycles.back(), company.arrivals(c.text),
                                     linkAfter(log.linkLines(), cycles.back().changeAt, now()));
            std::fprintf(stderr, "%9.3f %s\n", double(now()) / 1000, o.line.constData());
        }
        state.SetIterationTime(double(now() - start) / 1000);

        // The whole shift as it ended: a message or a link that came back after the next change is in too.
        int messages = 0, once = 0, doubled = 0, failed = 0, lostFirst = 0;
        std::fprintf(stderr, "the shift, %d changes every %lld s:\n", changes, qint64(period.count()));
        const auto lines = log.linkLines();
        for (std::size_t i = 0; i < cycles.size(); ++i) {
            Cycle &c = cycles[i];
            c.listed = listedTimes(app.session(), c.text);
            const qint64 until = i + 1 < cycles.size() ? cycles[i + 1].changeAt : now();
            const auto o = outcomeOf(c, company.arrivals(c.text), linkAfter(lines, c.changeAt, until));
            std::fprintf(stderr, "%s\n", o.line.constData());
            messages += c.sentAt >= 0;
            once += o.atServer == 1;
            doubled += o.atServer > 1;
            failed += c.failedAt >= 0;
            lostFirst += o.linkLostFirst;
        }
        state.counters["messages"] = messages;
        state.counters["at_server_once"] = once;
        state.counters["doubled"] = doubled;
        state.counters["shown_failed"] = failed;
        state.counters["link_lost_first"] = lostFirst;
        state.counters["rss_start_mb"] = rssStart;
        state.counters["rss_end_mb"] = bench::residentMb();
        state.counters["threads_end"] = bench::threads();
        state.counters["fds_end"] = bench::openFilesBut(bench::socketsOn(company.port()));
        NetNamespace::clear();
    }
}

} // namespace shift

using shift::BM_DriverShift;
BENCHMARK(BM_DriverShift)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
