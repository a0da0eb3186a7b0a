/*
 * Covers the two ways a faster route is found during a drive: checkJamDetour() asks for a way
 * around a jam, and checkTrafficAhead() asks about the road up to a point further on. Tests place
 * a hand-built route with take(), make a check due by editing the controller's state, run it and
 * settle, then count the requests by purpose and look at the offer. An offer ends by being taken
 * or skipped, by a new route, or by driving past the point where it leaves the road.
 */
#include "navigation_fixture.h"

#include "location/distance.h"

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

namespace {

class NavigationDetours : public NavigationFixture {
protected:
    // A started navigation at Ayton, driving.
    void driving()
    {
        begin();
        drive();
    }

    // The motorway from Ayton as a route of `durationS` with these traffic stretches and maneuvers.
    nav::RoutePtr motorwayRoute(int durationS, std::vector<nav::TrafficStretch> traffic = {},
                                std::vector<int> maneuversAt = {}) const
    {
        nav::RouteDraft d;
        d.distanceM = int(fakes::FakeRouter::kMotorwayM);
        d.durationS = durationS;
        d.polyline = router.motorway();
        for (int at : maneuversAt) {
            nav::Maneuver m;
            m.type = "turn";
            m.direction = "right";
            m.atM = at;
            d.actions.push_back(m);
        }
        d.traffic = std::move(traffic);
        return nav::RouteData::build(std::move(d));
    }

    // Makes a jam 500 m long whose times fit the pace of the route it lies on. With no route given
    // the pace is 0.04 s per metre, that of 20 km in 800 s: a jam at 10 000 m with 400 s of delay
    // runs from 400 s to 820 s.
    static nav::TrafficStretch jamAt(double startM, int delayS, const nav::RouteData *over = nullptr)
    {
        nav::TrafficStretch t;
        t.startM = startM;
        t.endM = startM + 500;
        const double perM = over ? double(over->durationS) / over->distanceM : 0.04;
        t.startS = startM * perM;
        t.endS = t.startS + 500 * perM + delayS;
        t.jam = true;
        t.delayS = delayS;
        return t;
    }

    // Puts the vehicle on this route as a reroute would. The last fix is dereferenced, so one must
    // have arrived before.
    void take(const nav::RoutePtr &route)
    {
        nav->useRoute(route, *position->fix());
        settle();
    }

    // Requests without a purpose read as an empty string and so do not count for the named ones.
    std::vector<Json> bodiesFor(const char *purpose) const
    {
        std::vector<Json> out;
        for (const Json &b : routeBodies())
            if (b.value("purpose", "") == purpose)
                out.push_back(b);
        return out;
    }

    // Makes the road-ahead check due: 16 min on the route without getting far.
    void fallBehind()
    {
        // Both base values are set together: the time moves back 16 min while the distance stays
        // at the present progress, which looks like no headway at all. The progress must exist.
        auto &s = nav->mutableState();
        s.baseAt = sandbox.clock.now() - 16min;
        s.baseAlong = s.progress->along;
    }

    double metresTo(const Json &point, double along) const
    {
        const nav::Point p = state().follower->peek(along).point;
        return distanceM(point["lat"].get<double>(), point["lng"].get<double>(), p.lat, p.lng);
    }
};

TEST_F(NavigationDetours, AJamIsAskedAboutOnceWhenLongAndWithinTheHour)
{
    const struct {
        int delayS;
        int durationS;     // of the 20 km route: 800 is motorway pace, 20 000 a slow crawl
        double jamAtM;
        bool via;
        bool asked;
    } cases[] = {
        {299, 800, 10'000, false, false},
        {300, 800, 10'000, false, true},
        {300, 800, 100, false, false},       // within 200 m of here
        {300, 20'000, 15'000, false, false}, // more than an hour of driving ahead
        {900, 800, 10'000, true, false},     // no detours with via points
        {300, 20'000, 3000, false, true},
    };
    driving();
    for (const auto &c : cases) {
        auto &s = nav->mutableState();
        // The jam's times need the pace of the route, so the same route is built once without
        // traffic to take it from.
        const nav::RoutePtr base = motorwayRoute(c.durationS);
        take(motorwayRoute(c.durationS, {jamAt(c.jamAtM, c.delayS, base.get())}));
        // Several cases put their jam at the same place; a record left from one would silence the
        // next.
        s.jamsAsked.clear();
        s.vias.clear();
        if (c.via)
            s.vias.push_back(ui::Waypoint{"p1", "Точка", router.motorway()[600], std::nullopt});
        const auto before = bodiesFor("detour").size();
        nav->checkJamDetour();
        settle();
        // The second call has the same jam before it and must send nothing, so the difference
        // below is one request and not two.
        nav->checkJamDetour();
        settle();
        EXPECT_EQ(bodiesFor("detour").size() - before, c.asked ? 1u : 0u) << c.delayS << " s at " << c.jamAtM;
        EXPECT_EQ(state().jamsAsked.size(), c.asked ? 1u : 0u) << "a jam not asked about is not recorded";
        s.offer.reset();
    }
    ASSERT_FALSE(state().jamsAsked.empty());
    const nav::Point start = state().follower->peek(3000).point;
    // A jam is remembered by the point where it starts, to three decimals (about 110 m in
    // latitude), and not by its distance along one particular route.
    EXPECT_EQ(*state().jamsAsked.begin(),
              QString::number(start.lat, 'f', 3) + "," + QString::number(start.lng, 'f', 3));
    const Json body = bodiesFor("detour").back();
    EXPECT_EQ(body["alternatives"], 2);
    EXPECT_NEAR(body["points"][1]["lat"].get<double>(), router.beeford().lat, 1e-6) << "to the destination";
}

TEST_F(NavigationDetours, AFarJamIsAskedAboutOnceItComesWithinTheHour)
{
    driving();
    // 20 000 s for 20 km is one second per metre, so the jam at 15 000 m is 15 000 s away. From 11
    // 500 m it is 3500 s, just inside the hour. The first check must leave no record, or the
    // second would stay silent.
    const nav::RoutePtr slow = motorwayRoute(20'000);
    take(motorwayRoute(20'000, {jamAt(15'000, 600, slow.get())}));
    nav->checkJamDetour();
    settle();
    EXPECT_TRUE(bodiesFor("detour").empty());
    nav->mutableState().estAlong = 11'500; // 3500 s before the jam
    nav->checkJamDetour();
    settle();
    EXPECT_EQ(bodiesFor("detour").size(), 1u);
}

TEST_F(NavigationDetours, OnlyAnAlternativeMoreThanTwoMinutesFasterIsOffered)
{
    driving();
    for (int altS : {880, 879}) {
        router.reshape = [altS](const Json &body, Json &answer) {
            if (body.value("purpose", "") != "detour")
                return;
            // The saving is measured against the main route of the same answer, not the 800 s of
            // the route being driven: 1000 - 880 = 120 is refused, 1000 - 879 = 121 is offered.
            answer["duration_s"] = 1000;
            answer["alternatives"][0]["duration_s"] = altS;
        };
        take(motorwayRoute(800, {jamAt(10'000, 400)}));
        // Both rounds have their jam at the same place, so the record of the first has to go.
        nav->mutableState().jamsAsked.clear();
        nav->checkJamDetour();
        settle();
        if (altS == 880) {
            EXPECT_FALSE(state().offer) << "120 s faster is not worth it";
            continue;
        }
        ASSERT_TRUE(state().offer);
        EXPECT_EQ(state().offer->size(), 1u);
        EXPECT_EQ(state().offerSavesS, 121);
        // A jam detour leads all the way to the destination, so there is no point where it joins
        // the present route again.
        EXPECT_FALSE(state().offerJoinAlong);
        ASSERT_TRUE(state().offerJam);
        EXPECT_EQ(state().offerJam->delayS, 400);
        EXPECT_EQ(state().offerBase, state().route);
        // The fake router is asked the same question again for its main route; the extra length is
        // counted from that, not from the route being driven.
        const Json main = router.answer(bodiesFor("detour").back());
        EXPECT_EQ(state().offerExtraM, (*state().offer)[0]->distanceM - main["distance_m"].get<int>());
    }
    // The offer of the 879 s round is still open here; the 880 s round ended without one.
    const nav::RoutePtr offered = (*state().offer)[0];
    nav->takeDetour(offered);
    settle();
    EXPECT_FALSE(state().offer);
    EXPECT_EQ(state().route, offered);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last().text, "Нов маршрут – около задръстването");
}

TEST_F(NavigationDetours, TheTickOffersTheSlipRoadAroundTheRoutersJam)
{
    // Set before the first request, so that the route itself already carries the jam.
    router.jamDelayS = 600;
    driving();
    ASSERT_EQ(state().route->traffic.size(), 1u) << "the motorway's jam is on the route";
    sandbox.clock.advance(1s); // the tick looks for a detour
    settle();
    ASSERT_EQ(bodiesFor("detour").size(), 1u);
    ASSERT_TRUE(state().offer);
    EXPECT_GT(state().offerSavesS, 500);
    EXPECT_GT(state().offerExtraM, 0) << "the slip road is a little longer";
    nav->takeDetour((*state().offer)[0]);
    settle();
    EXPECT_TRUE(state().route->traffic.empty());
    EXPECT_EQ(snacks.last().text, "Нов маршрут – около задръстването");
    sandbox.clock.advance(1s);
    settle();
    // The route taken has no traffic, so the next tick finds nothing to ask about.
    EXPECT_EQ(bodiesFor("detour").size(), 1u);
}

TEST_F(NavigationDetours, AFailedJamIsNotAskedAgainAndTheRouteStays)
{
    driving();
    take(motorwayRoute(800, {jamAt(10'000, 400)}));
    const nav::RoutePtr route = state().route;
    router.failNext(Reply::json(Json{{"message", "Грешка"}}, 500));
    nav->checkJamDetour();
    settle();
    // The busy flag must fall after a failure too. That the second check sends nothing is then due
    // to the jam's record, not to a request still counted as running.
    EXPECT_FALSE(state().jamBusy);
    EXPECT_FALSE(state().offer);
    nav->checkJamDetour();
    settle();
    EXPECT_EQ(bodiesFor("detour").size(), 1u);
    EXPECT_EQ(state().route, route);
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(NavigationDetours, TheRoadAheadIsAskedUpToAClearTarget)
{
    // The target is 1500 m before the end or 300 m before the first via. With a maneuver at 11 800
    // m the 11 700 m target is only 100 m away and moves on to 12 000 m; one at 11 851 m is 151 m
    // away and leaves it alone. From 10 500 m the target is exactly 8000 m ahead and still asked
    // for; from 10 501 m it is 7999 m and is not.
    const struct {
        std::optional<double> here;
        std::optional<double> via;
        std::vector<int> maneuvers;
        std::optional<double> target;
    } cases[] = {
        {std::nullopt, std::nullopt, {}, 18'500}, // the end − 1500 m
        {std::nullopt, 12'000, {}, 11'700},       // the first via − 300 m
        {std::nullopt, 12'000, {11'800}, 12'000}, // off a maneuver within 150 m
        {std::nullopt, 12'000, {11'851}, 11'700},
        {10'500, std::nullopt, {}, 18'500},       // 8000 m ahead
        {10'501, std::nullopt, {}, std::nullopt}, // less than 8 km ahead
    };
    driving();
    for (const auto &c : cases) {
        take(motorwayRoute(800, {}, c.maneuvers));
        auto &s = nav->mutableState();
        s.viaAlongs.clear();
        if (c.via)
            s.viaAlongs.push_back(*c.via);
        s.estAlong = c.here;
        fallBehind();
        const auto before = bodiesFor("ahead").size();
        // The check may replace the route with a refreshed one, so the expected target is measured
        // on the route that was followed when it was asked.
        const nav::RoutePtr follower = state().route;
        const auto peekAt = [this, follower](double along) { return nav::RouteFollower(follower).peek(along).point; };
        nav->checkTrafficAhead();
        settle();
        const auto bodies = bodiesFor("ahead");
        ASSERT_EQ(bodies.size() - before, c.target ? 1u : 0u) << c.here.value_or(0);
        if (c.target) {
            const Json &to = bodies.back()["points"][1];
            const nav::Point p = peekAt(*c.target);
            EXPECT_LT(distanceM(to["lat"].get<double>(), to["lng"].get<double>(), p.lat, p.lng), 1.0) << *c.target;
            EXPECT_EQ(bodies.back()["alternatives"], 2);
            EXPECT_TRUE(bodies.back().contains("end_heading"));
        }
        // The wait between two checks would otherwise swallow the next case.
        s.aheadAt.reset();
        s.offer.reset();
    }
}

TEST_F(NavigationDetours, TheRoadAheadWaitsFifteenMinutesOnOneRoute)
{
    driving();
    take(motorwayRoute(800));
    sandbox.clock.advance(1s);
    router.failNext(Reply::json(Json{{"message", "Грешка"}}, 500));
    fallBehind();
    NavLog log;
    nav->checkTrafficAhead();
    settle();
    EXPECT_EQ(bodiesFor("ahead").size(), 1u);
    EXPECT_EQ(log.starting("traffic ahead: "), 1) << "a failure is logged, never shown";
    EXPECT_TRUE(snacks.isEmpty());
    fallBehind();
    nav->checkTrafficAhead();
    settle();
    EXPECT_EQ(bodiesFor("ahead").size(), 1u) << "a failed check counts";

    // One second sets the new route apart from the failed check, so that it counts as later than
    // that check.
    sandbox.clock.advance(1s);
    take(motorwayRoute(810)); // a new route lifts the wait
    fallBehind();
    nav->checkTrafficAhead();
    settle();
    EXPECT_EQ(bodiesFor("ahead").size(), 2u);

    fallBehind();
    // The route must be older than the last check, otherwise it counts as new and lifts the wait.
    // With that out of the way only the age of the check decides: 899 s still waits, 900 s is due.
    nav->mutableState().routedAt = sandbox.clock.now() - 2000s;
    nav->mutableState().aheadAt = sandbox.clock.now() - 899s;
    nav->checkTrafficAhead();
    settle();
    EXPECT_EQ(bodiesFor("ahead").size(), 2u);
    nav->mutableState().aheadAt = sandbox.clock.now() - 900s;
    fallBehind();
    nav->checkTrafficAhead();
    settle();
    EXPECT_EQ(bodiesFor("ahead").size(), 3u);
}

TEST_F(NavigationDetours, AWayThreeMinutesFasterIsOfferedElseTheSameRoadRefreshes)
{
    driving();
    for (int faster : {179, 180}) {
        take(motorwayRoute(800));
        router.reshape = [faster](const Json &body, Json &answer) {
            // Only the question with alternatives is reshaped; other answers keep the times the
            // fake router gave them.
            if (body.value("purpose", "") != "ahead" || !answer.contains("alternatives"))
                return;
            answer["duration_s"] = 700;
            // The limit is inclusive here, unlike the one for jams: 700 - 521 = 179 only refreshes
            // the road, 700 - 520 = 180 is offered.
            answer["alternatives"][0]["duration_s"] = 700 - faster;
        };
        const nav::RoutePtr base = state().route;
        auto &s = nav->mutableState();
        s.aheadAt.reset();
        fallBehind();
        nav->checkTrafficAhead();
        settle();
        if (faster == 179) {
            EXPECT_FALSE(state().offer);
            EXPECT_NE(state().route, base) << "the road ahead was refreshed";
            // The refreshed part is joined to the rest of the old route, so the length may differ
            // by a few metres but not by a different road.
            EXPECT_NEAR(state().route->distanceM, base->distanceM, 40) << "by the same road";
            EXPECT_GT(state().judgedTo, 18'000);
            EXPECT_LT(state().judgedTo, 18'600);
            continue;
        }
        ASSERT_TRUE(state().offer);
        EXPECT_EQ(state().offerSavesS, 180);
        ASSERT_TRUE(state().offerJoinAlong);
        // This offer covers only the road up to the target, 1500 m before the end of the 20 km;
        // from there the old route goes on.
        EXPECT_DOUBLE_EQ(*state().offerJoinAlong, 18'500);
        EXPECT_FALSE(state().offerJam);
        EXPECT_EQ(state().offerBase, base);
        EXPECT_EQ(state().route, base) << "nothing changes until taken";
        nav->takeDetour((*state().offer)[0]);
        settle();
        EXPECT_NE(state().route, base);
        EXPECT_EQ(snacks.last().text, "Нов маршрут – по-бързият път");
    }
}

TEST_F(NavigationDetours, AfterSkippingTheRoadAheadIsRefreshedButNotOfferedForHalfAnHour)
{
    driving();
    router.reshape = [](const Json &body, Json &answer) {
        if (body.value("purpose", "") != "ahead" || !answer.contains("alternatives"))
            return;
        answer["duration_s"] = 900;
        answer["alternatives"][0]["duration_s"] = 600;
    };
    take(motorwayRoute(800));
    fallBehind();
    nav->checkTrafficAhead();
    settle();
    ASSERT_TRUE(state().offer);
    nav->skipDetour();
    EXPECT_FALSE(state().offer);
    ASSERT_TRUE(state().offersPausedUntil);
    EXPECT_EQ(*state().offersPausedUntil, sandbox.clock.now() + 30min);

    const nav::RoutePtr base = state().route;
    // Clears the wait of fifteen minutes, so that the pause after skipping is the only thing that
    // can hold back an offer still worth 300 s.
    nav->mutableState().aheadAt.reset();
    fallBehind();
    nav->checkTrafficAhead();
    settle();
    EXPECT_FALSE(state().offer);
    EXPECT_NE(state().route, base) << "refreshed instead";
}

TEST_F(NavigationDetours, AnOfferOfTheRoadAheadIsStaleOnceTheRouteChanged)
{
    driving();
    router.reshape = [](const Json &body, Json &answer) {
        if (body.value("purpose", "") == "ahead" && answer.contains("alternatives"))
            answer["alternatives"][0]["duration_s"] = 100;
    };
    take(motorwayRoute(800));
    fallBehind();
    nav->checkTrafficAhead();
    settle();
    ASSERT_TRUE(state().offer);
    // Kept before the reroute, which clears the offer in the state; taking this old route must
    // then change nothing and show no message.
    const nav::RoutePtr offered = (*state().offer)[0];
    take(motorwayRoute(820)); // a reroute meanwhile
    const nav::RoutePtr rerouted = state().route;
    snacks.clear();
    nav->takeDetour(offered);
    EXPECT_EQ(state().route, rerouted);
    EXPECT_FALSE(state().offer);
    EXPECT_TRUE(snacks.isEmpty());
}

// The router's jam lies beside the slip road (5 .. 6.5 km); its offer is the slip road, leaving the
// motorway at 5 km. The offer lasts only while it can be driven.
TEST_F(NavigationDetours, AJamOfferGoesOnceItsWayOffIsPassedOrTheRouteIsReplaced)
{
    const auto &m = router.motorway();
    router.jamDelayS = 600;
    startReady();
    const auto offerAtTheStart = [this, &m] {
        open().start();
        fix(m[0]);
        settle();
        drive();
        sandbox.clock.advance(1s);
        settle();
        EXPECT_TRUE(state().offer);
        // A null route tells the caller that there was no offer. ASSERT macros return without a
        // value and cannot be used in a lambda that returns one, so the caller asserts.
        return state().offer ? (*state().offer)[0] : nav::RoutePtr();
    };
    const auto takingItChangesNothing = [this](const nav::RoutePtr &offered) {
        const nav::RoutePtr route = state().route;
        // Counting requests as well shows that a stale offer is dropped without asking the router
        // for anything.
        const auto requests = routeBodies().size();
        snacks.clear();
        nav->takeDetour(offered);
        settle();
        EXPECT_EQ(state().route, route);
        EXPECT_FALSE(state().offer);
        EXPECT_TRUE(snacks.isEmpty());
        EXPECT_EQ(routeBodies().size(), requests);
    };

    // A reroute meanwhile.
    nav::RoutePtr offered = offerAtTheStart();
    ASSERT_TRUE(offered);
    take(motorwayRoute(820));
    EXPECT_FALSE(state().offer);
    takingItChangesNothing(offered);
    nav->close();
    // The second half needs a fresh session in which the same jam has not been asked about; the
    // helper opens a new controller from the start of the road.
    nav.reset();

    // Driving on past the slip road and the jam.
    offered = offerAtTheStart();
    ASSERT_TRUE(offered);
    ASSERT_TRUE(state().offerLeaveAlong);
    EXPECT_NEAR(*state().offerLeaveAlong, fakes::FakeRouter::kSlipFromM, 60);
    std::optional<double> goneAt;
    // The points are 20 m apart, and 800 ms at 25 m/s are just 20 m, so position, speed and time
    // agree. Starting at 1 leaves a previous point for the bearing, and 7000 m ends beyond the
    // jam.
    for (int k = 1; k * 20 <= 7000; ++k) {
        fix(m[std::size_t(k)], 25, nav::bearingDeg(m[std::size_t(k - 1)], m[std::size_t(k)]), 5, 800ms);
        settle();
        if (!state().offer && !goneAt)
            goneAt = state().progress->along;
        // Once gone, the offer must stay away on each later fix, also while the vehicle drives
        // through the jam.
        if (goneAt) {
            ASSERT_FALSE(state().offer) << "offered again at " << state().progress->along;
        }
    }
    ASSERT_TRUE(goneAt) << "still offered beyond the jam";
    EXPECT_GT(*goneAt, fakes::FakeRouter::kSlipFromM - 100) << "not before the slip road";
    EXPECT_LT(*goneAt, fakes::FakeRouter::kSlipFromM + 100);
    takingItChangesNothing(offered);
}

} // namespace
