#include "startup/startup.h"
#include "startup/profile_lock.h"

#include "api/client.h"
#include "api/device_info.h"
#include "api/session.h"
#include "api_fixture.h"
#include "closed_items_release.h"
#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "fake_realtime_service.h"
#include "fake_url_opener.h"
#include "i18n/lang.h"
#include "platform/app_paths.h"
#include "location/position_service.h"
#include "offline/offline_maps.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_history.h"
#include "tacho/tacho_service.h"
#include "ui/navigator.h"
#include "ui/notifier.h"
#include "ui/root_view.h"
#include "ui/screen_care.h"
#include "ui/theme.h"
#include "ui/tile_pictures.h"
#include "ui/update_dialog_host.h"
#include "update/app_updater.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QLockFile>
#include <QMap>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)

using namespace corvane;
using namespace std::chrono_literals;

// Readable states in failures.
namespace corvane {
void PrintTo(AppState state, std::ostream *os) { *os << toString(state).toStdString(); }
void PrintTo(SessionState state, std::ostream *os) { *os << toString(state).toStdString(); }
} // namespace corvane

namespace {

Json driver()
{
    return Json{{"id", 5}, {"is_driver", true}, {"pin_known", true}, {"name", "Иван"}};
}

// The app started on fakes: a fake server, clock, preferences, secure store and URL opener.
class StartupTest : public ::testing::Test {
protected:
    StartupTest()
    {
        static const bool styled = [] {
            QQuickStyle::setStyle(QStringLiteral("Material"));
            return true;
        }();
        Q_UNUSED(styled);
        sandbox.prefs->setString(ApiClient::kServerKey, server.url());
        server.on("GET", "/v1/app/latest", fakes::Reply::empty(204));
        server.on("GET", "/v1/my/vehicle", fakes::Reply::json(Json{{"assignment", nullptr}}));
        server.on("GET", "/v1/my/tasks", fakes::Reply::json(Json::array()));
        server.on("GET", "/v1/messages", fakes::Reply::json(Json::array()));
        server.on("GET", "/v1/maps/config", fakes::Reply::json(Json::object()));
        server.on("PUT", "/v1/me/locale", fakes::Reply::empty(204));
        server.on("POST", "/v1/auth/logout", fakes::Reply::empty(204));
    }

    ~StartupTest() override
    {
        app.reset();
        // What the app let go of with deleteLater goes now: left for the next test's loop, its
        // animations would run against an engine that is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Lang::instance().set(Lang::kBulgarian);
    }

    void serverKnowsDriver()
    {
        secure.values[ApiClient::kRefreshTokenKey] = QStringLiteral("r1");
        server.on("POST", "/v1/auth/refresh", fakes::Reply::json(Json{{"access_token", "a1"}, {"refresh_token", "r2"}}));
        server.on("GET", "/v1/me", fakes::Reply::json(Json{{"user", driver()}}));
    }

    void startApp(AppLifecycle *lifecycle = nullptr, BleCentral *ble = nullptr)
    {
        launch(lifecycle, ble);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return appPartMade(); }));
        settle();
    }

    // The ports every start takes from the sandbox: clock, preferences, secret store, opener, folder.
    StartupPorts sandboxPorts()
    {
        StartupPorts ports;
        ports.clock = &sandbox.clock;
        ports.prefs = sandbox.prefs.get();
        ports.secure = &secure;
        ports.urlOpener = &opener;
        ports.appRoot = sandbox.dir.path();
        return ports;
    }

    // Starts the app and takes its window, without waiting for its app part.
    void launch(AppLifecycle *lifecycle = nullptr, BleCentral *ble = nullptr)
    {
        StartupPorts ports = sandboxPorts();
        ports.lifecycle = lifecycle;
        ports.ble = ble;
        ports.buildNumber = QStringLiteral("57");
        ports.trace = [this](const QString &step) { steps << step; };
        window = nullptr; // an earlier start's window is gone with its app
        app = test::run(startCorvane(ports));
        ASSERT_NE(app->engine(), nullptr);
        window = qobject_cast<QQuickWindow *>(app->engine()->rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
    }

    // The window's app part (the page and all the controls) is made in the background.
    bool appPartMade() const
    {
        QQuickItem *shell = find("appShell");
        return shell && shell->property("item").value<QObject *>() != nullptr;
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (window)
                QQuickTest::qWaitForPolish(window);
        }
    }

    // The visible texts of the window.
    QStringList texts() const
    {
        QStringList out;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickText"))
                out << item->property("text").toString();
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return out;
    }

    QQuickItem *find(const char *name) const
    {
        std::function<QQuickItem *(QQuickItem *)> in = [&](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == QLatin1String(name))
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = in(child))
                    return found;
            return nullptr;
        };
        return in(window->contentItem());
    }

    // Saves the window as <name>.png when CORVANE_SHOTS names a folder.
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("CORVANE_SHOTS");
        if (dir.isEmpty())
            return;
        QTest::qWait(400); // only when pictures are asked for: lets the indicators turn
        settle();
        window->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    // The ready session's loads have all been answered and taken in.
    bool allLoaded() const
    {
        return server.count("GET", "/v1/maps/config") >= 1 && app->session()->assignmentLoaded()
            && !app->session()->tasksLoading() && app->session()->mapConfig().has_value();
    }

    QString localeOfUser() const
    {
        const auto &user = app->session()->user();
        return user ? json::stringOr(*user, "locale") : QString();
    }

    int putsOf(const char *locale) const
    {
        int n = 0;
        for (const auto &r : server.requestsTo("PUT", "/v1/me/locale"))
            if (r.json() == Json{{"locale", locale}})
                ++n;
        return n;
    }

    test::Sandbox sandbox;
    fakes::FakeSecureStore secure;
    fakes::FakeServer server{sandbox.clock};
    fakes::FakeUrlOpener opener;
    QStringList steps;
    std::unique_ptr<App> app;
    QQuickWindow *window = nullptr;
};

} // namespace

TEST_F(StartupTest, StepsRunInOrderWithTheListenersBeforeTheSessionNotifies)
{
    sandbox.prefs->setString(Lang::kPreference, Lang::kEnglish);
    QString localeAtDevice;
    bool deviceKnownAtSession = false;
    StartupPorts ports;
    ports.clock = &sandbox.clock;
    ports.prefs = sandbox.prefs.get();
    ports.secure = &secure;
    ports.urlOpener = &opener;
    ports.trace = [&](const QString &step) {
        steps << step;
        if (step == QLatin1String("device"))
            localeAtDevice = Lang::instance().locale();
        if (step == QLatin1String("session"))
            deviceKnownAtSession = DeviceInfo::current().appVersion.has_value();
    };
    app = test::run(startCorvane(ports));
    EXPECT_EQ(localeAtDevice, "en") << "the language is loaded before the device facts";
    EXPECT_TRUE(deviceKnownAtSession);

    ASSERT_TRUE(steps.contains("session notified"));
    EXPECT_LT(steps.indexOf("listeners"), steps.indexOf("session notified"));
    QStringList order = steps;
    order.removeAll("session notified");
    EXPECT_EQ(order, QStringList({"lang", "device", "session", "offline maps", "listeners", "session started", "map usage", "screen care loaded",
                                  "screen care started", "position service", "root view"}));
    ASSERT_NE(app->engine(), nullptr);
    EXPECT_EQ(app->session()->state(), SessionState::needLogin);
}

TEST_F(StartupTest, ASecondStartOnTheProfileInUseEndsWritingNothing)
{
    startApp();
    ASSERT_FALSE(app->alreadyRunning());
    EXPECT_TRUE(QFile::exists(QDir(AppPaths::supportDir()).filePath(ProfileLock::kFileName)));
    sandbox.prefs->sync();
    const auto before = test::filesUnder(sandbox.dir.path());

    QStringList secondSteps;
    StartupPorts ports = sandboxPorts();
    ports.trace = [&secondSteps](const QString &step) { secondSteps << step; };
    auto second = test::run(startCorvane(ports));
    EXPECT_TRUE(second->alreadyRunning());
    EXPECT_EQ(second->engine(), nullptr);
    EXPECT_EQ(second->session(), nullptr);
    EXPECT_EQ(secondSteps, QStringList({"already running"}));
    second.reset();
    sandbox.prefs->sync();
    EXPECT_EQ(test::filesUnder(sandbox.dir.path()), before);
    EXPECT_EQ(&ApiClient::instance(), app->api()) << "the first app's services stay in place";

    // Once the first has ended, the profile is free again.
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    steps.clear();
    startApp();
    EXPECT_FALSE(app->alreadyRunning());
    EXPECT_TRUE(steps.contains("root view"));
}

// A profile that an earlier version left readable by every local user (written under a desktop
// session's umask 022) is the driver's alone once the app has started; cached tiles keep their
// permissions behind their closed folder.
TEST_F(StartupTest, AProfileLeftOpenIsClosedAtStart)
{
    const test::UmaskGuard umask(022);
    struct Item {
        const char *path; // under the app folder; a name with a "." is a file
        int before;
        int after;
    };
    const Item items[] = {
        {"support", 0755, 0700},
        {"support/tacho_files", 0755, 0700},
        {"support/tacho_files/index.json", 0644, 0600},
        {"support/tacho_files/C_20250101_0800_IVANOV_PETAR.DDD", 0644, 0600},
        {"support/tacho_files/last-download.txt", 0644, 0600},
        {"support/card_activity", 0755, 0700},
        {"support/card_activity/month.json", 0644, 0600},
        {"support/travel/7", 0755, 0700},
        {"support/travel/7/default.json", 0644, 0600},
        {"support/tacho_history_queue.jsonl", 0644, 0600},
        {"config", 0755, 0700},
        {"support/tile-cache", 0755, 0700},
        {"support/tile-cache/ab/cdef.tile", 0644, 0644},
    };
    const QDir root(sandbox.dir.path());
    for (const Item &item : items) {
        const QString path = root.filePath(QString::fromLatin1(item.path));
        if (QFileInfo(path).suffix().isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("{}");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(item.before)), 0);
    }

    startApp();

    for (const Item &item : items)
        EXPECT_EQ(test::modeOf(root.filePath(QString::fromLatin1(item.path))), item.after)
            << item.path << " is " << std::oct << test::modeOf(root.filePath(QString::fromLatin1(item.path)));
}

// Only a lock that a running process holds means "already running"; a profile folder on a full or
// read-only disk is told as what it is.
TEST_F(StartupTest, AProfileOnAFullOrReadOnlyDiskIsNotTakenForOneInUse)
{
    struct Case {
        bool readOnly;
        const char *reason;
    };
    for (const Case &c : {Case{false, "no space left"}, Case{true, "read-only"}}) {
        const bool readOnly = c.readOnly;
        SCOPED_TRACE(c.reason);
        test::SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot().toStdString();
        ASSERT_TRUE(QDir(disk.path()).mkpath("support"));
        if (readOnly)
            ASSERT_EQ(::mount("tmpfs", QFile::encodeName(disk.path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        else
            ASSERT_TRUE(disk.fill(0));

        StartupPorts ports = sandboxPorts();
        ports.appRoot = disk.path();
        QStringList seen;
        ports.trace = [&seen](const QString &step) { seen << step; };
        auto refused = test::run(startCorvane(ports));
        EXPECT_FALSE(refused->alreadyRunning());
        EXPECT_FALSE(seen.contains("already running"));
        EXPECT_EQ(refused->engine(), nullptr);
        const QString told = refused->refusal();
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(QDir(disk.path()).filePath("support"))) && told.contains(c.reason))
            << told.toStdString();

        // The same folder with room, taken by a live process, is in use.
        if (readOnly)
            continue;
        disk.release();
        const auto held = ProfileLock::take(QDir(disk.path()).filePath("support"));
        ASSERT_TRUE(held);
        ProfileLock::Refusal refusal;
        EXPECT_FALSE(ProfileLock::take(QDir(disk.path()).filePath("support"), &refusal));
        EXPECT_TRUE(refusal.inUse);
        EXPECT_EQ(refusal.text, alreadyRunningText());
    }
}

// A start killed between making the profile's lock and writing its name into it leaves the lock
// empty. Once that is a few seconds old the next start takes the profile over; a lock made just now,
// or one that a running process holds, is still in use.
TEST(ProfileLockTest, AnEmptyLockIsTakenOverOnceOldAndHeldByNoProcess)
{
    struct Case {
        const char *what;
        std::chrono::seconds age;
        bool heldByALiveProcess;
        bool taken;
    };
    const Case cases[] = {
        {"left by a killed start 10 s ago", 10s, false, true},
        {"left by a killed start 14 min ago", 840s, false, true},
        {"dated 10 min ahead (the clock was set back since)", -600s, false, true},
        {"made just now", 0s, false, false},
        {"held by a running process, read while it is empty", 10s, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(ProfileLock::kFileName);
        std::unique_ptr<ProfileLock> holder;
        if (c.heldByALiveProcess)
            ASSERT_TRUE(holder = ProfileLock::take(folder.path()));
        ASSERT_TRUE(test::leaveEmptyLock(path, c.age));

        ProfileLock::Refusal refusal;
        const auto lock = ProfileLock::take(folder.path(), &refusal);
        EXPECT_EQ(bool(lock), c.taken) << refusal.text.toStdString();
        if (c.taken) {
            qint64 pid = 0;
            QString host, app;
            EXPECT_TRUE(QLockFile(path).getLockInfo(&pid, &host, &app));
            EXPECT_EQ(pid, QCoreApplication::applicationPid()) << "the lock names its new holder";
        } else {
            EXPECT_TRUE(refusal.inUse);
            EXPECT_EQ(refusal.text, alreadyRunningText());
        }
    }
}

// What a start, or a save, killed while taking a lock leaves (the profile's lock, the preferences'
// lock, the lock on the preferences' copy, each empty) costs the next start no time a few seconds on,
// and the preferences set then reach the disk at once.
TEST_F(StartupTest, ALockLeftEmptyByAKilledProcessCostsTheNextStartNothing)
{
    QElapsedTimer clean;
    clean.start();
    startApp();
    const qint64 usualMs = clean.elapsed();
    ASSERT_FALSE(HasFatalFailure());
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QString prefs = sandbox.prefs->path();
    for (const QString &left : {prefs + QStringLiteral(".lock"), prefs + QStringLiteral(".new.lock"),
                                QDir(AppPaths::supportDir()).filePath(ProfileLock::kFileName)}) {
        SCOPED_TRACE(left.toStdString());
        ASSERT_TRUE(test::leaveEmptyLock(left, 10s));
        sandbox.prefs->setString("probe", left);
        QElapsedTimer took;
        took.start();
        startApp();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(app->alreadyRunning());
        EXPECT_TRUE(sandbox.prefs->sync());
        EXPECT_FALSE(sandbox.prefs->pending()) << "saved, not kept in memory";
        EXPECT_LT(took.elapsed(), usualMs + 2000) << "a clean start took " << usualMs << " ms";
        QFile saved(prefs);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly) && saved.readAll().contains("probe=")) << "on disk";
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(StartupTest, TheOfflineMapsLoadAtStartAndFollowTheServerOnlyOnceSignedIn)
{
    startApp();
    offline::OfflineMaps *maps = app->offlineMaps();
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(&offline::OfflineMaps::instance(), maps);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return maps->loaded(); }));
    EXPECT_FALSE(maps->serverBase().has_value()) << "nothing is asked of a server before signing in";
    EXPECT_TRUE(maps->mapsDir().startsWith(sandbox.dir.path())) << maps->mapsDir().toStdString();
    EXPECT_TRUE(sandbox.prefs->getString(offline::OfflineMaps::kAliveKey).has_value())
        << "the nightly check runs and stamps the app alive";

    server.once("POST", "/v1/auth/driver/login",
                fakes::Reply::json(Json{{"access_token", "a2"}, {"refresh_token", "r3"}, {"user", driver()}}));
    server.on("GET", "/v1/me", fakes::Reply::json(Json{{"user", driver()}}));
    test::run(app->session()->login(server.url(), "driver@example.com", "123456"));
    ASSERT_EQ(app->session()->state(), SessionState::ready);
    EXPECT_EQ(maps->serverBase(), app->api()->server());
}

TEST_F(StartupTest, ABluetoothCentralBringsTheTachographServiceAfterScreenCareAndFeedsThePositions)
{
    fakes::FakeBleCentral central(sandbox.clock);
    startApp(nullptr, &central);
    ASSERT_NE(app->tachoService(), nullptr);
    EXPECT_EQ(&tacho::TachoFiles::instance(), app->tachoFiles());
    EXPECT_EQ(app->positionService()->tacho(), app->tachoService());
    EXPECT_LT(steps.indexOf("screen care started"), steps.indexOf("tachograph service"));
    EXPECT_LT(steps.indexOf("tachograph service"), steps.indexOf("position service"));
    EXPECT_EQ(steps.indexOf("tachograph history"), steps.indexOf("tachograph service") + 1);
    ASSERT_NE(app->tachoHistory(), nullptr);
    EXPECT_EQ(tacho::TachoHistory::instance(), app->tachoHistory());
    EXPECT_EQ(app->tachoHistory()->filePath(), QDir(sandbox.dir.path()).filePath("support/tacho_history_queue.jsonl"));
    // No saved tachograph: the service opens its chooser instead of linking.
    EXPECT_EQ(app->tachoService()->link(), tacho::TachoLink::choose);

    app.reset(); // before the central it uses
}

TEST_F(StartupTest, WithoutABluetoothCentralThereIsNoTachographService)
{
    startApp();
    EXPECT_EQ(app->tachoService(), nullptr);
    EXPECT_FALSE(steps.contains("tachograph service"));
    EXPECT_EQ(tacho::TachoHistory::instance(), nullptr);
}

TEST_F(StartupTest, TheLocaleGoesOutAtTheFirstReadyAndOnChangesWhileReady)
{
    serverKnowsDriver();
    startApp();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("PUT", "/v1/me/locale") == 1; }));
    EXPECT_EQ(putsOf("bg"), 1);

    test::run(app->session()->logout());
    Lang::instance().set(Lang::kEnglish); // signed out: nothing is sent
    server.once("POST", "/v1/auth/driver/login",
                fakes::Reply::json(Json{{"access_token", "a2"}, {"refresh_token", "r3"}, {"user", driver()}}));
    test::run(app->session()->login(server.url(), "driver@example.com", "123456"));
    ASSERT_EQ(app->session()->state(), SessionState::ready);
    // Not sent again at the new sign-in; only a change of language while ready sends it.
    Lang::instance().set(Lang::kBulgarian);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("PUT", "/v1/me/locale") == 2; }));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return localeOfUser() == "bg"; }));
    EXPECT_EQ(putsOf("en"), 0);
    EXPECT_EQ(putsOf("bg"), 2);
}

TEST_F(StartupTest, ThePageFollowsTheSessionState)
{
    serverKnowsDriver();
    server.on("GET", "/v1/me", fakes::Reply::json(Json{{"user", driver()}}).after(1s));
    startApp();
    auto &nav = ui::Navigator::instance();
    EXPECT_EQ(nav.data(nav.index(0), ui::Navigator::SourceRole).toUrl(), RootView::sourceOf("starting"));
    shot(QStringLiteral("progress"));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("GET", "/v1/me") == 1; }));
    sandbox.clock.advance(1s);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return app->session()->state() == SessionState::ready; }));
    settle();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.data(nav.index(0), ui::Navigator::SourceRole).toUrl(), RootView::sourceOf("ready"));
    // The loads of a ready session end before it locks.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return allLoaded(); }));
    app->session()->lock();
    settle();
    EXPECT_EQ(nav.data(nav.index(0), ui::Navigator::SourceRole).toUrl(), RootView::sourceOf("needPin"));
    EXPECT_TRUE(texts().contains("Въведи PIN"));
}

TEST_F(StartupTest, TheWindowShowsTheStartingLookUntilItsAppPartIsMade)
{
    serverKnowsDriver();
    server.on("GET", "/v1/me", fakes::Reply::json(Json{{"user", driver()}}).after(1s));
    launch();
    ASSERT_FALSE(appPartMade()) << "the app part is made in the background, after start-up has returned";
    QQuickItem *look = find("startingLook");
    ASSERT_NE(look, nullptr);
    EXPECT_TRUE(look->isVisible());
    EXPECT_NE(look->property("item").value<QObject *>(), nullptr) << "the busy indicator is in the first frame";
    const QImage first = window->grabWindow();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixelColor(0, 0), ui::Theme::instance().surface()) << "the first frame has the app's ground";

    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return appPartMade(); }));
    settle();
    EXPECT_EQ(find("startingLook")->property("item").value<QObject *>(), nullptr)
        << "the starting page takes over, so one busy indicator turns";
    EXPECT_NE(find("startingPage"), nullptr);
    sandbox.clock.advance(1s);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return app->session()->state() == SessionState::ready; }));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return allLoaded(); }));
}

// The app part is made over several turns of the event loop; no frame shows a part of it.
TEST_F(StartupTest, NoFrameShowsTheAppPartHalfMade)
{
    launch();
    auto *shell = qobject_cast<QQuickItem *>(window->findChild<QObject *>(QStringLiteral("appShell")));
    ASSERT_NE(shell, nullptr);
    std::atomic<int> halfShown{0}, frames{0};
    // Looked at as each frame's scene is handed over, while the items stand still.
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] {
        ++frames;
        // The loader has its item once the whole of it is made; what it shows before is a part.
        if (shell->isVisible() && !shell->property("item").value<QObject *>())
            ++halfShown;
    }, Qt::DirectConnection);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
        window->update();
        return appPartMade() && frames > 0;
    }));
    window->disconnect(window, &QQuickWindow::beforeSynchronizing, nullptr, nullptr);
    EXPECT_EQ(halfShown, 0);
    EXPECT_TRUE(shell->isVisible());
}

TEST_F(StartupTest, WithTheSessionDecidedTheFirstFrameIsTheGroundAlone)
{
    launch();
    ASSERT_EQ(app->session()->state(), SessionState::needLogin);
    QQuickItem *look = find("startingLook");
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->property("item").value<QObject *>(), nullptr) << "no busy indicator flashes before the login page";
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return appPartMade(); }));
    settle();
    EXPECT_TRUE(texts().contains("Вход"));
}

TEST_F(StartupTest, APagePushedBeforeTheAppPartIsMadeStaysOverTheRootPage)
{
    launch();
    ASSERT_FALSE(appPartMade());
    auto &nav = ui::Navigator::instance();
    EXPECT_EQ(nav.data(nav.index(0), ui::Navigator::SourceRole).toUrl(), RootView::sourceOf("needLogin"));
    nav.push(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/PinScreen.qml")));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return appPartMade(); }));
    settle();
    ASSERT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.data(nav.index(0), ui::Navigator::SourceRole).toUrl(), RootView::sourceOf("needLogin"));
    EXPECT_TRUE(texts().contains("Въведи PIN"));
    EXPECT_FALSE(texts().contains("Вход")) << "only the top page shows";
}

// Pop-ups take the controls' style from the window, not from the page that opens them.
TEST_F(StartupTest, PopUpsTakeTheWindowsStyleAndFollowTheTheme)
{
    auto &theme = ui::Theme::instance();
    theme.setDark(true);
    startApp();
    QQmlComponent component(app->engine());
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
Popup {
    readonly property int theme: Material.theme
    readonly property color accent: Material.accent
    readonly property color foreground: Material.foreground
}
)", QUrl(QStringLiteral("qrc:/startup_test/StyledPopup.qml")));
    std::unique_ptr<QObject> popup(component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}}));
    ASSERT_NE(popup, nullptr) << component.errorString().toStdString();
    QMetaObject::invokeMethod(popup.get(), "open");
    settle();
    EXPECT_EQ(popup->property("theme").toInt(), 1) << "dark";
    EXPECT_EQ(popup->property("accent").value<QColor>(), theme.primary());
    EXPECT_EQ(popup->property("foreground").value<QColor>(), theme.onSurface());

    theme.setDark(false);
    settle();
    EXPECT_EQ(popup->property("theme").toInt(), 0) << "light";
    EXPECT_EQ(popup->property("accent").value<QColor>(), theme.primary());
    EXPECT_EQ(popup->property("foreground").value<QColor>(), theme.onSurface());
    theme.setDark(true);
}

// The app's QML engine fetches nothing over the network: a picture named by a remote URL (here
// the fake server, which records every request) fails without a request, and one from a file
// still loads. A map tile the app chose for a page comes through the app's tile client, without
// the session's token even from the API server's host; a tile address the app did not hand out
// fetches nothing.
TEST_F(StartupTest, TheAppsEngineFetchesNothingRemoteAndStillLoadsLocalPictures)
{
    serverKnowsDriver();
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage tile(8, 8, QImage::Format_RGB32);
        tile.fill(Qt::blue);
        tile.save(&buffer, "PNG");
    }
    server.on("GET", "/tiles/*", fakes::Reply::raw(png, "image/png"));
    startApp();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("GET", "/v1/me") > 0; }));
    const QString chosen = ui::TilePictures::instance().address(server.url() + QStringLiteral("/tiles/{z}/{x}/{y}.png"),
                                                                map::TileId{15, 18506, 12078});
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    const QString file = QDir(sandbox.dir.path()).filePath(QStringLiteral("dot.png"));
    ASSERT_TRUE(dot.save(file));
    QQmlComponent component(app->engine());
    component.setData(QStringLiteral(R"(
import QtQuick
Item {
    property alias remote: remote
    property alias local: local
    property alias tile: tile
    property alias madeUp: madeUp
    property alias outside: outside
    Image { id: remote; source: "%1/remote.png" }
    Image { id: local; source: "%2" }
    Image { id: tile; source: "%3" }
    Image { id: madeUp; source: "image://tile/999999" }
    Image { id: outside; source: "image://tile/%1/tiles/15/1/1.png" }
}
)").arg(server.url(), QUrl::fromLocalFile(file).toString(), chosen).toUtf8(),
                      QUrl(QStringLiteral("qrc:/startup_test/Pictures.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}}));
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    auto *remote = root->property("remote").value<QObject *>();
    auto *local = root->property("local").value<QObject *>();
    const auto statusOf = [](QObject *image) { return image->property("status").toInt(); };
    constexpr int ready = 1, error = 3; // Image.Ready, Image.Error
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return statusOf(remote) == error && statusOf(local) == ready; }))
        << statusOf(remote) << " " << statusOf(local);
    EXPECT_EQ(server.count("GET", "/remote.png"), 0);

    auto *tile = root->property("tile").value<QObject *>();
    auto *madeUp = root->property("madeUp").value<QObject *>();
    auto *outside = root->property("outside").value<QObject *>();
    ASSERT_TRUE(fakes::FakeServer::waitUntil(
        [&] { return statusOf(tile) == ready && statusOf(madeUp) == error && statusOf(outside) == error; }))
        << statusOf(tile) << " " << statusOf(madeUp) << " " << statusOf(outside);
    QStringList tiles;
    for (const auto &r : server.requests()) {
        if (r.path.startsWith(QStringLiteral("/tiles/"))) {
            tiles << r.path;
            EXPECT_TRUE(r.header("Authorization").isEmpty()) << r.header("Authorization").toStdString();
        } else if (r.path == QStringLiteral("/v1/me")) {
            EXPECT_FALSE(r.header("Authorization").isEmpty()) << "signed in";
        }
    }
    EXPECT_EQ(tiles, QStringList{"/tiles/15/18506/12078.png"});
}

TEST_F(StartupTest, AChangeOfLanguageRebuildsThePageAndDropsPushedPages)
{
    startApp();
    auto &nav = ui::Navigator::instance();
    EXPECT_TRUE(texts().contains("Вход")) << texts().join('|').toStdString() << nav.depth()
                                          << nav.data(nav.index(0), ui::Navigator::SourceRole).toString().toStdString();
    shot(QStringLiteral("login-bg"));
    nav.push(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/PinScreen.qml")));
    settle();
    ASSERT_EQ(nav.depth(), 2);

    Lang::instance().set(Lang::kEnglish);
    settle();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.data(nav.index(0), ui::Navigator::SourceRole).toUrl(), RootView::sourceOf("needLogin"));
    EXPECT_TRUE(texts().contains("Sign in"));
    EXPECT_FALSE(texts().contains("Вход"));
    shot(QStringLiteral("login-en"));
}

TEST_F(StartupTest, QtsOwnWordsFollowTheAppsLanguage)
{
    // The buttons of Qt's file dialog (the document picker) take their words from Qt's own catalogues.
    const auto button = [](const char *text) { return QCoreApplication::translate("QPlatformTheme", text); };
    startApp();
    EXPECT_EQ(button("Open"), QStringLiteral("Отваряне"));
    EXPECT_EQ(button("Cancel"), QStringLiteral("Отказ"));

    Lang::instance().set(Lang::kEnglish);
    EXPECT_EQ(button("Open"), QStringLiteral("Open"));
    EXPECT_EQ(button("Cancel"), QStringLiteral("Cancel"));

    Lang::instance().set(Lang::kBulgarian);
    EXPECT_EQ(button("Open"), QStringLiteral("Отваряне"));

    // They go with the app.
    app.reset();
    EXPECT_EQ(button("Open"), QStringLiteral("Open"));
}

namespace {

// A machine whose own language is `machine`, with the app set to `app` when it starts.
struct MachineAndApp {
    const char *machine;
    const char *app;
};

void PrintTo(const MachineAndApp &row, std::ostream *os) { *os << row.machine << ", app " << row.app; }

// The machine's language as Qt reads it: the default locale, which stands for the system's until set.
class StartupOnAMachine : public StartupTest, public ::testing::WithParamInterface<MachineAndApp> {
protected:
    StartupOnAMachine() { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().machine))); }
    ~StartupOnAMachine() override { QLocale::setDefault(m_machine); }

private:
    QLocale m_machine;
};

} // namespace

// Qt's words are the app's, whatever the machine's language, from the start and after each switch, and go
// with the app.
TEST_P(StartupOnAMachine, QtsOwnWordsAreTheAppsAndNotTheMachines)
{
    const auto button = [](const char *text) { return QCoreApplication::translate("QPlatformTheme", text); };
    const QMap<QString, QStringList> words{{Lang::kBulgarian, {"Отваряне", "Отказ"}},
                                           {Lang::kEnglish, {"Open", "Cancel"}}};
    const QString first = QString::fromLatin1(GetParam().app);
    const QString other = first == Lang::kEnglish ? Lang::kBulgarian : Lang::kEnglish;
    sandbox.prefs->setString(Lang::kPreference, first);
    startApp();
    for (const QString &lang : {first, other, first}) {
        Lang::instance().set(lang);
        EXPECT_EQ(QStringList({button("Open"), button("Cancel")}), words[lang]) << lang.toStdString();
    }
    app.reset();
    EXPECT_EQ(button("Open"), QStringLiteral("Open"));
}

INSTANTIATE_TEST_SUITE_P(Machines, StartupOnAMachine,
                         ::testing::Values(MachineAndApp{"bg_BG", "en"}, MachineAndApp{"bg_BG", "bg"},
                                           MachineAndApp{"en_US", "bg"}, MachineAndApp{"C", "en"}),
                         [](const auto &row) { return std::string(row.param.machine) + "_" + row.param.app; });

TEST_F(StartupTest, PopUpsFollowTheWindowFromTheStart)
{
    Notifier::instance().setForeground(true);
    startApp();
    EXPECT_EQ(Notifier::instance().foreground(), window->isActive());
    EXPECT_EQ(app->lifecycle()->state() == AppState::resumed, window->isActive());
    window->hide();
    settle();
    EXPECT_EQ(app->lifecycle()->state(), AppState::paused);
    EXPECT_FALSE(Notifier::instance().foreground());
}

TEST_F(StartupTest, TheReleaseCheckRunsOnTheInstalledBuildAndReturnsAfterAnHourAway)
{
    fakes::FakeAppLifecycle lifecycle{AppState::resumed};
    startApp(&lifecycle);
    sandbox.clock.advance(800ms);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("GET", "/v1/app/latest") == 1; }));
    EXPECT_EQ(server.requestsTo("GET", "/v1/app/latest").front().query, "platform=windows&build=57&channel=direct");
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return app->updater()->lastChecked().has_value(); }));

    lifecycle.setState(AppState::paused);
    sandbox.clock.advance(3'600s + 1us);
    lifecycle.setState(AppState::resumed);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("GET", "/v1/app/latest") == 2; }));
}

// The machine sleeps with the app in front: the wall clock jumps ahead while the monotonic one
// moves only by the seconds around the sleep, and the app is away from its last look before it.
class SleepTest : public StartupTest {
protected:
    // Starts a signed-in app on `lifecycle` and waits until its realtime link is subscribed, its
    // first loads and its first release check are answered, and only kept connections are open.
    void startSignedIn()
    {
        realtime.acceptToken(QStringLiteral("a1"));
        serverKnowsDriver();
        startApp(&lifecycle);
        sandbox.clock.advance(800ms);
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
            return subscribedOn(0) && allLoaded() && app->updater()->lastChecked().has_value();
        }));
        QObject::connect(&lifecycle, &AppLifecycle::stateChanged, [this](AppState s) {
            states << s;
            if (s == AppState::paused)
                leftAtWhenPaused = app->foregroundWatch()->leftAt();
        });
        server.clearRequests();
        acceptedBeforeSleep = server.acceptedConnections();
    }

    bool subscribedOn(int connection) const
    {
        return int(realtime.connections().size()) > connection
               && realtime.connections()[connection].subscribed == QStringList{QStringLiteral("private-user.5")};
    }

    // Asleep for `asleep` of wall time, then 15 s awake on both clocks.
    void sleepFor(Micros asleep)
    {
        sandbox.clock.setNow(sandbox.clock.now() + asleep);
        sandbox.clock.advance(15s);
    }

    // The connection a read of the messages goes out on.
    int messagesReadOn()
    {
        server.clearRequests();
        test::run(app->session()->refreshMessages());
        const auto reads = server.requestsTo("GET", "/v1/messages");
        return reads.size() == 1 ? reads.front().connection : -1;
    }

    fakes::FakeRealtimeService realtime{server, Session::fallbackRealtimeKey()};
    fakes::FakeAppLifecycle lifecycle{AppState::resumed};
    QList<AppState> states;
    std::optional<TimePoint> leftAtWhenPaused;
    int acceptedBeforeSleep = 0;
};

TEST_F(SleepTest, ANightAsleepIsTimeAwayAndWhatFollowsGoesOutOnNewConnectionsAtOnce)
{
    startSignedIn();
    const TimePoint lastAwake = sandbox.clock.now();
    sleepFor(9h);

    EXPECT_EQ(states, (QList<AppState>{AppState::paused, AppState::resumed}));
    EXPECT_TRUE(leftAtWhenPaused.has_value());
    const TimePoint leftAt = leftAtWhenPaused.value_or(TimePoint());
    EXPECT_LE(leftAt, lastAwake) << "away from the last look before the sleep";
    EXPECT_GT(leftAt, lastAwake - 5s);
    EXPECT_EQ(app->session()->state(), SessionState::ready);

    // The realtime link is made anew at once and its channel authorised again; what it may have
    // missed is fetched once it holds. The release check runs after the hours away.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return subscribedOn(1); }, 20s)) << "no new realtime link";
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return !realtime.connections()[0].open; }));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
        return server.count("GET", "/v1/messages") == 1 && server.count("GET", "/v1/my/tasks") == 1
               && server.count("GET", "/v1/app/latest") == 1;
    }));
    EXPECT_EQ(server.count("POST", "/broadcasting/auth"), 1);
    // None of it on a connection kept from before the sleep (the release feed has its own).
    for (const auto &r : server.requests()) {
        if (r.path != u"/v1/app/latest")
            EXPECT_GT(r.connection, acceptedBeforeSleep) << r.method.toStdString() << ' ' << r.path.toStdString();
    }
}

// A change of network while awake: once the transport finds the company's connections lost (the
// system gave one up under a call), the realtime link, most likely just as lost, is made anew at once
// and its channel authorised again, not when its ping goes unanswered; the connections of another
// origin (a tile server's) leave it alone.
TEST_F(SleepTest, TheCompanysConnectionsFoundLostBringTheRealtimeLinkBackAtOnce)
{
    startSignedIn();
    net::HttpTransport &transport = app->api()->transport();
    emit transport.connectionsLost(QStringLiteral("https://tiles.example.test:443"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(fakes::FakeServer::waitUntil([&] { return subscribedOn(1); }, 300ms)) << "renewed for another origin";

    emit transport.connectionsLost(net::HttpTransport::originOf(QUrl(app->api()->server())));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return subscribedOn(1); }, 20s)) << "no new realtime link";
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return !realtime.connections()[0].open; }));
    EXPECT_EQ(server.count("POST", "/broadcasting/auth"), 1);
}

TEST_F(SleepTest, OnlyTheWallClockGainingMoreThanAMinuteCountsAndAWeekendAsleepLocksTheSession)
{
    // A minute to midnight: awake, both clocks cross it together.
    sandbox.clock.setNow(fromDateTime(test::utc(2025, 3, 9, 23, 59)) + 40s);
    startSignedIn();
    sandbox.clock.advance(30s);
    EXPECT_LE(messagesReadOn(), acceptedBeforeSleep) << "read on a kept connection";
    // A wall clock set 59 s ahead.
    sleepFor(59s);
    EXPECT_LE(messagesReadOn(), acceptedBeforeSleep) << "read on a kept connection";
    EXPECT_TRUE(states.isEmpty());
    EXPECT_EQ(realtime.connections().size(), 1u);
    EXPECT_EQ(app->session()->state(), SessionState::ready);

    sleepFor(73h);
    EXPECT_EQ(states, (QList<AppState>{AppState::paused, AppState::resumed}));
    EXPECT_EQ(app->session()->state(), SessionState::needPin) << "the PIN is asked after more than 72 h away";
}

TEST_F(StartupTest, AForcedDialogIgnoresOutsideClicksAndEscape)
{
    server.on("GET", "/v1/app/latest",
              fakes::Reply::json(Json{{"version", "1.8.0"},
                                      {"build", 58},
                                      {"url", "file:///tmp/x"},
                                      {"mandatory", true},
                                      {"notes", "Поправки в свалянето на картата.\nПо-бърз вход.\nНови текстове."}}));
    startApp();
    sandbox.clock.advance(800ms);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([] { return ui::UpdateDialogHost::instance().dialog() != nullptr; }));
    settle();
    ASSERT_NE(find("card"), nullptr);
    EXPECT_EQ(find("later")->isVisible(), false);
    EXPECT_GE(find("update")->width(), 140);
    EXPECT_GE(find("update")->height(), 48);
    EXPECT_TRUE(texts().contains("Има нова версия – трябва да обновиш приложението."));
    shot(QStringLiteral("update-forced"));

    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_NE(ui::UpdateDialogHost::instance().dialog(), nullptr) << "a forced dialog stays";

    // A link that is not a web address is not opened; "По-късно" becomes available.
    auto *update = find("update");
    QTest::mouseClick(window, Qt::LeftButton, {},
                      update->mapToScene(QPointF(update->width() / 2, update->height() / 2)).toPoint());
    settle();
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(find("error")->isVisible());
    EXPECT_TRUE(find("later")->isVisible());
    shot(QStringLiteral("update-forced-error"));
    auto *later = find("later");
    QTest::mouseClick(window, Qt::LeftButton, {},
                      later->mapToScene(QPointF(later->width() / 2, later->height() / 2)).toPoint());
    settle();
    EXPECT_EQ(ui::UpdateDialogHost::instance().dialog(), nullptr);
}

TEST_F(StartupTest, APlainDialogClosesOnAnOutsideClick)
{
    server.on("GET", "/v1/app/latest",
              fakes::Reply::json(Json{{"version", "1.8.0"},
                                      {"build", 58},
                                      {"url", "https://example.com/get"},
                                      {"action", "store"},
                                      {"channel", "microsoft_store"}}));
    startApp();
    sandbox.clock.advance(800ms);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([] { return ui::UpdateDialogHost::instance().dialog() != nullptr; }));
    settle();
    EXPECT_TRUE(find("later")->isVisible());
    EXPECT_TRUE(texts().contains("Новата версия е в Microsoft Store."));
    shot(QStringLiteral("update-plain"));
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(ui::UpdateDialogHost::instance().dialog(), nullptr);
    EXPECT_FALSE(app->updater()->postponedBuild().has_value()) << "closing is not putting off";

    // Shown again by the driver's own check, it closes with Escape too.
    auto check = test::start(app->updater()->checkNow());
    ASSERT_TRUE(fakes::FakeServer::waitUntil([] { return ui::UpdateDialogHost::instance().dialog() != nullptr; }));
    settle();
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(ui::UpdateDialogHost::instance().dialog(), nullptr);
    EXPECT_EQ(test::finish(check).value, UpdateCheck::newer);
}

TEST_F(StartupTest, TheFirstReleaseDialogTakesTheKeysAtOnce)
{
    server.on("GET", "/v1/app/latest",
              fakes::Reply::json(Json{{"version", "1.8.0"}, {"build", 58}, {"url", "https://example.com/get"}}));
    startApp();
    sandbox.clock.advance(800ms);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([] { return ui::UpdateDialogHost::instance().dialog() != nullptr; }));
    settle();
    ASSERT_NE(find("card"), nullptr);
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(ui::UpdateDialogHost::instance().dialog(), nullptr) << "Escape reaches the dialog the first time it shows";
}

TEST_F(StartupTest, APopUpShowsOverThePageAndRunsItsAction)
{
    startApp();
    auto &notifier = Notifier::instance();
    int actions = 0;
    notifier.popup("Нова задача", "тяло", "assignment", "Към задачите", [&] { ++actions; });
    settle();
    QQuickItem *action = find("popupAction");
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isVisible());
    EXPECT_TRUE(texts().contains("Нова задача"));
    QTest::mouseClick(window, Qt::LeftButton, {},
                      action->mapToScene(QPointF(action->width() / 2, action->height() / 2)).toPoint());
    settle();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(notifier.popupCount(), 0);
}

TEST_F(StartupTest, TheGroundFillsThePageInPlaceAndLeavesBlackBesideItWhenMoved)
{
    startApp();
    auto &care = ScreenCare::instance();
    const QColor surface = ui::Theme::instance().surface();
    const int middle = window->height() / 2; // the login page leaves both side edges empty there
    QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixelColor(0, middle), surface);
    EXPECT_EQ(shot.pixelColor(window->width() - 1, middle), surface);

    care.setProtect(true);
    for (int i = 0; i < 8 && care.shift().isNull(); ++i)
        test::run(care.tick());
    ASSERT_FALSE(care.shift().isNull());
    settle();
    shot = window->grabWindow();
    const QPoint shift = care.shift().toPoint();
    const int gapX = shift.x() > 0 ? 0 : window->width() - 1; // the column the page moved away from
    const int pageX = shift.x() > 0 ? shift.x() : window->width() - 1 + shift.x();
    if (shift.x() != 0) {
        EXPECT_EQ(shot.pixelColor(gapX, middle), QColor(Qt::black));
        EXPECT_EQ(shot.pixelColor(pageX, middle), surface);
    }
    if (shift.y() != 0) {
        const int gapY = shift.y() > 0 ? 0 : window->height() - 1;
        EXPECT_EQ(shot.pixelColor(window->width() / 4, gapY), QColor(Qt::black));
    }
    care.setProtect(false);
    settle();
    EXPECT_EQ(window->grabWindow().pixelColor(0, middle), surface);
}
