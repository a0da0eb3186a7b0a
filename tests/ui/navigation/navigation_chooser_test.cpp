/*
 * Covers the choice between routes before a navigation starts: the countdown, a pick by hand, the
 * row texts, the framing of the map and the note about the vehicle. Most tests let the fixture
 * fetch routes from the fake router, then move the sandbox clock or call the model and look at the
 * controller's state. The row texts need no controller; chooserRows() works on a bare state.
 */
#include "navigation_fixture.h"

#include "ui/navigation/route_chooser_model.h"

using namespace corvane;
using namespace corvane::test;

namespace {

class NavigationChooser : public NavigationFixture {};

TEST_F(NavigationChooser, CountsDownAndStartsTheHighlightedRouteAtTenSeconds)
{
    // The countdown runs on the sandbox clock, so ten seconds pass by moving it: after 9 s one is
    // left, and the tenth starts the route and clears the choices.
    begin();
    ui::RouteChooserModel model;
    model.setController(nav.get());
    ASSERT_TRUE(state().choices);
    ASSERT_EQ(state().choices->size(), 2u);
    EXPECT_EQ(state().route, state().choices->front()) << "followed before the start";
    EXPECT_FALSE(state().started);
    EXPECT_EQ(model.goText(), "ТРЪГНИ (10)");
    EXPECT_EQ(model.rowCount(), 2);
    sandbox.clock.advance(9s);
    EXPECT_EQ(model.goText(), "ТРЪГНИ (1)");
    EXPECT_TRUE(state().choices);
    sandbox.clock.advance(1s);
    EXPECT_FALSE(state().choices);
    EXPECT_TRUE(state().started);
    EXPECT_FALSE(nav->countdownActive());
    EXPECT_FALSE(model.shown());
}

TEST_F(NavigationChooser, APickStopsTheCountdownAndFollowsThatRoute)
{
    begin();
    ui::RouteChooserModel model;
    model.setController(nav.get());
    model.pick(1);
    EXPECT_EQ(state().chosen, 1);
    EXPECT_EQ(state().route, (*state().choices)[1]);
    EXPECT_FALSE(nav->countdownActive());
    EXPECT_EQ(model.goText(), "ТРЪГНИ");
    EXPECT_TRUE(model.rows()[1].highlighted);
    EXPECT_FALSE(model.rows()[0].highlighted);
    // Three times the countdown's length, to show that a pick ends it for good and does not merely
    // restart it.
    sandbox.clock.advance(30s);
    EXPECT_TRUE(state().choices) << "the chooser waits for the start";
    model.start();
    EXPECT_FALSE(state().choices);
    EXPECT_TRUE(state().started);
}

// Only the numbers and notices that the row texts use are filled in; the route has no polyline.
nav::RoutePtr choice(int durationS, int distanceM, std::optional<int> trafficS = std::nullopt, QStringList notices = {})
{
    nav::RouteDraft d;
    d.durationS = durationS;
    d.distanceM = distanceM;
    d.trafficDelayS = trafficS;
    d.notices = std::move(notices);
    return nav::RouteData::build(std::move(d));
}

TEST(RouteChooserRows, DetailsAndTheDifferenceToTheFastest)
{
    ui::NavState s;
    // The second route is the fastest, so the others are measured against its 3600 s: 300 s and
    // 329 s both give 5 min. Traffic shows only above 120 s, so 121 s appears as 2 min.
    s.choices = std::vector<nav::RoutePtr>{choice(3900, 120'000, 121, {"Мост"}), choice(3600, 9999, 120),
                                           choice(3929, 500)};
    s.chosen = 0;
    const auto rows = ui::chooserRows(s, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].duration, "01:05");
    EXPECT_EQ(rows[0].detail, "120 км · +2 мин трафик · ⚠ ограничения");
    EXPECT_EQ(rows[0].trailing, "+5 мин");
    EXPECT_TRUE(rows[0].highlighted);
    EXPECT_EQ(rows[0].dot, QColor(0xFF1E88E5));
    EXPECT_EQ(rows[1].detail, "10.0 км") << "120 s of traffic is not shown";
    EXPECT_EQ(rows[1].trailing, "най-бърз");
    EXPECT_TRUE(rows[1].fastest);
    EXPECT_EQ(rows[1].dot, QColor(0xFF78909C));
    EXPECT_EQ(rows[2].trailing, "+5 мин") << "329 s rounds to 5";
    EXPECT_EQ(ui::chooserRows(s, true)[1].detail, "6.2 mi");
    s.choices.reset();
    EXPECT_TRUE(ui::chooserRows(s, false).empty());
}

TEST_F(NavigationChooser, FramesEveryRouteInsideTheMargins)
{
    startReady();
    open();
    nav->mutableState().mapReady = true;
    // The map is turned first, so that the bearing of 0 checked below must come from the framing.
    map::Camera turned = camera.camera();
    turned.bearing = 70;
    camera.move(turned);
    nav->start();
    fix(router.ayton());
    settle();
    ASSERT_TRUE(state().choices);
    EXPECT_EQ(camera.camera().bearing, 0);
    int checked = 0;
    for (const auto &route : *state().choices)
        for (const auto &p : route->polyline) {
            const QPointF s = camera.mapToScreen({p.lat, p.lng});
            // The margins are 40 px at the sides and the bottom and 90 px at the top of a 1280 by
            // 720 map, with half a pixel allowed for rounding.
            EXPECT_GE(s.x(), 40 - 0.5);
            EXPECT_LE(s.x(), 1280 - 40 + 0.5);
            EXPECT_GE(s.y(), 90 - 0.5);
            EXPECT_LE(s.y(), 720 - 40 + 0.5);
            ++checked;
        }
    // Without this count the test would also pass on routes that have no points.
    EXPECT_GT(checked, 1000);
}

TEST_F(NavigationChooser, TheVehicleNoteShowsOncePerVehicleAndProfileAcrossSessions)
{
    router.assumed = {"height", "width"};
    begin();
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0].text.startsWith("Маршрутът е за")) << snacks[0].text.toStdString();
    EXPECT_EQ(snacks[0].ms, 12'000);
    EXPECT_TRUE(snacks[0].closable);
    nav->close();

    // The next session must add no note of its own, so the first one is removed before looking.
    snacks.clear();
    open().start();
    fix(router.ayton());
    settle();
    EXPECT_TRUE(snacks.isEmpty()) << "the same profile in a new session";
    nav->close();

    router.assumed = {"height"};
    open().start();
    fix(router.ayton());
    settle();
    EXPECT_EQ(snacks.size(), 1) << "another assumed profile";
}

} // namespace
