/*
 * Covers how a navigation is entered and how it ends. NavigationScreen::open either asks for
 * vehicle data first, hands the task to the start hook, or, with no hook set, pushes a page; the
 * tests set hooks that record these calls as strings. The later suites work on the controller
 * itself and check that closing stops its activity, that a late route answer has no effect, and
 * that reaching a task's stop is reported to the server before the navigation closes.
 */
#include "navigation_fixture.h"

#include "ui/navigation_hooks.h"
#include "ui/navigator.h"

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;
using ui::NavigationScreen;

namespace {

class NavigationOpen : public NavigationFixture {
protected:
    // The hooks are static and their lambdas capture this fixture, so leaving them set would let a
    // later test call into a destroyed object.
    ~NavigationOpen() override
    {
        NavigationScreen::startHook.clear(startToken);
        NavigationScreen::vehicleDataHook.clear(vehicleToken);
    }

    void installHooks()
    {
        startToken = NavigationScreen::startHook.set(
            [this](const TaskModel &task, const std::optional<StopModel> &stop) {
                started << QStringLiteral("%1/%2").arg(task.id).arg(stop ? stop->id : 0);
            });
        // Stands in for the vehicle form: it notes the plate and the reason, and keeps the
        // continuation so that a test can decide when the save has happened.
        vehicleToken = NavigationScreen::vehicleDataHook.set(
            [this](const VehicleRef &vehicle, const QString &reason, std::function<void()> then) {
                asked << QStringLiteral("%1: %2").arg(vehicle.plate, reason);
                afterSave = std::move(then);
            });
    }

    static Json individual() { return Json{{"id", 8}, {"is_driver", true}, {"is_individual", true}, {"pin_known", true}}; }

    // Called before startReady(), so that this truck is the answer from the session's first
    // request for its vehicle.
    void boardIncompleteTruck()
    {
        server.on("GET", "/v1/my/vehicle",
                  Reply::json(Json{{"assignment", Json{{"vehicle", vehicleJson(7, "CA1234AB")}, {"trailer", nullptr}}}}));
    }

    TaskModel task() const
    {
        TaskModel t;
        t.id = 11;
        t.stops = {destination(21)};
        return t;
    }

    core::Hook<void()>::Token startToken = 0, vehicleToken = 0;
    QStringList started, asked;
    std::function<void()> afterSave;
};

TEST_F(NavigationOpen, AnIndividualWithIncompleteTruckDataGoesToTheVehicleFirst)
{
    boardIncompleteTruck();
    startReady(individual());
    installHooks();
    // Held by pointer so that the test can destroy the caller while a continuation is still
    // outstanding.
    auto caller = std::make_unique<QObject>();
    NavigationScreen::open(caller.get(), *position, *session, destination(21), task());
    EXPECT_EQ(asked, QStringList{QStringLiteral("CA1234AB: Преди навигацията: данните на камиона – маршрутът "
                                                "зависи от тях (забрани, мостове, тунели, такси, скорост).")});
    EXPECT_TRUE(started.isEmpty());
    // The continuation checks the vehicle again instead of trusting that a save completed it; with
    // the data unchanged it asks a second time.
    afterSave();
    EXPECT_EQ(asked.size(), 2) << "still incomplete: asked again after the save";

    // Saved with complete data: the navigation opens; a caller that has gone opens nothing.
    server.on("GET", "/v1/my/vehicle",
              Reply::json(Json{{"assignment", Json{{"vehicle", Json{{"id", 7}, {"plate", "CA1234AB"}, {"type", "truck"},
                                                                   {"max_weight_kg", 18000}, {"axles", 2},
                                                                   {"height_cm", 400}, {"width_cm", 255},
                                                                   {"length_cm", 1000}, {"emission_class", "euro6"}}},
                                               {"trailer", nullptr}}}}));
    // Changing the server's answer is not enough, because the check reads the assignment held by
    // the session.
    run(session->loadAssignment());
    ASSERT_TRUE(session->assignment()->vehicle.specsOk());
    // A second copy of the same continuation, run once with the caller alive and once after it is
    // gone. The first run starts 11/21; the second must add nothing.
    const auto reopen = afterSave;
    afterSave();
    EXPECT_EQ(started, QStringList{"11/21"});
    caller.reset();
    reopen();
    EXPECT_EQ(started.size(), 1);
}

TEST_F(NavigationOpen, ACompanyDriverGoesStraightToTheShell)
{
    boardIncompleteTruck();
    startReady();
    installHooks();
    QObject caller;
    // The truck is as incomplete as in the test before; the default user in place of the
    // individual is what lets it pass.
    NavigationScreen::open(&caller, *position, *session, destination(21), task());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(started, QStringList{"11/21"});
}

TEST_F(NavigationOpen, WithoutTheShellAPageIsPushedThatItsEndPops)
{
    startReady();
    // The navigator is shared by the whole process, so the test sets a root of its own and
    // compares depths relative to it.
    ui::Navigator &navigator = ui::Navigator::instance();
    navigator.setRoot(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/HomeShell.qml")));
    const int depth = navigator.depth();
    QObject caller;
    NavigationScreen::open(&caller, *position, *session, destination(21), task());
    ASSERT_EQ(navigator.depth(), depth + 1);
    const QModelIndex top = navigator.index(navigator.depth() - 1);
    EXPECT_EQ(navigator.data(top, ui::Navigator::SourceRole).toUrl(), NavigationScreen::pageSource());
    const auto stop = navigator.data(top, ui::Navigator::PropertiesRole).toMap().value("stop").value<StopModel>();
    EXPECT_EQ(stop.id, 21);
    // This is the fixture's open(), which creates a controller; the call above went to the screen.
    // endsPage ties that controller's end to the page now on top, so it has to run before close().
    open(21);
    NavigationScreen::endsPage(*nav, navigator.topPageId());
    nav->start();
    nav->close();
    EXPECT_EQ(navigator.depth(), depth);
}

class NavigationLifecycle : public NavigationFixture {};

TEST_F(NavigationLifecycle, CloseLeavesNothingBehind)
{
    // Without drive() the countdown is still running, which gives close() something to stop.
    begin();
    ASSERT_TRUE(position->navigating());
    ASSERT_TRUE(nav->countdownActive());
    // Switched on by hand, so that the check after close() proves it is switched off again.
    tacho->setOdometerEveryPoll(true);
    int ended = 0;
    nav->onEnd = [&] { ++ended; };
    nav->close();
    nav->close();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(position->navigating());
    EXPECT_FALSE(tacho->odometerEveryPoll());
    EXPECT_EQ(tts.calls.count("stop"), 1);
    EXPECT_FALSE(nav->countdownActive());
    EXPECT_FALSE(nav->retryPending());
    const int changes = [&] {
        int n = 0;
        QObject::connect(nav.get(), &ui::NavigationController::changed, [&n] { ++n; });
        fix(router.motorway()[5]);
        sandbox.clock.advance(60s);
        return n;
    }();
    EXPECT_EQ(changes, 0) << "fixes and timers after the end change nothing";
}

TEST_F(NavigationLifecycle, AnAnswerAfterTheEndChangesNothing)
{
    startReady();
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed);
        // The delay runs on the fake clock, which holds the answer back until the test advances
        // five seconds. settle() must not be used meanwhile, as it would wait for the busy flag to
        // clear.
        router.delayNext(5s);
        const int before = server.count("POST", "/v1/maps/route");
        open().start();
        fix(router.ayton());
        ASSERT_TRUE(nav->state().busy);
        // Makes sure the request has reached the server before the close; otherwise the test might
        // end a navigation that had no answer on its way.
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("POST", "/v1/maps/route") == before + 1; }));
        nav->close();
        if (destroyed)
            nav.reset();
        sandbox.clock.advance(5s);
        run(session->loadMapConfig()); // a later exchange on the same client: the answer came first
        // Once the controller is destroyed there is no state to read, and that round passes if the
        // late answer does no harm on arrival.
        if (!destroyed) {
            EXPECT_FALSE(nav->state().route);
            EXPECT_FALSE(nav->state().choices);
            EXPECT_TRUE(snacks.isEmpty());
        }
    }
}

class NavigationArrival : public NavigationFixture {};

TEST_F(NavigationArrival, AFreePointClosesWithoutACall)
{
    begin(0);
    // Stop id 0 marks a point without a task, so there is nothing to report and the navigation is
    // already closed when the call returns.
    nav->arrive();
    EXPECT_FALSE(nav->isOpen());
    EXPECT_EQ(server.count("POST", "/v1/stops/0/status"), 0);
}

TEST_F(NavigationArrival, ATaskStopIsReportedFirstAndFailuresKeepTheNavigation)
{
    begin(21);
    const nav::Point here = router.ayton();
    // The refusal carries a message, and that text is shown to the driver as it is.
    server.once("POST", "/v1/stops/21/status", Reply::json(Json{{"message", "Задачата е приключена"}}, 422));
    run(nav->arrive());
    EXPECT_TRUE(nav->isOpen());
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last().text, "Задачата е приключена");
    EXPECT_EQ(snacks.last().ms, 3000);

    // Created after the refused attempt, so the log entry checked below belongs to the cut
    // connection.
    NavLog log;
    // Sent once: a second copy would meet no script and be answered "Not Found".
    server.once("POST", "/v1/stops/21/status", Reply::cut());
    run(nav->arrive());
    EXPECT_TRUE(nav->isOpen());
    EXPECT_EQ(snacks.last().text, "Няма връзка със сървъра");
    EXPECT_TRUE(log.starting("arrival not reported:") > 0);

    // Drops the two failed reports, leaving the successful one as the single body to inspect.
    server.clearRequests();
    server.once("POST", "/v1/stops/21/status", Reply::json(Json::object()));
    run(nav->arrive());
    EXPECT_FALSE(nav->isOpen());
    const Json body = onlyBody("POST", "/v1/stops/21/status");
    // The position sent is that of the last fix, which begin() placed at Ayton.
    EXPECT_EQ(body, (Json{{"status", "arrived"}, {"automatic", false}, {"lat", here.lat}, {"lng", here.lng}}));
}

} // namespace
