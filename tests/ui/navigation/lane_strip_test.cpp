/*
 * Checks when the lane strip appears ahead of a turn, what it says and how high it is. The fixture
 * opens navigation with one right turn at 5000 m and three lanes there. Tests write position and
 * speed straight into the controller's state and call laneStrip(), which computes its answer from
 * that state. Such writes announce nothing, so the test with the model has to emit changed()
 * itself.
 */
#include "navigation_fixture.h"

#include "ui/navigation/lane_strip.h"

using namespace corvane;
using namespace corvane::test;

namespace {

class LaneStripTest : public NavigationFixture {
protected:
    LaneStripTest()
    {
        startReady();
        open();
        nav::Maneuver turn;
        turn.type = QStringLiteral("turn");
        turn.direction = QStringLiteral("right");
        turn.atM = 5000;
        nav::Progress p;
        p.next = turn;
        st().progress = p;
        // The lanes are stored under the position of their turn, so this key has to equal atM.
        // Only the third lane, with its slight right, fits the right turn.
        st().lanes[5000] = nav::Lanes{{"through"}, {"through"}, {"through", "slight_right"}};
    }

    ui::NavState &st() { return nav->mutableState(); }
    std::optional<ui::LaneStrip> at(double along, double speedKmh = 0, QSizeF window = {1280, 800})
    {
        // Sets the estimate on every call, and takes km/h where the state holds metres per second:
        // 90 becomes 25.
        st().estAlong = along;
        st().fixSpeed = speedKmh / 3.6;
        return ui::laneStrip(*nav, window);
    }
};

TEST_F(LaneStripTest, ShownFromSeventyFiveSecondsOrTwoKilometresUntilTenMetresPast)
{
    // The strip opens at the larger of 2000 m and the distance driven in 75 seconds. At 90 km/h
    // that is 75 × 25 = 1875 m, so 2000 m holds; at 120 km/h it is exactly 2500 m. Both limits are
    // inclusive, as is the one 10 m past the turn.
    const struct {
        double along;
        double kmh;
        const char *distance; // null: no strip
    } cases[] = {
        {3000, 0, "2.0 км"},    // 2000 m ahead at any speed
        {2999, 0, nullptr},     // 2001 m
        {2999, 90, nullptr},    // 75 s at 90 km/h is 1875 m
        {2500, 119, nullptr},   // 75 s at 119 km/h is 2479 m
        {2500, 120, "2.5 км"},  // 2500 m from 120 km/h
        {4600, 90, "400 м"},
        {5010, 90, "-10 м"},    // 10 m past
        {5011, 90, nullptr},
    };
    for (const auto &c : cases) {
        const auto strip = at(c.along, c.kmh);
        ASSERT_EQ(strip.has_value(), c.distance != nullptr) << c.along << " at " << c.kmh;
        if (!strip)
            continue;
        EXPECT_EQ(strip->distance, QString::fromUtf8(c.distance));
        EXPECT_EQ(strip->along, c.along);
        // The right lane leads onto the turn and is the one to take.
        EXPECT_EQ(strip->choice.preferred, (QList<bool>{false, false, true}));
    }
    // The progress's along-distance counts when there is no estimate.
    st().estAlong.reset();
    st().progress->along = 4000;
    // Calls laneStrip() directly, since at() would put the estimate back. 5000 - 4000 leaves 1000
    // m.
    ASSERT_TRUE(ui::laneStrip(*nav, {1280, 800}));
    EXPECT_EQ(ui::laneStrip(*nav, {1280, 800})->distance, "1.0 км");
}

TEST_F(LaneStripTest, NothingWithoutUsableLanesOrOffTheRoute)
{
    ASSERT_TRUE(at(4000));
    // Any time at all means off the route, even the zero of the clock; only an empty value means
    // on it.
    st().offRouteSince = TimePoint{};
    EXPECT_FALSE(at(4000));
    st().offRouteSince.reset();
    st().lanes[5000] = std::nullopt; // asked, none there
    EXPECT_FALSE(at(4000));
    st().lanes.erase(5000); // not asked yet
    EXPECT_FALSE(at(4000));
    st().lanes[5000] = nav::Lanes{{"through"}, {"through"}}; // no lane leads into the turn alone
    EXPECT_FALSE(at(4000));
    // Usable lanes again, and a strip to prove it, so that the missing turn is the only reason for
    // the last check.
    st().lanes[5000] = nav::Lanes{{"through"}, {"right"}};
    ASSERT_TRUE(at(4000));
    st().progress->next.reset();
    EXPECT_FALSE(at(4000));
}

TEST_F(LaneStripTest, LaneViewHeightByWindow)
{
    const struct {
        QSizeF window;
        int height;
    } cases[] = {{{550, 800}, 66}, {{599, 800}, 66}, {{600, 500}, 92}, {{1280, 499}, 66}, {{1280, 800}, 92},
                 {{400, 800}, 66}};
    for (const auto &c : cases)
        EXPECT_EQ(at(4000, 0, c.window)->height, c.height) << c.window.width() << "×" << c.window.height();

    // The model follows the controller and the window.
    ui::LaneStripModel model;
    model.setWindowSize(550, 800);
    model.setController(nav.get());
    st().estAlong = 4000;
    emit nav->changed();
    EXPECT_TRUE(model.shown());
    EXPECT_EQ(model.viewHeight(), 66);
    EXPECT_EQ(model.arrows(), (QStringList{"through", "through", "slight_right"}));
    EXPECT_EQ(model.preferred(), (QVariantList{false, false, true}));
    EXPECT_EQ(model.distance(), "1.0 км");
    // A new window size takes effect at once, without a signal from the controller.
    model.setWindowSize(1280, 800);
    EXPECT_EQ(model.viewHeight(), 92);
    // Now 3000 m ahead with the speed left at 0 by the calls above, so the 2000 m limit hides the
    // strip.
    st().estAlong = 2000;
    emit nav->changed();
    EXPECT_FALSE(model.shown());
    model.setController(nullptr);
}

} // namespace
