/*
 * Drives ui::HomeShellController from start to end against a fake server and fake ports, and
 * checks what comes out: requests, tabs, pop-ups, snacks and installed hooks. Replies that the
 * start depends on are registered before startReady(), and the shell is started after it. Events
 * then arrive as position fixes, tachograph links, realtime pushes or taps, and waitUntil holds
 * the checks back until the network side has caught up. The hooks sit in shared objects and
 * statics such as tacho::Travel::instance(), so the shell started last holds them, and several
 * tests depend on that.
 */
#include "home_shell_kit.h"

#include "i18n/lang.h"
#include "private_bus.h"
#include "ui/dbus_notification_port.h"

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

namespace {

// Builds an assigned delivery task. An empty entry in stopNames gives a stop whose name stays
// unset, and an empty list gives a task without stops. The tests pass id 0 for a free navigation,
// one that belongs to no task.
TaskModel task(std::int64_t id, std::optional<QString> number, QStringList stopNames)
{
    TaskModel t;
    t.id = id;
    t.number = std::move(number);
    t.title = QStringLiteral("Доставка");
    t.status = QStringLiteral("assigned");
    // Stop ids derive from the task id and are incremented before use: task 17 with two names gets
    // stops 171 and 172.
    std::int64_t stopId = id * 10;
    for (const QString &name : stopNames) {
        StopModel s;
        s.id = ++stopId;
        s.type = QStringLiteral("delivery");
        if (!name.isEmpty())
            s.name = name;
        t.stops.append(s);
    }
    return t;
}

// Without a sender, senderName stays unset. The creation time is fixed, in local time, because a
// pop-up body checked below spells it out as 01.03.2026 07:09.
MessageModel message(std::int64_t id, QString audience, std::optional<QString> sender = std::nullopt)
{
    MessageModel m;
    m.id = id;
    m.body = QStringLiteral("Обади се");
    m.audience = std::move(audience);
    m.senderName = std::move(sender);
    m.createdAt = QDateTime(QDate(2026, 3, 1), QTime(7, 9));
    return m;
}

// Sets the language before the test body runs, since the expected titles, labels and snacks are
// compared as Bulgarian text. Lang is a process-wide singleton, so the setting outlives the
// fixture.
class HomeShell : public ShellFixture {
protected:
    HomeShell() { Lang::instance().set(Lang::kBulgarian); }
};

// --- start and end ------------------------------------------------------------------------------

TEST_F(HomeShell, StartsInItsOrderAndEndsTakingBackOnlyItsOwn)
{
    startReady();
    // Answers "later" without suspending, so a long-stop question would finish at once instead of
    // waiting for a driver.
    asks = [](QQuickItem *, Session &, parking::LongStop) -> QCoro::Task<parking::LongStopAnswer> {
        co_return parking::LongStopAnswer::later;
    };
    ui::HomeShellController &a = startShell();
    ASSERT_NE(a.longStop(), nullptr);
    EXPECT_TRUE(a.longStop()->started());
    EXPECT_EQ(parking::LongStopPrompter::running(), a.longStop());
    // The whole list is compared, so adding, dropping or moving a start step fails here and has to
    // be a deliberate change.
    EXPECT_EQ(steps, QStringList({"listeners", "position uploader", "tacho history", "card files", "day distances",
                                  "travel", "card activities", "session callbacks", "navigation hooks", "notifier",
                                  "long stops"}));
    auto &travel = tacho::Travel::instance();
    auto &activities = tacho::CardActivities::instance();
    EXPECT_EQ(travel.owner(), QStringLiteral("5"));
    EXPECT_TRUE(positions->hasUploader() && files.hasUploader() && files.analysisFetcher && files.onSent);
    EXPECT_TRUE(history.uploader && distances.hasFetcher());
    EXPECT_TRUE(travel.fetcher && travel.bordersFetcher && activities.fetcher);
    EXPECT_TRUE(session->onNewTask && session->onNewMessage && session->onLiveUntil);
    EXPECT_TRUE(ui::NavigationScreen::startHook && ui::NavigationScreen::menuHook);
    EXPECT_TRUE(notifier.hasTapHandler());

    // B takes every slot over; A's end leaves them all to B.
    ui::HomeShellController &b = startShell();
    // The older shell ends while the newer one runs. Clearing a slot without checking who filled
    // it would wipe B's functions and fail the checks that follow.
    a.end();
    EXPECT_EQ(a.longStop(), nullptr);
    EXPECT_EQ(parking::LongStopPrompter::running(), b.longStop());
    EXPECT_TRUE(positions->hasUploader() && files.hasUploader() && files.analysisFetcher && files.onSent);
    EXPECT_TRUE(history.uploader && distances.hasFetcher());
    EXPECT_TRUE(travel.fetcher && travel.bordersFetcher && activities.fetcher);
    EXPECT_TRUE(session->onNewTask && session->onNewMessage && session->onLiveUntil);
    EXPECT_TRUE(ui::NavigationScreen::menuHook);
    // A filled hook does not show whose it is, so it is called: the navigation count rises on B
    // and stays 0 on A. Opening also moves B to the map tab, which the last check of this test
    // builds on.
    ui::NavigationScreen::open(nullptr, *positions, *session, std::nullopt, task(0, {}, {}));
    EXPECT_EQ(b.navGen(), 1);
    EXPECT_EQ(a.navGen(), 0);
    EXPECT_EQ(b.current(), "map");
    int menus = 0;
    QObject::connect(&b, &ui::HomeShellController::menuRequested, [&] { ++menus; });
    ui::NavigationScreen::menuHook();
    EXPECT_EQ(menus, 1);

    // B's end empties them; the travel owner and the tap handler stay.
    b.end();
    EXPECT_EQ(parking::LongStopPrompter::running(), nullptr);
    // Here the conditions are joined with "or" under EXPECT_FALSE, so one slot left filled is
    // enough to fail. The checks above use "and" under EXPECT_TRUE, where one empty slot fails.
    EXPECT_FALSE(positions->hasUploader() || files.hasUploader() || files.analysisFetcher || files.onSent);
    EXPECT_FALSE(history.uploader || distances.hasFetcher());
    EXPECT_FALSE(travel.fetcher || travel.bordersFetcher || activities.fetcher);
    EXPECT_FALSE(session->onNewTask || session->onNewMessage || session->onLiveUntil);
    EXPECT_FALSE(ui::NavigationScreen::startHook || ui::NavigationScreen::menuHook);
    EXPECT_EQ(travel.owner(), QStringLiteral("5"));
    EXPECT_TRUE(notifier.hasTapHandler());
    test::run(notifier.init());
    // The payload matters: on a running shell a tap on "messages" opens the chat. B was left on
    // the map, so still finding "map" afterwards shows that the tap did nothing.
    test::run(notifier.system(3, "x", "y", "messages"));
    port.tap(3); // reaches an ended shell: nothing happens
    EXPECT_EQ(b.current(), "map");
}

// --- automatic arrival --------------------------------------------------------------------------

TEST_F(HomeShell, MarksArrivalOnceAtTheCurrentStopOfAcceptedTasks)
{
    // The two sides of the arrival radius: a stop at exactly 300 m counts as reached, one at 301 m
    // does not.
    const double at300 = latAt(300);
    const double at301 = latAt(301);
    // Task 1 has its first stop done, so stop 12 is the current one. In task 5 the current stop 51
    // has already arrived, and the pending stop 52 behind it must not be marked early even though
    // it is just as near.
    const Json tasks = Json::array({
        taskJson(1, "accepted", Json::array({stopJson(11, "done", at300), stopJson(12, "pending", at300, "Склад Юг")})),
        taskJson(2, "in_progress", Json::array({stopJson(21, "en_route", at300)})),
        taskJson(3, "assigned", Json::array({stopJson(31, "pending", at300)})),
        taskJson(4, "completed", Json::array({stopJson(41, "pending", at300)})),
        taskJson(5, "accepted", Json::array({stopJson(51, "arrived", at300), stopJson(52, "pending", at300)})),
        taskJson(6, "accepted", Json::array({stopJson(61, "pending", at301)})),
    });
    server.on("GET", "/v1/my/tasks", Reply::json(tasks));
    server.on("POST", "/v1/stops/12/status", Reply::json(Json::object()));
    // Stop 21 is within reach but the server refuses it, which separates "tried" from "succeeded"
    // in the checks below.
    server.on("POST", "/v1/stops/21/status", Reply::json(Json{{"message", "Server Error"}}, 500));
    startReady();
    startShell();

    fixAt(kLat);
    // Each call goes on a connection of its own: the refused one is waited for as well as the
    // taken one (its snack and the reload after it).
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
        return !snacks.isEmpty() && server.count("GET", "/v1/my/tasks") > 0 && server.count("POST", "/v1/stops/21/status") > 0;
    }));
    // Two tasks, two calls: the stop 300 m away is reached, 301 m is not; "assigned", "completed"
    // and a task whose current stop is already "arrived" get none.
    auto posts = server.requestsTo("POST", "/v1/stops/12/status");
    // Stops the test here if the count is wrong, because the next line reads posts[0].
    ASSERT_EQ(posts.size(), 1u);
    // Comparing the dumps covers the complete body, so a missing or an extra field fails too. The
    // coordinates sent are those of the fix, not of the stop.
    EXPECT_EQ(posts[0].json()->dump(),
              (Json{{"status", "arrived"}, {"automatic", true}, {"lat", kLat}, {"lng", kLng}}).dump());
    EXPECT_EQ(server.count("POST", "/v1/stops/21/status"), 1);
    for (const char *other : {"/v1/stops/31/status", "/v1/stops/41/status", "/v1/stops/52/status", "/v1/stops/61/status"})
        EXPECT_EQ(server.count("POST", other), 0) << other;
    // A single snack, naming stop 12: the refused call for stop 21 must not announce an arrival.
    EXPECT_EQ(snacks, QStringList({"Пристигане отбелязано автоматично: Склад Юг"}));

    // Later fixes send neither again, though stop 21 failed.
    fixAt(kLat + 1e-6);
    fixAt(kLat);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count("POST", "/v1/stops/12/status"), 1);
    EXPECT_EQ(server.count("POST", "/v1/stops/21/status"), 1);
    // Holds the refused stop 21 beside the accepted stop 12. An attempt is remembered whatever its
    // outcome, which is why the later fixes send nothing more.
    EXPECT_EQ(ShellFixture::shells.front()->autoArrived(), (QSet<std::int64_t>{12, 21}));
}

// --- boarding by tachograph ---------------------------------------------------------------------

TEST_F(HomeShell, BoardsByTheLinkedTachographOncePerName)
{
    server.on("POST", "/v1/my/vehicle",
              Reply::json(Json{{"assignment",
                                {{"vehicle", {{"id", 42}, {"plate", "CA1234AB"}, {"type", "truck"}}},
                                 {"trailer", {{"id", 43}, {"plate", "CB5678XX"}, {"type", "trailer"}}}}}}));
    startReady();
    ui::HomeShellController &shell = startShell();

    // Neither of these two may board: the first has a name but no link, the second a link whose
    // name is blank once trimmed.
    link.show(false, QStringLiteral("  SE5000 7  "));
    link.show(true, QStringLiteral("  "));
    EXPECT_EQ(server.count("POST", "/v1/my/vehicle"), 0);
    link.show(true, QStringLiteral("  SE5000 7  "));
    // Repeats the name before the first call has been answered. The shell therefore has to
    // remember a name when it sends the call; waiting for the reply would board twice.
    link.show(true, QStringLiteral("  SE5000 7  "));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !snacks.isEmpty(); }));
    // The outer spaces are trimmed and the inner one is kept: "  SE5000 7  " goes out as "SE5000
    // 7".
    EXPECT_EQ(onlyBody("POST", "/v1/my/vehicle").dump(), (Json{{"tachograph_name", "SE5000 7"}}).dump());
    EXPECT_EQ(snacks, QStringList({"Качен на CA1234AB + CB5678XX по тахографа"}));
    EXPECT_EQ(shell.lastTacho(), "SE5000 7");

    // Boarded: nothing; after leaving, the same name is not tried again.
    link.show(true, QStringLiteral("DTCO 4.1"));
    server.on("DELETE", "/v1/my/vehicle", Reply::empty());
    test::run(session->leaveVehicle());
    // The final count of 1 covers two cases: another name linked while boarded, and this one
    // linked again after leaving. The name passed over in between must not make the shell forget
    // the one it has already tried.
    link.show(true, QStringLiteral("SE5000 7"));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count("POST", "/v1/my/vehicle"), 1);
}

// --- the installed functions --------------------------------------------------------------------

TEST_F(HomeShell, InstalledFunctionsCallTheServerPaths)
{
    server.on("GET", "/v1/*", Reply::json(Json{{"ok", true}}));
    quietLoads();
    // Has to win over the catch-all reply above, because the vehicle_id=42 expected in the upload
    // comes from this assignment.
    server.on("GET", "/v1/my/vehicle",
              Reply::json(Json{{"assignment", {{"vehicle", {{"id", 42}, {"plate", "CA1234AB"}, {"type", "truck"}}}}}}));
    server.on("POST", "/v1/tacho/files", Reply::json(Json{{"file", {{"id", 1}}}}, 201));
    startReady();
    ui::HomeShellController &shell = startShell();
    // The card uploader's first pass asks for the analysis, the daily distances for their days.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
        return server.count("GET", "/v1/my/tacho/analysis") == 1 && server.count("GET", "/v1/my/distance") == 1;
    }));
    // Drops the requests made by the start itself, so the list below holds just the direct calls.
    // Clearing before the wait has finished would let a late start request slip into it.
    server.clearRequests();

    test::run(shell.dayKm("2026-02-23", "2026-03-01"));
    test::run(shell.travel(""));
    test::run(shell.travel("q=1"));
    test::run(shell.cardAnalysis());
    test::run(shell.borders());
    // This function takes a path with its query already attached and gets the /v1 prefix added,
    // whereas travel() takes the bare query.
    test::run(shell.activity("/my/tacho/activity/months?tz=utc"));
    QStringList asked;
    // Puts path and query together again. The question mark is added only for a non-empty query,
    // so travel("") has to show up as plain /v1/my/travel.
    for (const auto &r : server.requests())
        asked << r.path + (r.query.isEmpty() ? QString() : "?" + QString::fromUtf8(r.query));
    // The order is part of the check and is predictable, because test::run finishes one call
    // before the next begins.
    EXPECT_EQ(asked, QStringList({"/v1/my/distance?from=2026-02-23&to=2026-03-01", "/v1/my/travel",
                                  "/v1/my/travel?q=1", "/v1/my/tacho/analysis", "/v1/maps/bans/borders",
                                  "/v1/my/tacho/activity/months?tz=utc"}));

    QFile card(QDir(sandbox.dir.path()).filePath("C_1.DDD"));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write("card");
    // QFile buffers its writes; closing puts the bytes on disk before the upload opens the file by
    // its path.
    card.close();
    tacho::TachoFile file;
    file.path = card.fileName();
    // The caller supplies kind and source. The shell adds the boarded vehicle's id after them, and
    // the file itself comes as the last part.
    test::run(shell.uploadCard(file, {{"kind", "card"}, {"source", "bluetooth"}}));
    const auto posts = server.requestsTo("POST", "/v1/tacho/files");
    ASSERT_EQ(posts.size(), 1u);
    const auto parts = posts[0].parts();
    ASSERT_TRUE(parts);
    QStringList fields;
    // The file part is reduced to a marker, so its presence and position are checked but not its
    // bytes.
    for (const auto &p : *parts)
        fields << p.name + "=" + (p.fileName ? QStringLiteral("<file>") : QString::fromUtf8(p.data));
    EXPECT_EQ(fields, QStringList({"kind=card", "source=bluetooth", "vehicle_id=42", "file=<file>"}));
}

// --- tabs and navigation ------------------------------------------------------------------------

TEST_F(HomeShell, TabsFollowTheBoardedVehicle)
{
    // The weight limit is tested from both sides: a van of 3500 kg has no tacho tab, one of 3501
    // kg has it. With nothing boarded the tab is there as well, and the tasks tab shows the
    // vehicles page instead.
    const struct {
        const char *name;
        Json assignment;
        QStringList tabs;
        const char *tasksPage;
    } cases[] = {
        {"nothing boarded", Json(), {"tasks", "map", "tacho", "chat", "more"}, "vehicles"},
        {"van of 3500 kg",
         Json{{"vehicle", {{"id", 7}, {"plate", "B1"}, {"type", "van"}, {"max_weight_kg", 3500}}}},
         {"tasks", "map", "chat", "more"},
         "tasks"},
        {"van of 3501 kg",
         Json{{"vehicle", {{"id", 7}, {"plate", "B1"}, {"type", "van"}, {"max_weight_kg", 3501}}}},
         {"tasks", "map", "tacho", "chat", "more"},
         "tasks"},
    };
    startReady();
    for (const auto &c : cases) {
        // A default Json is null, so the first case sends "assignment": null, meaning nothing is
        // boarded.
        server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", c.assignment}}));
        test::run(session->loadAssignment());
        // A new shell in each round, gone at its end, so a tab chosen in one case cannot carry
        // over into the next.
        ui::HomeShellController shell(services());
        shell.start();
        EXPECT_EQ(shell.tabs(), c.tabs) << c.name;
        EXPECT_EQ(shell.tasksPage(), c.tasksPage) << c.name;
        QStringList menu;
        for (const QVariant &row : shell.menuRows())
            menu << row.toMap().value("label").toString();
        // The menu repeats the visible tabs and adds two fixed rows: five tabs give 7 rows, four
        // give 6. The first extra row therefore sits at index tabs.size().
        EXPECT_EQ(menu.size(), c.tabs.size() + 2) << c.name;
        EXPECT_EQ(menu[c.tabs.size()], "Забрани за камиони");
        EXPECT_EQ(menu.last(), "Къде съм бил");
        shell.goTab("tacho");
        // Asking for a tab the vehicle does not have lands on the tasks, as with the 3500 kg van.
        EXPECT_EQ(shell.current(), c.tabs.contains("tacho") ? "tacho" : "tasks") << c.name;
    }

    // A hidden tab falls back without being forgotten.
    ui::HomeShellController shell(services());
    // The session still holds the 3501 kg van from the last round, so the tacho tab exists when it
    // is chosen here.
    shell.start();
    shell.goTab("tacho");
    server.on("GET", "/v1/my/vehicle",
              Reply::json(Json{{"assignment", {{"vehicle", {{"id", 8}, {"plate", "C1"}, {"type", "car"}}}}}}));
    // A car hides the tab while the shell is running. The shown tab becomes "tasks" but the choice
    // is kept, so boarding the truck below brings the tacho tab back without another goTab. The
    // truck carries no weight; its type is enough.
    test::run(session->loadAssignment());
    EXPECT_EQ(shell.current(), "tasks");
    EXPECT_EQ(shell.chosenTab(), "tacho");
    server.on("GET", "/v1/my/vehicle",
              Reply::json(Json{{"assignment", {{"vehicle", {{"id", 9}, {"plate", "T1"}, {"type", "truck"}}}}}}));
    test::run(session->loadAssignment());
    EXPECT_EQ(shell.current(), "tacho");
}

TEST_F(HomeShell, EveryNavigationStartBuildsAFreshPageOnTheMapTab)
{
    startReady();
    ui::HomeShellController &shell = startShell();
    // Raises the depth to 2, so the depth of 1 after startNav proves that the page was taken off
    // and the map tab is not covered.
    navigator.push(QStringLiteral("qrc:/task.qml")); // the task page the start came from
    shell.startNav(task(4, {}, {"Склад"}), task(4, {}, {"Склад"}).stops.first());
    EXPECT_EQ(shell.navKey(), "nav1");
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(shell.current(), "map");
    EXPECT_FALSE(shell.barVisible());
    EXPECT_EQ(shell.navTarget(), "Склад");

    shell.goTab("tasks");
    EXPECT_TRUE(shell.barVisible());
    // Index 1 is the map's entry in the bar. Its label and icon change while a navigation runs,
    // even when another tab is shown.
    const QVariantMap map = shell.destinations().at(1).toMap();
    EXPECT_EQ(map.value("label").toString(), "Навигация");
    EXPECT_EQ(map.value("chosenIcon").toString(), "navigation");

    // Starts a second navigation without ending the first. The key moves from nav1 to nav2, which
    // marks it as a new page rather than the old one with another target.
    shell.startNav(task(0, {}, {}), std::nullopt);
    EXPECT_EQ(shell.navKey(), "nav2");
    shell.openNavTask(); // a free navigation's task: only the tab
    EXPECT_EQ(shell.current(), "tasks");
    EXPECT_EQ(navigator.depth(), 1);
    // The contrast to the free navigation above: a task with a real id opens its page, so the
    // depth grows to 2.
    shell.openTask(task(4, {}, {}));
    EXPECT_EQ(navigator.depth(), 2);

    // The bar is hidden on the map tab during a navigation. Returning there first means that its
    // visibility after endNav() comes from the end and not from the tab.
    shell.goTab("map");
    shell.endNav();
    EXPECT_FALSE(shell.navigating());
    EXPECT_EQ(shell.current(), "map");
    EXPECT_TRUE(shell.barVisible());
    EXPECT_EQ(shell.destinations().at(1).toMap().value("label").toString(), "Карта");
}

// --- pop-ups and notifications ------------------------------------------------------------------

TEST_F(HomeShell, NewTasksAndMessagesPopUpInFrontAndNotifyBehind)
{
    server.on("POST", "/v1/messages/read", Reply::empty());
    sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc())));
    startReady();
    ui::HomeShellController &shell = startShell();
    test::run(notifier.init());

    // In front: a pop-up whose action opens the tasks.
    shell.goTab("more");
    // Takes the full route from the realtime event through the session's callback to the shell.
    // The newTask call further down enters at the shell directly.
    realtime.push("task.updated", Json{{"task", {{"id", 17}, {"number", "T-5"}, {"title", "Доставка"}, {"status", "assigned"},
                                                 {"stops", Json::array({stopJson(1, "pending", kLat, "София"),
                                                                        stopJson(2, "pending", kLat, "Пловдив")})}}}});
    ASSERT_NE(notifier.currentPopup(), nullptr);
    EXPECT_EQ(notifier.currentPopup()->title, "Нова задача T-5");
    EXPECT_EQ(notifier.currentPopup()->body, "Доставка\nСофия → Пловдив");
    EXPECT_EQ(notifier.currentPopup()->icon, "assignment");
    notifier.closePopup(true);
    EXPECT_EQ(shell.current(), "tasks");
    // Without a number the title ends after the words, with no trailing space, and without stops
    // the body has no second line.
    shell.newTask(task(18, {}, {}));
    EXPECT_EQ(notifier.currentPopup()->title, "Нова задача");
    EXPECT_EQ(notifier.currentPopup()->body, "Доставка");
    notifier.dismissAll();

    // Behind: system notifications with their ids and payloads.
    notifier.setForeground(false);
    shell.newTask(task(17, QStringLiteral("T-5"), {"София", "Пловдив"}));
    // No sender_name is given, so the title falls back to "Диспечер", while the audience "all"
    // supplies "до всички".
    realtime.push("message.created", Json{{"message", {{"id", 55}, {"body", "Внимание"}, {"from_driver", false},
                                                       {"audience", "all"}}}});
    QCoreApplication::processEvents();
    ASSERT_EQ(port.shown.size(), 2);
    EXPECT_EQ(port.shown[0].id, 17);
    EXPECT_EQ(port.shown[0].title, "Нова задача T-5");
    EXPECT_EQ(port.shown[0].payload, "tasks");
    // Message ids are shifted by 100000, so 55 becomes 100055, while tasks keep their own id.
    // Unshifted, message 17 would share a notification id with task 17.
    EXPECT_EQ(port.shown[1].id, 100055);
    EXPECT_EQ(port.shown[1].title, "Съобщение до всички от Диспечер");
    EXPECT_EQ(port.shown[1].body, "Внимание");
    EXPECT_EQ(port.shown[1].payload, "messages");

    // Taps: "messages" opens the chat, anything else the tasks.
    port.tap(100055);
    EXPECT_EQ(shell.current(), "chat");
    test::run(notifier.system(9, "x", "y", ""));
    port.tap(9);
    EXPECT_EQ(shell.current(), "tasks");

    // On the chat tab with nothing over it: read at once; with a dialog open: a pop-up.
    notifier.setForeground(true);
    shell.goTab("chat");
    // Opening the chat sends a read call of its own. It is waited for and cleared, so the next
    // count of 1 can belong only to the new message.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("POST", "/v1/messages/read") == 1; }));
    server.clearRequests();
    realtime.push("message.created", Json{{"message", {{"id", 56}, {"body", "Къде си?"}, {"from_driver", false},
                                                       {"sender_name", "Мария"}}}});
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("POST", "/v1/messages/read") == 1; }));
    EXPECT_EQ(session->unread(), 0);
    EXPECT_EQ(notifier.currentPopup(), nullptr);
    // The chat is still the current tab, but with something over it the driver does not see the
    // message. It then has to pop up instead of being marked read.
    navigator.overlayOpened();
    shell.newMessage(message(57, "vehicle", QStringLiteral("Мария")));
    ASSERT_NE(notifier.currentPopup(), nullptr);
    EXPECT_EQ(notifier.currentPopup()->title, "Съобщение до камиона от Мария");
    EXPECT_EQ(notifier.currentPopup()->body, "Обади се\n\n01.03.2026 07:09");
    EXPECT_EQ(notifier.currentPopup()->icon, "chat");
    navigator.overlayClosed();
    notifier.dismissAll();
}

TEST_F(HomeShell, ANewTaskBehindWithNoNotificationServicePopsUpInTheApp)
{
    PrivateBus bus({QStringLiteral("shell-notices")});
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // Connects to a bus of the test's own, so a notification service on the developer's desktop
    // cannot answer.
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address, QStringLiteral("shell-notices"));
    ASSERT_TRUE(connection.isConnected());
    DBusNotificationPort desktop(connection); // nobody answers for notifications on this bus
    Notifier notices(desktop);
    notices.setForeground(false); // the window is shown but another one is active
    startReady();
    // Built by hand instead of through startShell(), because this shell must use the local
    // notifier whose port has nobody behind it.
    ui::HomeShellController::Services s = services();
    s.notifier = &notices;
    // The fixture's list owns the shell, so it would outlive the local notifier, port and
    // connection if it were left there.
    shells.push_back(std::make_unique<ui::HomeShellController>(s));
    ui::HomeShellController &shell = *shells.back();
    shell.start();
    test::run(notices.init());
    ASSERT_FALSE(notices.ready());

    realtime.push("task.updated", Json{{"task", {{"id", 19}, {"number", "T-6"}, {"title", "Доставка"}, {"status", "assigned"},
                                                 {"stops", Json::array({stopJson(1, "pending", kLat, "Русе")})}}}});
    // The pop-up comes after the system route has failed, and a D-Bus call without an answer may
    // run to its timeout, 25 seconds by default. The limit has to stay well above that.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return notices.currentPopup() != nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(notices.currentPopup()->title, "Нова задача T-6");
    EXPECT_EQ(notices.currentPopup()->body, "Доставка\nРусе");
    notices.closePopup(true);
    EXPECT_EQ(shell.current(), "tasks");
    // Destroys the shell while the local notifier still exists; the reference above must not be
    // used after this.
    shells.clear(); // before the notifier it uses
}

} // namespace
