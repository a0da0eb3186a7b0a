/*
 * Exercises the navigation controller's periodic work: fixes are placed on the fake router's
 * roads, the simulated clock is moved, and the controller's steps are either called directly or
 * left to the clock. Tests shape a situation by writing through mutableState() and read the
 * outcome through state(), the fake server's requests or the spoken phrases. The fixtures build on
 * each other: the base one drives, one adds roadside data and speech, another a simulated
 * tachograph. Server and speech engine answer asynchronously, so a test waits for their effect
 * before it checks it or moves the clock on.
 */
#include "navigation_fixture.h"

#include "drive_streams.h"
#include "tacho_test_support.h"
#include "platform/qt_tts.h"

#include <algorithm>
#include <set>

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;
using Way = fakes::FakeRouter::Way;

namespace {

class NavigationTick : public NavigationFixture {
protected:
    void driving()
    {
        begin();
        drive();
    }

    // The motorway from Ayton as a route with maneuvers of these types at these along-distances.
    nav::RoutePtr motorwayRoute(std::vector<std::pair<QString, int>> maneuvers = {},
                                std::vector<nav::SpeedLimit> limits = {}) const
    {
        // The polyline must be in the draft before the loop, since each maneuver's position is
        // read off it.
        nav::RouteDraft d;
        d.distanceM = int(fakes::FakeRouter::kMotorwayM);
        d.durationS = 800;
        d.polyline = router.motorway();
        for (const auto &[type, at] : maneuvers) {
            nav::Maneuver m;
            m.type = type;
            m.direction = "right";
            m.atM = at;
            // A throwaway route is built from a copy of the draft, because the follower needs a
            // finished route to turn a distance into a point while the draft itself is still being
            // filled.
            m.position = nav::RouteFollower(nav::RouteData::build(nav::RouteDraft(d))).peek(at).point;
            d.actions.push_back(m);
        }
        d.speedLimits = std::move(limits);
        return nav::RouteData::build(std::move(d));
    }

    // Replaces the route under way, measured from the current fix. A fix must already exist, as it
    // is dereferenced here, so call driving() first.
    void take(const nav::RoutePtr &route)
    {
        nav->useRoute(route, *position->fix());
        settle();
    }

    // Counts from the start of the test, so tests that ask repeatedly compare it with an earlier
    // value.
    int lanesAsked() const { return int(server.requestsTo("GET", "/v1/maps/lanes").size()); }
};

TEST_F(NavigationTick, ReckonsOnlyWhileTheLastFixWasFastOnTheRouteAndIsNotTooOld)
{
    // The rows sit on both sides of each limit. At 10 km/h a fix 2 s old is still fresh and one 3
    // s old starts the reckoning; 1199 s still reckons and 1200 s no longer does. At 7 km/h the
    // vehicle counts as too slow, whatever the age.
    const struct {
        double kmh;
        Micros age;
        bool reckoning;
    } cases[] = {
        {10, 2s, false}, {10, 3s, true}, {7, 3s, false}, {10, 1199s, true}, {10, 1200s, false},
    };
    driving();
    for (const auto &c : cases) {
        fix(router.motorway()[50], c.kmh / 3.6);
        settle();
        // This tick ends any reckoning left on by the previous row, so the result below comes from
        // this row's age alone.
        nav->everySecond();
        ASSERT_FALSE(state().reckoning) << "a fresh fix";
        sandbox.clock.advance(c.age);
        nav->everySecond();
        EXPECT_EQ(state().reckoning, c.reckoning) << c.kmh << " km/h, " << c.age.count() / 1'000'000 << " s";
        EXPECT_EQ(tacho->odometerEveryPoll(), c.reckoning) << "mirrored into the tachograph";
    }
    nav->close();
    EXPECT_FALSE(tacho->odometerEveryPoll());
}

TEST_F(NavigationTick, WhileReckoningTheProgressFollowsTheEstimate)
{
    driving();
    fix(router.motorway()[50], 20);
    settle();
    sandbox.clock.advance(5s);
    // A value set by hand shows that the progress is taken from the estimate and not from the last
    // fix: with 5000 m along, the remainder must be the route's length less 5000.
    nav->mutableState().estAlong = 5000;
    nav->everySecond();
    ASSERT_TRUE(state().reckoning);
    EXPECT_NEAR(state().progress->along, 5000, 1);
    EXPECT_NEAR(state().progress->remainingM, state().route->distanceM - 5000, 1);
}

TEST_F(NavigationTick, DrivenSinceTheFixByTheLastSpeed)
{
    // Distance is speed times age, with the age capped at 1200 s: 20 m/s for 1500 s or 1201 s both
    // give 20 × 1200 = 24 000 m. Fractions of a second count, so 2.5 s gives 50 m. At 1.4 m/s,
    // about 5 km/h, the vehicle is taken as standing and the result is 0.
    const struct {
        double speedMps;
        Micros since;
        double metres;
    } cases[] = {{20, 1500s, 24'000}, {20, 10s, 200}, {20, 1201s, 24'000}, {1.4, 10s, 0}, {20, 2500ms, 50}};
    driving();
    for (const auto &c : cases) {
        auto &s = nav->mutableState();
        s.fixSpeed = c.speedMps;
        s.anchorAt = sandbox.clock.now() - c.since;
        EXPECT_DOUBLE_EQ(nav->drivenSinceFix(sandbox.clock.now()), c.metres) << c.speedMps << " m/s";
    }
    nav->mutableState().fixSpeed = 20;
    nav->mutableState().anchorAt = sandbox.clock.now() - 10s;
    // Called for its side effect: it also records what the estimate rests on. 20 m/s × 3.6 gives
    // the 72 km/h in the text.
    nav->drivenSinceFix(sandbox.clock.now());
    EXPECT_EQ(state().reckonSource, "последна скорост 72 км/ч");
}

TEST_F(NavigationTick, LanesAreAskedOnceFiftyMetresBeforeANearManeuver)
{
    // The look-ahead is the longer of 2 km and 75 s of driving. At 25 m/s, 75 s is only 1875 m, so
    // 2 km holds and 2500 m is the last distance asked for; at 40 m/s it is 3000 m, which makes
    // 3500 m the edge. Departure, arrival and leaving a roundabout are not asked for at 1000 m
    // either, although that is near enough.
    const struct {
        QString type;
        int atM;
        double speedMps;
        bool asked;
    } cases[] = {
        {"turn", 2500, 25, true},       // 2 km look-ahead + 500 m
        {"turn", 2501, 25, false},
        {"turn", 3500, 40, true},       // 75 s at 40 m/s + 500 m
        {"arrive", 1000, 25, false},
        {"depart", 1000, 25, false},
        {"roundaboutExit", 1000, 25, false},
        {"exit_roundabout", 1000, 25, false},
    };
    driving();
    for (const auto &c : cases) {
        take(motorwayRoute({{c.type, c.atM}}));
        nav->mutableState().fixSpeed = c.speedMps;
        const int before = lanesAsked();
        nav->askLanes();
        // The second call comes while the first request may still be under way and must not send
        // another.
        nav->askLanes();
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return lanesAsked() - before == (c.asked ? 1 : 0); }));
        if (!c.asked)
            continue;
        // Lanes are kept under the maneuver's distance along the route. An entry without a value
        // means the server was asked and knows none; its presence is what stops a further request
        // below.
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return state().lanes.count(c.atM) == 1; }));
        EXPECT_FALSE(state().lanes.at(c.atM)) << "asked, none known there";
        const QUrlQuery q = server.requestsTo("GET", "/v1/maps/lanes").back().queryItems();
        // The server is asked about a point 50 m before the maneuver, for example at 2450 m for a
        // turn at 2500 m. The tolerance of 1e-6 degrees is about 0.1 m.
        const nav::Point at = state().follower->peek(c.atM - 50).point;
        EXPECT_NEAR(q.queryItemValue("lat").toDouble(), at.lat, 1e-6);
        EXPECT_NEAR(q.queryItemValue("lng").toDouble(), at.lng, 1e-6);
        nav->askLanes();
        EXPECT_EQ(lanesAsked() - before, 1) << "once per maneuver";
    }
}

TEST_F(NavigationTick, AFailedLaneRequestIsAskedAgainTwentySecondsLater)
{
    driving();
    take(motorwayRoute({{"turn", 2000}}));
    server.once("GET", "/v1/maps/lanes", Reply::json(Json{{"message", "Грешка"}}, 500));
    NavLog log;
    nav->askLanes();
    // The failure must have been handled before the clock moves, since the 20 s wait starts from
    // it.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return log.starting("lanes at 2000 m: ") == 1; }));
    sandbox.clock.advance(19s); // the tick asks again only once it is forgotten
    EXPECT_EQ(lanesAsked(), 1);
    // 19 + 2 = 21 s passes the 20 s limit, and the request is then repeated by the clock's own
    // tick, without a call to askLanes() here.
    sandbox.clock.advance(2s);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return lanesAsked() == 2; }));
}

TEST_F(NavigationTick, ALaneAnswerForAReplacedRouteIsDroppedAndAskedAgain)
{
    router.installRoadside(server); // lanes before the slip road
    driving();
    // 2000 m before the turn is within the look-ahead, so the turn is due for a request.
    const int at = int(fakes::FakeRouter::kSlipFromM) - 2000;
    take(motorwayRoute({{"turn", int(fakes::FakeRouter::kSlipFromM)}}));
    nav->mutableState().progress = state().follower->progressAt(at);
    // The late answer has two lanes and the roadside data three, so the number of lanes at the end
    // tells which answer was kept. The delay runs on the simulated clock and holds the answer back
    // until the route has been replaced.
    server.once("GET", "/v1/maps/lanes",
                Reply::json(Json{{"lanes", Json::array({Json::array({"through"}), Json::array({"right"})})}}).after(2s));
    NavLog log;
    nav->askLanes();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return lanesAsked() == 1; }));
    // The new route has its turn at the same distance, hence under the same key. Without a check
    // of the route, the late answer would be stored as if it belonged to the new one.
    take(motorwayRoute({{"turn", int(fakes::FakeRouter::kSlipFromM)}})); // a reroute meanwhile
    nav->mutableState().progress = state().follower->progressAt(at);
    sandbox.clock.advance(2s);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return log.starting("lanes for a replaced route") == 1; }));
    const int key = int(fakes::FakeRouter::kSlipFromM);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return state().lanes.count(key) == 1; }))
        << "the new route asked for its own";
    EXPECT_EQ(lanesAsked(), 2);
    ASSERT_TRUE(state().lanes.at(key));
    EXPECT_EQ(state().lanes.at(key)->size(), 3u) << "the roadside's answer, not the late one";
}

TEST_F(NavigationTick, LaneAdviceIsNeverSaidWithin120MetresAndOnlyOnce)
{
    driving();
    take(motorwayRoute({{"turn", 2000}}));
    auto &s = nav->mutableState();
    // Lanes are written straight into the state, so no server answer is needed for the advice.
    s.lanes[2000] = std::vector<QStringList>{{"through"}, {"through"}, {"through", "slight_right"}};
    s.anchorAt = sandbox.clock.now(); // nothing driven since: "here" is the anchor
    // The advice is due between 1300 m and 120 m before the maneuver; 119, 1301 and 121 m probe
    // both edges. The order matters: a call outside the range must leave the maneuver unmarked, or
    // the last one at 121 m would find it already said.
    s.anchorAlong = 2000 - 119;
    nav->voiceTick();
    EXPECT_FALSE(state().lanesSaid.contains(2000)) << "too close to be of use";
    s.anchorAlong = 2000 - 1301;
    nav->voiceTick();
    EXPECT_FALSE(state().lanesSaid.contains(2000)) << "not before 1300 m, with a phrase or without";
    s.anchorAlong = 2000 - 121;
    nav->voiceTick();
    EXPECT_TRUE(state().lanesSaid.contains(2000));
    const int said = int(tts.spoken().filter("Задръжте").size());
    nav->voiceTick();
    EXPECT_EQ(int(tts.spoken().filter("Задръжте").size()), said) << "once per maneuver";
}

TEST_F(NavigationTick, CameraLimitIsTheLowerOfTheCameraAndTheRoute)
{
    driving();
    // Limits run from their start to the next one: 100 up to 2000 m, 80 up to 4000 m, and none
    // known after that.
    take(motorwayRoute({}, {{0, 100}, {2000, 80}, {4000, std::nullopt}}));
    // The lower of the two values wins, and a missing one leaves the other. The route's limit is
    // read slightly beyond the camera: at 1996 m the 80 from 2000 m already counts, while at 1994
    // m the 100 still holds and the camera's 90 is lower.
    const struct {
        double alongM;
        std::optional<int> maxspeed;
        std::optional<int> limit;
    } cases[] = {
        {3000, 90, 80}, {3000, 70, 70}, {3000, std::nullopt, 80}, {1996, 90, 80}, {1994, 90, 90},
        {5000, 90, 90}, {5000, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        nav::RoadCamera camera;
        camera.alongM = c.alongM;
        camera.maxspeed = c.maxspeed;
        EXPECT_EQ(nav->cameraLimit(camera), c.limit) << c.alongM;
    }
    // Before the route's start there is no limit, and a new limit holds from its first metre.
    EXPECT_EQ(nav->limitAt(-1), std::nullopt);
    EXPECT_EQ(nav->limitAt(1999), 100);
    EXPECT_EQ(nav->limitAt(2000), 80);
}

TEST_F(NavigationTick, OvertakingBansApplyByTheBoardedWeight)
{
    // One boarded vehicle against one ban; skipped means that the ban does not concern this
    // vehicle.
    struct Case {
        const char *type;
        std::optional<int> truckKg;
        std::optional<int> trailerKg;
        bool combined;
        std::optional<double> minWeightT;
        bool hgv;
        bool skipped;
    };
    // With a minimum weight, the ban is skipped up to and including it: 7500 kg passes at 7.5 t,
    // 7501 kg does not. A trailer's weight is added unless the vehicle's figure is already the
    // combined one. With only the hgv mark, a van is exempt up to 3500 kg, whereas a truck is
    // covered even at 3000 kg. When the weight is unknown, trucks are covered and vans and cars
    // under an hgv ban are not. A ban with neither condition covers the car too.
    const Case cases[] = {
        {"truck", 7500, std::nullopt, false, 7.5, false, true},
        {"truck", 7501, std::nullopt, false, 7.5, false, false},
        {"tractor", 18'000, 24'000, false, 40.0, false, false}, // 42 000 kg
        {"tractor", 18'000, 24'000, true, 40.0, false, true},   // 18 000 kg combined
        {"truck", std::nullopt, std::nullopt, false, 7.5, false, false},
        {"van", std::nullopt, std::nullopt, false, 7.5, true, true},
        {"van", 3500, std::nullopt, false, std::nullopt, true, true},
        {"van", 3501, std::nullopt, false, std::nullopt, true, false},
        {"car", std::nullopt, std::nullopt, false, std::nullopt, true, true},
        {"truck", 3000, std::nullopt, false, std::nullopt, true, false},
        {"car", 1500, std::nullopt, false, std::nullopt, false, false},
    };
    driving();
    nav::NoOvertaking any;
    EXPECT_FALSE(nav->overtakingSkip(any)) << "without a boarded vehicle a ban applies";
    for (const Case &c : cases) {
        Json vehicle{{"id", 1}, {"plate", "CA1000AA"}, {"type", c.type}, {"specs_combined", c.combined}};
        // An unknown weight is left out of the answer altogether, not sent as zero.
        if (c.truckKg)
            vehicle["max_weight_kg"] = *c.truckKg;
        Json assignment{{"vehicle", vehicle}, {"trailer", nullptr}};
        if (c.trailerKg)
            assignment["trailer"] = Json{{"id", 2}, {"plate", "CA2000BB"}, {"type", "trailer"}, {"max_weight_kg", *c.trailerKg}};
        server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignment}}));
        // The vehicle arrives through the session as in the app, so its parsing of the answer is
        // covered as well.
        run(session->loadAssignment());
        ASSERT_TRUE(session->assignment());
        nav::NoOvertaking zone;
        zone.minWeightT = c.minWeightT;
        zone.hgv = c.hgv;
        EXPECT_EQ(nav->overtakingSkip(zone), c.skipped) << c.type << " " << c.truckKg.value_or(-1);
    }
}

class NavigationVoice : public NavigationTick {
protected:
    // Along the motorway's roadside, on the offered route through the slip road.
    NavigationVoice() { router.installRoadside(server); }

    // Hides the base fixture's version, so tests of this class drive the second offered route. The
    // size is asserted before index 1 is picked.
    void driving()
    {
        begin();
        ASSERT_TRUE(state().choices);
        ASSERT_EQ(state().choices->size(), 2u);
        nav->pick(1);
        drive();
        settle();
    }

    // `after` runs after each fix.
    void driveTheSlipRoad(double speedMps = 20, const std::function<void()> &after = {})
    {
        // The road is turned into a series of fixes at one constant speed. Each is settled before
        // the next, so phrases due at one place come out before the vehicle moves on.
        const auto fixes = nav::streams::replay(router.drive(Way::slipRoad), [speedMps](double) { return speedMps; }, 2.0, 7);
        for (const auto &f : fixes) {
            fix(f.pos, f.speedMps, f.headingDeg);
            settle();
            // The default is an empty function, and calling that would throw.
            if (after)
                after();
        }
    }

    // The navigation speaks through the speech port over `engine`, whose opening is held.
    QtTts &speakThroughAnOpeningEngine(fakes::FakeSpeech &engine)
    {
        // The hold is set before the port exists, so the opening cannot slip through. The port
        // replaces the fixture's own speech and must be in place before driving() starts the
        // navigation.
        engine.hold(fakes::FakeSpeech::Step::open);
        speech = std::make_unique<QtTts>([] { return QStringLiteral("bg"); }, sandbox.clock, sandbox.prefs.get(), engine.factory());
        return static_cast<QtTts &>(*speech);
    }

    // The index in spoken order of the first phrase containing the text, or -1 when there is none;
    // comparing two indices tells which was said first.
    int firstWith(const QString &part) const
    {
        const QStringList said = tts.spoken();
        for (int i = 0; i < said.size(); ++i)
            if (said[i].contains(part))
                return i;
        return -1;
    }
};

TEST_F(NavigationVoice, ADriveHearsEachKindOfPhraseInRoadOrder)
{
    driving();
    ASSERT_FALSE(state().route->actions.empty());
    driveTheSlipRoad();
    const QStringList said = tts.spoken();
    const int overtaking = firstWith("Забрана за изпреварване за камиони");
    const int camera = firstWith("Камера за скорост");
    const int maneuver = firstWith("надясно");
    const int lane = firstWith("Задръжте дясната лента");
    const int limit = firstWith("Ограничение 60");
    const int sectionAhead = firstWith("контрол на средна скорост");
    const int sectionStart = firstWith("Начало на контрола");
    const int sectionEnd = firstWith("Край на контрола.");
    const int arrived = firstWith("Пристигнахте");
    // A missing phrase has index -1 and would pass as the earliest in the comparisons below, so
    // presence is asserted first.
    for (int i : {overtaking, camera, maneuver, lane, limit, sectionAhead, sectionStart, sectionEnd, arrived})
        ASSERT_GE(i, 0) << said.join('\n').toStdString();
    EXPECT_LT(overtaking, camera);
    EXPECT_LT(camera, maneuver);
    EXPECT_LT(maneuver, lane) << "the lane advice follows its maneuver";
    EXPECT_LT(lane, limit);
    EXPECT_LT(limit, sectionAhead);
    EXPECT_LT(sectionAhead, sectionStart);
    EXPECT_LT(sectionStart, sectionEnd);
    EXPECT_LT(sectionEnd, arrived);
    // The count matches whole phrases, while the filter on the next line matches any phrase
    // containing the word.
    EXPECT_EQ(said.count("Пристигнахте"), 1);
    EXPECT_EQ(said.filter("Задръжте").size(), 1) << "lane advice once";
}

TEST_F(NavigationVoice, LostOnlyTheChangeAndTheArrivalAreSaid)
{
    driving();
    auto &s = nav->mutableState();
    s.anchorAlong.reset(); // no position on the route
    s.progress = state().follower->progressAt(fakes::FakeRouter::kSlipFromM - 100); // the turn just ahead
    ASSERT_TRUE(state().progress->next);
    // After this reset the change of route is still to be announced, so the next tick says it.
    s.voice->reset(true);
    // Starting the drive may already have spoken, so only phrases after this point are compared.
    const int before = int(tts.spoken().size());
    nav->voiceTick();
    QStringList said = tts.spoken().mid(before);
    EXPECT_EQ(said, QStringList{"Маршрутът е променен"});
    nav->voiceTick();
    EXPECT_EQ(tts.spoken().mid(before), said) << "nothing more while lost";

    // 100 m before the end counts as arrived, and the arrival is announced even without a position
    // on the route.
    s.progress = state().follower->progressAt(state().route->distanceM - 100);
    nav->voiceTick();
    EXPECT_EQ(tts.spoken().mid(before), (QStringList{"Маршрутът е променен", "Пристигнахте"}));
}

TEST_F(NavigationVoice, VoiceOffIsSilentAndTheChoiceIsKept)
{
    driving();
    nav->toggleVoice();
    settle();
    EXPECT_FALSE(state().voiceOn);
    EXPECT_EQ(tts.calls.last(), "stop");
    tts.calls.clear();
    driveTheSlipRoad(25);
    EXPECT_TRUE(tts.spoken().isEmpty());

    // The controller is destroyed and opened anew, so the setting can only come back from storage
    // and not from the old state.
    nav.reset();
    open();
    nav->start();
    settle();
    EXPECT_FALSE(state().voiceOn) << "restored from the stored choice";
    nav->toggleVoice();
    settle();
    EXPECT_TRUE(state().voiceOn);
    EXPECT_TRUE(tts.calls.contains("prepare"));
}

TEST_F(NavigationVoice, ASpeechEngineThatDoesNotOpenCostsTheVoiceNotTheScreen)
{
    fakes::FakeSpeech engine;
    QtTts &voice = speakThroughAnOpeningEngine(engine);
    NavLog log;
    driving();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return engine.holding(); }))
        << "the navigation came up while the speech engine was still opening";
    EXPECT_TRUE(state().voiceOn);
    driveTheSlipRoad();
    ASSERT_TRUE(state().progress);
    EXPECT_LT(state().progress->remainingM, 200) << "guided to the end";
    EXPECT_TRUE(engine.said().isEmpty());
    // Many phrases fall due on the way, but the silent engine is reported once, not once for each.
    EXPECT_EQ(log.lines.filter("did not answer").size(), 1) << log.text();

    // The engine answers at last; the next navigation speaks.
    engine.release();
    // The release only lets the opening go on; the engine's name shows when it is really in use.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return voice.engineName() == "fake"; }));
    nav.reset();
    // The previous drive ended at the destination, so the vehicle is put back at the start before
    // the next navigation opens.
    fix(router.ayton());
    open().start();
    settle();
    nav->pick(1);
    drive();
    settle();
    // Waits after each fix until no phrase is unanswered, so the drive does not run ahead of the
    // engine.
    driveTheSlipRoad(20, [&] { ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return voice.unanswered() == 0; })); });
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return engine.said().contains("Пристигнахте"); })) << engine.said().join('\n').toStdString();
    EXPECT_TRUE(engine.said().filter("надясно").size() >= 1) << engine.said().join('\n').toStdString();
    // Two navigations have run, yet the engine was opened once: the late opening was kept and used
    // again.
    EXPECT_EQ(engine.opens(), 1);
}

// The navigation opens the speech engine as it starts, so its first phrases meet the opening:
// they are spoken once the engine opens within the limit, in order, and reported as said then.
TEST_F(NavigationVoice, TheFirstPhrasesWaitForAnEngineThatOpensInTime)
{
    fakes::FakeSpeech engine;
    QtTts &voice = speakThroughAnOpeningEngine(engine);
    QStringList reported;
    QObject listening; // goes before the list
    QObject::connect(&voice, &QtTts::handed, &listening, [&](const QString &text) { reported << text; });
    // Taken before the navigation starts, so the time measured from it is at least as long as the
    // engine has been opening.
    const TimePoint opening = sandbox.clock.now();
    driving();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return engine.holding(); }))
        << "the navigation came up while the speech engine was still opening";
    auto &s = nav->mutableState();
    s.anchorAlong.reset(); // lost: only the change and the arrival are said
    s.progress = state().follower->progressAt(fakes::FakeRouter::kSlipFromM - 100);
    s.voice->reset(true);
    nav->voiceTick();
    s.progress = state().follower->progressAt(state().route->distanceM - 100);
    nav->voiceTick();

    sandbox.clock.advance(1s);
    // Guards the setup: past this limit the engine would count as not answering, and the test
    // would no longer show phrases that waited in time.
    ASSERT_LT(sandbox.clock.now() - opening, QtTts::kAnswerLimit);
    engine.release();
    ASSERT_TRUE(fakes::FakeServer::waitUntil(
        [&] { return reported.contains("Пристигнахте") && engine.said().contains("Пристигнахте"); }))
        << engine.said().join('\n').toStdString();
    const QStringList said = engine.said();
    ASSERT_GE(said.size(), 2);
    // Only the last two are compared, because the start of the drive may have queued phrases of
    // its own ahead of them.
    EXPECT_EQ(said.mid(said.size() - 2), (QStringList{"Маршрутът е променен", "Пристигнахте"}));
    EXPECT_EQ(reported, said);
    EXPECT_EQ(engine.opens(), 1);
}

TEST_F(NavigationVoice, CamerasOffSilencesCamerasAndSectionsOnly)
{
    // Switched off before the drive, so that no camera or section phrase can be queued first.
    session->setCameras(false, std::nullopt);
    driving();
    driveTheSlipRoad(25);
    EXPECT_EQ(firstWith("Камера"), -1);
    EXPECT_EQ(firstWith("контрол"), -1);
    EXPECT_GE(firstWith("Задръжте дясната лента"), 0);
}

TEST_F(NavigationVoice, ASectionIsTimedFromNearItsStartOnlyAndItsResultFades)
{
    driving();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !state().cameras->sections().empty(); }));
    const nav::SpeedSection section = state().cameras->sections().front();
    auto &s = nav->mutableState();
    // 2001 m into the section is too late to measure an average over it. At 100 m it is still
    // timed, and those 100 m are counted as covered.
    s.estAlong = section.startM + 2001;
    nav->camerasTick();
    EXPECT_FALSE(state().section) << "joined too far inside";
    s.estAlong = section.startM + 100;
    nav->camerasTick();
    ASSERT_TRUE(state().section);
    EXPECT_DOUBLE_EQ(state().section->metres, 100);

    const nav::SectionRun run = *state().section;
    s.section.reset();
    // The estimate still lies inside the same section, so only the finished result keeps it from
    // being entered again. At exactly 60 s the result is still kept; one millisecond more removes
    // it.
    s.sectionDone = ui::SectionDone{run, 80, sandbox.clock.now() - 60s};
    nav->camerasTick();
    EXPECT_FALSE(state().section) << "a finished section is not entered again";
    ASSERT_TRUE(state().sectionDone) << "kept for 60 s";
    s.sectionDone->at -= 1ms;
    nav->camerasTick();
    EXPECT_FALSE(state().sectionDone);
}

} // namespace

namespace {

// The navigation beside a tachograph linked over the simulated Bluetooth device.
class NavigationWithTacho : public NavigationTick {
protected:
    NavigationWithTacho()
    {
        // The fixture is ready only after a first completed poll, so tests start with a device
        // that has been read.
        linkTacho([this] { return tacho->lastPollAt().has_value(); });
    }

    // The odometer readings seen while `span` passes.
    int odometerReadings(Micros span)
    {
        // Readings are told apart by their time, so seeing one reading in many steps counts it
        // once. Steps of 100 ms are far shorter than a polling round, so none is missed in
        // between.
        std::set<QDateTime> seen;
        const TimePoint end = sandbox.clock.now() + span;
        while (sandbox.clock.now() < end) {
            sandbox.clock.advance(100ms);
            if (tacho->odometerAt())
                seen.insert(*tacho->odometerAt());
        }
        return int(seen.size());
    }
};

TEST_F(NavigationWithTacho, ReckoningReadsTheOdometerEveryRoundAndEstimatesByIt)
{
    ASSERT_EQ(tacho->link(), tacho::TachoLink::connected);
    driving();
    fix(router.motorway()[50], 20);
    settle();
    // The fix stores the odometer beside the position; without this value there is nothing to
    // subtract a later reading from.
    ASSERT_TRUE(state().anchorOdoKm);
    const TimePoint anchoredAt = state().anchorAt;
    simulated.odometerKm += 1.2;
    EXPECT_GE(odometerReadings(31s), 3) << "a reading in every 10 s round while reckoning";
    EXPECT_TRUE(state().reckoning);
    EXPECT_TRUE(tacho->odometerEveryPoll());
    ASSERT_TRUE(tacho->odometerAt());
    ASSERT_GT(fromDateTime(*tacho->odometerAt()), anchoredAt);

    auto &s = nav->mutableState();
    // The anchor's time is put back to that of the fix, so the reading counts as newer than the
    // anchor.
    s.anchorAt = anchoredAt;
    // The odometer gives 1200 m, and the time since its reading is filled in by the last speed: 10
    // s × 20 m/s = 200 m, 1400 m together. That filling stops at 30 s, so 45 s after the reading
    // the sum is 1200 + 600 = 1800 m.
    const TimePoint now = fromDateTime(*tacho->odometerAt()) + 10s;
    EXPECT_NEAR(nav->drivenSinceFix(now), 1400, 1e-6);
    EXPECT_EQ(state().reckonSource, "километраж на тахографа");
    EXPECT_NEAR(nav->drivenSinceFix(fromDateTime(*tacho->odometerAt()) + 45s), 1800, 1e-6) << "at most 30 s more";

    fix(router.motorway()[60], 20); // a fresh fix ends it
    settle();
    nav->everySecond();
    EXPECT_FALSE(state().reckoning);
    EXPECT_FALSE(tacho->odometerEveryPoll()) << "back to every third round";
}

// Fixes lost for 1000 s while the truck crawled 9 km through a jam: the last speed would put it far
// beyond the route's end, the odometer puts it where the next fix finds it, on the route.
TEST_F(NavigationWithTacho, AfterAGapTheOdometerTellsTheFollowerWhereToLook)
{
    driving();
    const auto &m = router.motorway();
    fix(m[50], 25);
    settle();
    ASSERT_TRUE(state().anchorOdoKm);
    const auto requests = routeBodies().size();
    simulated.odometerKm += 9;
    // The gap of 1000 s at 25 m/s would mean 25 km by speed alone. The odometer says 9 km, which
    // leads from about 1000 m at point 50 to 10 000 m at point 500.
    fix(m[500], 25, 60, 5, 1000s);
    settle();
    ASSERT_TRUE(state().progress);
    EXPECT_NEAR(state().progress->along, 10'000, 60);
    EXPECT_FALSE(state().offRouteSince);
    // An unchanged number of route requests shows that the jump was not taken for leaving the
    // route.
    EXPECT_EQ(routeBodies().size(), requests);
}

} // namespace

namespace {

TEST_F(NavigationWithTacho, TheBreakPlanCountsOnlyOnALinkedTachograph)
{
    router.installRoadside(server);
    simulated.remaining[0] = 120; // driving left before the break
    driving();
    // The value set in the simulator reaches the controller only with a poll, so time is moved
    // until it shows, for at most 15 s.
    for (int i = 0; i < 15 && !(tacho->remaining() && tacho->remaining()->drivingToBreak == 120); ++i)
        sandbox.clock.advance(1s);
    ASSERT_TRUE(tacho->remaining());
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return state().stops->ahead(0).size() == 2; }));
    const auto [stops, budget] = nav->plan(*state().progress);
    ASSERT_TRUE(budget);
    EXPECT_EQ(budget->minutes, 120);
    EXPECT_EQ(stops.size(), 2u);

    // The number only has to outlast the loop below, which gives the link up to 120 s to be
    // declared lost.
    simulated.silentRequests = 1'000'000; // the tachograph stops answering
    for (int i = 0; i < 120 && tacho->link() == tacho::TachoLink::connected; ++i)
        sandbox.clock.advance(1s);
    ASSERT_NE(tacho->link(), tacho::TachoLink::connected);
    // Without a connected tachograph the plan carries no driving time before the break.
    EXPECT_FALSE(nav->plan(*state().progress).second);
}

} // namespace
