/*
 * Exercises the texts and the via handling of turn-by-turn navigation. The first three tests call
 * stateless helpers in ui::navtext with tables of inputs and expected strings or icons. The
 * fixture tests start a drive first, then overwrite vias, target or position estimate through
 * mutableState() and call single methods of nav directly. Results are read from three places:
 * state(), the snack messages and the route requests that reached the fake server. Because vias
 * and viaAlongs are parallel lists, a test that replaces one sets the other to match wherever
 * distances matter.
 */
#include "navigation_fixture.h"

#include "drive_streams.h"
#include "location/distance.h"
#include "nav/time_format.h"
#include "ui/icons.h"
#include "ui/navigation/nav_texts.h"

using namespace corvane;
using namespace corvane::test;
using ui::Waypoint;

namespace {

// Rounding to minutes happens before the split into hours: 3569 s is 59.48 min and stays "59 мин",
// while 3570 s is 59.5 min, becomes 60 and so reads "1 ч 00 мин". Below 60 s the fixed text wins,
// even though 59 s would round to 1.
TEST(NavScreenTexts, DurationsRoundToWholeMinutes)
{
    const struct {
        int seconds;
        const char *text;
    } cases[] = {{0, "под 1 мин"},  {59, "под 1 мин"}, {60, "1 мин"},        {89, "1 мин"},
                 {90, "2 мин"},     {3569, "59 мин"},  {3570, "1 ч 00 мин"}, {3900, "1 ч 05 мин"},
                 {36'000, "10 ч 00 мин"}};
    for (const auto &c : cases)
        EXPECT_EQ(ui::navtext::mins(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    EXPECT_EQ(ui::navtext::clockOnly(QDateTime(QDate(2026, 3, 2), QTime(7, 5))), "07:05");
}

// Direction decides for turn, ramp and even uTurn, where "left" gives turnLeft. Two types hold out
// against it: arrive stays a flag, and roundaboutEnter picks between its own two icons, going left
// for "left" but not for "sharpLeft". Without a direction the type alone counts, and without a
// maneuver the result is straight.
TEST(NavScreenTexts, ManeuverSymbolsTakeTheDirectionBeforeTheType)
{
    using ui::navtext::NavIcon;
    const auto m = [](const char *type, std::optional<QString> direction = std::nullopt) {
        nav::Maneuver x;
        x.type = type;
        x.direction = direction;
        return std::optional<nav::Maneuver>(x);
    };
    const struct {
        std::optional<nav::Maneuver> maneuver;
        NavIcon icon;
    } cases[] = {
        {m("arrive", "left"), NavIcon::flag},
        {m("depart"), NavIcon::navigation},
        {m("roundaboutEnter", "left"), NavIcon::roundaboutLeft},
        {m("roundaboutEnter", "sharpLeft"), NavIcon::roundaboutRight},
        {m("turn", "left"), NavIcon::turnLeft},
        {m("turn", "right"), NavIcon::turnRight},
        {m("turn", "sharpLeft"), NavIcon::sharpLeft},
        {m("turn", "sharpRight"), NavIcon::sharpRight},
        {m("ramp", "slightLeft"), NavIcon::slightLeft},
        {m("ramp", "slightRight"), NavIcon::slightRight},
        {m("exit_roundabout"), NavIcon::roundaboutRight},
        {m("uTurn", "left"), NavIcon::turnLeft},
        {m("uTurn"), NavIcon::uTurn},
        {m("continue", "straight"), NavIcon::straight},
        {std::nullopt, NavIcon::straight},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui::navtext::icon(c.maneuver), c.icon)
            << (c.maneuver ? c.maneuver->type.toStdString() + " " + c.maneuver->direction.value_or("").toStdString() : "none");
    // Walks the enum by number up to straight, so an icon numbered after straight would escape
    // this check.
    for (int i = 0; i <= int(NavIcon::straight); ++i)
        EXPECT_FALSE(ui::iconGlyph(ui::navtext::iconName(NavIcon(i))).isEmpty()) << ui::navtext::iconName(NavIcon(i)).toStdString();
}

TEST(NavScreenTexts, KindOfARoadStopWithFood)
{
    nav::RoadStop s;
    s.kind = nav::StopKind::restArea;
    EXPECT_EQ(ui::navtext::kindText(s), "Почивка + гориво");
    s.food = true;
    EXPECT_EQ(ui::navtext::kindText(s), "Почивка + гориво · храна");
}

class NavigationVias : public NavigationFixture {
protected:
    void driving(std::int64_t stopId = 0)
    {
        begin(stopId);
        drive();
    }

    // Stamps the fix with the sandbox clock, so its age is measured on the same clock the tests
    // read.
    Fix fixAt(nav::Point p) const
    {
        Fix f;
        f.lat = p.lat;
        f.lng = p.lng;
        f.recordedAt = sandbox.clock.now();
        return f;
    }

    // Leaves the stop empty, which makes it a plain point and not a parking. The id is the same
    // for each one, so tests using two of them tell them apart by name or order.
    static Waypoint picked(const char *name, nav::Point p) { return Waypoint{"p1", name, p, std::nullopt}; }

    // Derives the position from alongM, so the place on the map and the distance along the route
    // agree.
    nav::RoadStop roadStop(const char *id, const char *name, double alongM) const
    {
        nav::RoadStop s;
        s.id = id;
        s.name = name;
        s.alongM = alongM;
        s.position = router.onMotorway(alongM);
        return s;
    }
};

// Progress equals the via's own distance along the route in both rounds, so only the gap between
// fix and via differs: 151 m keeps it, 149 m removes it. The far case runs first because it must
// leave the via untouched.
TEST_F(NavigationVias, AViaWithin150MetresIsReachedAndTheRouteAskedAgain)
{
    driving();
    for (double beside : {151.0, 149.0}) {
        const nav::Point on = router.motorway()[100];
        auto &s = nav->mutableState();
        s.vias = {picked("Точка А", nav::streams::offset(on, 0, beside))};
        s.viaAlongs = {2000};
        // Drops what the drive and the previous round produced, so the counts of one request and
        // one snack below belong to this call.
        server.clearRequests();
        snacks.clear();
        nav->checkVia(fixAt(on), state().follower->progressAt(2000));
        settle();
        if (beside > 150) {
            EXPECT_EQ(state().vias.size(), 1u);
            EXPECT_TRUE(snacks.isEmpty());
            continue;
        }
        EXPECT_TRUE(state().vias.empty());
        ASSERT_EQ(snacks.size(), 1);
        EXPECT_EQ(snacks[0].text, "Пристигна: Точка А. Продължаваме към Склад Бийфорд.");
        const auto bodies = routeBodies();
        ASSERT_EQ(bodies.size(), 1u) << "a full request";
        EXPECT_EQ(bodies[0]["purpose"], "reroute");
        EXPECT_FALSE(bodies[0].contains("alternatives"));
        EXPECT_FALSE(bodies[0].contains("end_heading"));
    }
}

// Both conditions must hold: more than 300 m behind along the route, and far enough away in a
// straight line, with the limit somewhere between 250 and 400 m. Even 5000 m past, a via 250 m
// away stays, as on a road that loops back near it.
TEST_F(NavigationVias, AViaIsPassedWhenFarBehindAndAwayFromIt)
{
    const struct {
        double pastM;
        double awayM;
        bool roadStop;
        const char *text;
    } cases[] = {
        {301, 400, false, "Точка А е подмината – продължаваме към Склад Бийфорд."},
        {301, 400, true, "Паркингът е подминат – продължаваме към Склад Бийфорд."},
        {301, 250, false, nullptr},
        {5000, 250, false, nullptr},
        {299, 400, false, nullptr},
    };
    driving();
    for (const auto &c : cases) {
        auto &s = nav->mutableState();
        const nav::Point here = router.motorway()[300];
        Waypoint w = picked("Точка А", nav::streams::offset(here, 0, c.awayM));
        // An empty RoadStop is enough to switch the message to the parking wording, which leaves
        // out the via's name.
        if (c.roadStop)
            w.stop = nav::RoadStop{};
        s.vias = {w};
        // Places the via pastM behind the progress of 6000 used below; 301 gives 5699.
        s.viaAlongs = {6000 - c.pastM};
        snacks.clear();
        nav->checkVia(fixAt(here), state().follower->progressAt(6000));
        if (!c.text) {
            EXPECT_EQ(state().vias.size(), 1u) << c.pastM << " m past, " << c.awayM << " m away";
            continue;
        }
        EXPECT_TRUE(state().vias.empty());
        ASSERT_FALSE(snacks.isEmpty());
        EXPECT_EQ(snacks.last().text, QString::fromUtf8(c.text));
        // Has to be read before settle(), since a new route fills the distances again.
        EXPECT_TRUE(state().viaAlongs.empty()) << "nothing passes until the next route";
        settle();
    }
}

// Falls back step by step: the second via's name, then the target's name, its address and finally
// a generic word.
TEST_F(NavigationVias, WhatComesAfterTheFirstVia)
{
    driving();
    auto &s = nav->mutableState();
    s.vias = {picked("А", router.motorway()[10]), picked("Б", router.motorway()[20])};
    EXPECT_EQ(nav->afterFirst(), "Б");
    s.vias.pop_back();
    EXPECT_EQ(nav->afterFirst(), "Склад Бийфорд");
    StopModel target = destination();
    target.name.reset();
    target.address = "ул. Първа 1";
    s.target = target;
    EXPECT_EQ(nav->afterFirst(), "ул. Първа 1");
    s.target->address.reset();
    EXPECT_EQ(nav->afterFirst(), "адреса");
}

// The new stop at 7000 lands between those at 5000 and 10'000, so its place follows from distance
// along the route and not from the order of adding.
TEST_F(NavigationVias, RoadStopsJoinTheViasInDrivingOrderOnce)
{
    driving();
    auto &s = nav->mutableState();
    s.vias = {Waypoint::parking(roadStop("a", "Първа", 5000)), Waypoint::parking(roadStop("b", "Трета", 10'000))};
    s.viaAlongs = {5000, 10'000};
    const nav::RoadStop second = roadStop("c", "Втора", 7000);
    nav->addVia(second);
    ASSERT_EQ(state().vias.size(), 3u);
    EXPECT_EQ(state().vias[1].id, "c");
    EXPECT_EQ(state().vias[1].stop, second);
    EXPECT_EQ(snacks.last().text, "Спирка по пътя: Втора");
    nav->addVia(second);
    EXPECT_EQ(state().vias.size(), 3u) << "a stop twice is kept once";
    settle();
    const Json body = routeBodies().back();
    // One current position, three vias and one destination make five points; the repeated addVia()
    // adds none.
    EXPECT_EQ(body["points"].size(), 5u) << "from here through every via to the destination";
    EXPECT_EQ(state().viaAlongs.size(), 3u);
    EXPECT_TRUE(std::is_sorted(state().viaAlongs.begin(), state().viaAlongs.end()));

    const Waypoint p = Waypoint::picked("Точка", router.motorway()[5], sandbox.clock);
    // Holds because the sandbox clock stands still between creating the waypoint and this second
    // reading.
    EXPECT_EQ(p.id, "p" + QString::number(sandbox.clock.now().time_since_epoch().count()));
    EXPECT_FALSE(p.stop);
}

TEST_F(NavigationVias, TheNextStopLineEndsAtTheVia)
{
    driving(21);
    EXPECT_FALSE(nav->freePoint());
    auto &s = nav->mutableState();
    s.vias = {picked("Точка А", router.motorway()[500])};
    s.viaAlongs = {10'000};
    const nav::Progress p = state().follower->progressAt(4000);
    // With no estimate set, the line is measured from the progress passed in: 10'000 - 4000 gives
    // the 6.0 км expected below.
    s.estAlong.reset();
    const auto line = nav->nextStopLine(p);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->first, "Точка А");
    // Subtracts first and rounds once; rounding both times separately could differ by a second.
    const int secs = int(std::lround(state().route->timeAt(10'000) - state().route->timeAt(4000)));
    EXPECT_EQ(line->second, ui::navtext::mins(secs) + " · 6.0 км · в "
                                + nav::clockWithDay(sandbox.clock.now() + std::chrono::seconds(secs), sandbox.clock));
    EXPECT_EQ(nav->etaAt(p, 10'000), sandbox.clock.now() + std::chrono::seconds(secs));
    // The estimate overrides the progress argument, which still says 4000 here.
    s.estAlong = 10'000;
    EXPECT_FALSE(nav->nextStopLine(p)) << "at the via";
    s.estAlong = 10'500;
    EXPECT_FALSE(nav->nextStopLine(p)) << "past it, until the list is updated";
    // Clears the estimate again, so being off the route is the only reason left for an empty line.
    s.estAlong.reset();
    s.offRouteSince = sandbox.clock.now();
    EXPECT_FALSE(nav->nextStopLine(p));

    StopModel picked = destination();
    // Id 0 is what sets this target apart from the drive to stop 21, for which freePoint() was
    // false above. Its coordinates are still used as the destination.
    picked.id = 0;
    s.target = picked;
    EXPECT_TRUE(nav->freePoint()) << "a target picked on the screen is a free point";
    EXPECT_NEAR(nav->dest().lat, router.beeford().lat, 1e-9);
}

TEST_F(NavigationVias, NoBreakBudgetWithoutAFreshTachograph)
{
    // Installed before the drive starts, so the roadside data is there when navigation asks for
    // it.
    router.installRoadside(server);
    driving();
    // The stops arrive asynchronously; plan() called earlier could see fewer than two.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return state().stops->ahead(0).size() == 2; }));
    const auto [stops, budget] = nav->plan(*state().progress);
    EXPECT_FALSE(budget);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].stop.name, "Паркинг Сейдж");
    EXPECT_FALSE(stops[0].chosen) << "nothing advised without a budget";
    // The expected value is the route time up to the stop without subtracting progress, so the
    // tolerance of one minute absorbs the short way already driven as well as rounding.
    EXPECT_NEAR(stops[1].etaMin, std::lround(state().route->timeAt(stops[1].stop.alongM) / 60.0), 1);
}

} // namespace
