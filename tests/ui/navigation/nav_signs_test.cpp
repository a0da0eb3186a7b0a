/*
 * Checks what the sign column and the average-speed card show for a vehicle put at a chosen place
 * on a straight synthetic route. A test writes route, follower, progress and speed directly into
 * the controller's state, then asks signColumn() or sectionCard() for a value, or emits changed()
 * so that a model reads the state again. Cameras, sections and overtaking bans come from loaders
 * fed with canned JSON. A loader is built on the route in the state at that moment, so the vehicle
 * has to be placed first.
 */
#include "ui/navigation/nav_signs_model.h"

#include "navigation_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using ui::navsigns::SectionCard;
using ui::navsigns::SignColumn;

namespace {

using Limits = std::vector<nav::SpeedLimit>;

// Builds a route due north along one meridian, so distance along it grows with latitude alone. The
// pace is 25 m/s: 10 000 m gives 400 s.
nav::RoutePtr signsRoute(Limits limits, int lengthM = 10'000)
{
    nav::RouteDraft d;
    d.distanceM = lengthM;
    d.durationS = lengthM / 25;
    // One degree of latitude is about 111 195 m, so the points lie 100 m apart; both ends are
    // included, which makes 101 points for 10 km.
    for (int m = 0; m <= lengthM; m += 100)
        d.polyline.push_back({42.0 + m / 111'195.0, 23.0});
    d.speedLimits = std::move(limits);
    return nav::RouteData::build(std::move(d));
}

class NavSignsTest : public NavigationFixture {
protected:
    NavSignsTest()
    {
        startReady();
        open();
    }

    // Writing through this reference notifies nobody. Direct calls such as column() see the change
    // at once, but a model needs nav->changed() emitted afterwards.
    ui::NavState &st() { return nav->mutableState(); }

    // The vehicle at `along` of a 10 km route with `limits`, last seen at `kmh`.
    void at(double along, double kmh = 0, Limits limits = {{0, 80}})
    {
        // The order matters: the follower is built on the new route, and the progress is read from
        // the new follower.
        st().route = signsRoute(std::move(limits));
        st().follower = std::make_shared<nav::RouteFollower>(st().route);
        st().progress = st().follower->progressAt(along);
        // A leftover estimate would win over the progress just set, and a leftover off-route time
        // would hide the signs ahead.
        st().estAlong.reset();
        st().offRouteSince.reset();
        // The state keeps metres per second: 104 km/h is stored as about 28.9.
        st().fixSpeed = kmh / 3.6;
    }

    void cameras(const Json &cameras, const Json &sections = Json::array())
    {
        const Json answer{{"cameras", cameras}, {"sections", sections}};
        auto loader = std::make_shared<nav::CamerasAhead>([answer](Json) -> QCoro::Task<Json> { co_return answer; },
                                                          st().route, sandbox.clock);
        // The update has to finish before the loader is published, otherwise the signs would be
        // asked for while the list is still empty.
        run(loader->update(0));
        st().cameras = loader;
    }

    void zones(const Json &zones)
    {
        auto loader = std::make_shared<nav::OvertakingAhead>(
            [zones](Json) -> QCoro::Task<Json> { co_return Json{{"zones", zones}}; }, st().route, sandbox.clock);
        run(loader->update(0));
        st().overtaking = loader;
    }

    SignColumn column() const { return ui::navsigns::signColumn(*nav); }
};

} // namespace

TEST_F(NavSignsTest, TheNextLimitIsOnlyTheFirstChangeWithinFortyFiveSecondsOrAKilometre)
{
    using Next = std::optional<SignColumn::Limit>;
    // The window is the larger of 1000 m and 45 s of driving. At 80 km/h both come to 1000 m, so
    // 1001 m is out; 103 km/h reaches 1287 m and 104 km/h exactly 1300 m, which is in. Only the
    // first entry ahead is judged: when it brings no new number the search ends there, and the 60
    // behind it is not shown.
    const struct {
        const char *what;
        double along, kmh;
        Limits limits;
        Next next;
    } cases[] = {
        {"1000 m ahead standing", 500, 0, {{0, 80}, {1500, 60}}, SignColumn::Limit{"60", "1.0 км"}},
        {"1000 m ahead fast", 500, 130, {{0, 80}, {1500, 60}}, SignColumn::Limit{"60", "1.0 км"}},
        {"1001 m ahead slow", 499, 80, {{0, 80}, {1500, 60}}, std::nullopt},
        {"1300 m ahead below 104", 500, 103, {{0, 80}, {1800, 60}}, std::nullopt},
        {"1300 m ahead at 104", 500, 104, {{0, 80}, {1800, 60}}, SignColumn::Limit{"60", "1.3 км"}},
        {"the same km/h hides the next", 500, 0, {{0, 80}, {1000, 80}, {1200, 60}}, std::nullopt},
        {"an unknown km/h hides the next", 500, 0, {{0, 80}, {1000, std::nullopt}, {1200, 60}}, std::nullopt},
        {"an entry at the vehicle is not ahead", 500, 0, {{0, 80}, {500, 60}, {900, 50}}, SignColumn::Limit{"50", "400 м"}},
        {"nothing beyond", 500, 0, {{0, 80}}, std::nullopt},
    };
    for (const auto &c : cases) {
        at(c.along, c.kmh, c.limits);
        EXPECT_EQ(column().next, c.next) << c.what;
    }

    // The estimate counts over the progress's own along-distance.
    at(100, 0, {{0, 80}, {1500, 60}});
    // Counted from the estimate the change is 1500 - 700 = 800 m away; from the progress at 100 m
    // it would be 1400 m and out of the window of a standing vehicle.
    st().estAlong = 700;
    EXPECT_EQ(column().next, (SignColumn::Limit{"60", "800 м"}));
    EXPECT_EQ(nav->nextLimit(*st().progress), (ui::NavigationController::LimitAhead{60, 800}));
    // Off the route only the limit in force stays.
    st().offRouteSince = sandbox.clock.now();
    EXPECT_FALSE(column().next);
    EXPECT_EQ(column().current, (SignColumn::Limit{"80", ""}));
    // Without progress: no signs at all.
    st().progress.reset();
    // A default SignColumn has every sign empty, so this one comparison covers the current limit,
    // the next limit, the camera and the ban.
    EXPECT_EQ(column(), SignColumn{});
}

TEST_F(NavSignsTest, TheCameraShowsUntilTwentyMetresPastWithTheLowerLimitUnconverted)
{
    // The 80 begins 3 m beyond the camera at 5000 m. At the camera itself the route still says
    // 100, so the lower number is found only by looking slightly past it.
    at(0, 0, {{0, 100}, {5003, 80}});
    cameras(Json::array({Json{{"along_m", 3000}, {"kind", "red_light"}}, Json{{"along_m", 5000}, {"maxspeed", 90}}}));
    using Camera = std::optional<SignColumn::Camera>;
    // The kind decides whether there is a badge: the red-light camera has none although the
    // route's limit there is 100. In the last row 45 s at 160 km/h make 2000 m, which takes in the
    // camera 1975 m on; the badge is the lower of its own 90 and the route's 80.
    const struct {
        double along, kmh;
        Camera camera;
    } cases[] = {
        {2000, 0, SignColumn::Camera{true, std::nullopt, "1.0 км"}}, // a red-light camera: no badge
        {1999, 0, std::nullopt},
        {3015, 0, SignColumn::Camera{true, std::nullopt, "0 м"}},    // 15 m behind still shows
        {3025, 0, std::nullopt},                                      // 25 m behind: the next is too far
        {3025, 160, SignColumn::Camera{false, 80, "2.0 км"}},         // the route's 80 five metres past it
    };
    for (const auto &c : cases) {
        st().progress = st().follower->progressAt(c.along);
        st().fixSpeed = c.kmh / 3.6;
        EXPECT_EQ(column().camera, c.camera) << c.along << " at " << c.kmh;
    }

    // The route's limit unknown past the camera: its own; in miles the badge stays in km/h.
    st().route = signsRoute({{0, 100}, {5003, std::nullopt}});
    st().progress->along = 4500;
    session->setSpeedUnit(QStringLiteral("mph"));
    SignColumn shown = column();
    ASSERT_TRUE(shown.camera);
    // Converted, this would read 56; the badge keeps the number in km/h while the distance under
    // it is in miles.
    EXPECT_EQ(shown.camera->limit, 90);
    EXPECT_EQ(shown.camera->label, "0.3 mi");
    ASSERT_TRUE(shown.current);
    EXPECT_EQ(shown.current->speed, "62") << "the limit signs convert";

    // Off the route or with camera warnings off: none.
    st().offRouteSince = sandbox.clock.now();
    EXPECT_FALSE(column().camera);
    st().offRouteSince.reset();
    session->setCameras(false, std::nullopt);
    EXPECT_FALSE(column().camera);
}

TEST_F(NavSignsTest, TheOvertakingBanAheadOrInsideWithItsConditionAndItsTimeRules)
{
    at(0);
    zones(Json::array({Json{{"from_m", 2000}, {"to_m", 4000}, {"hgv", true}, {"when", "6–22 ч"},
                            {"times", Json::array({Json{{"from", "06:00"}, {"to", "22:00"}}})}},
                       Json{{"from_m", 6000}, {"to_m", 7000}}}));
    using Overtaking = std::optional<SignColumn::Overtaking>;
    // The vehicle stands, so a ban shows from 1000 m before its start. From the start on the label
    // counts the metres left to the end, and the end itself is already outside. The first flag
    // repeats hgv, the second says whether the ban applies at the current hour; a ban without
    // times applies at any hour.
    const struct {
        double along;
        Overtaking sign;
    } cases[] = {
        {999, std::nullopt},
        {1000, SignColumn::Overtaking{true, true, "1.0 км", "6–22 ч"}},
        {2000, SignColumn::Overtaking{true, true, "още 2.0 км", "6–22 ч"}},
        {3990, SignColumn::Overtaking{true, true, "още 10 м", "6–22 ч"}},
        {4000, std::nullopt}, // ends here; the next starts 2 km on
        {5500, SignColumn::Overtaking{false, true, "500 м", ""}},
    };
    for (const auto &c : cases) {
        st().progress = st().follower->progressAt(c.along);
        EXPECT_EQ(column().overtaking, c.sign) << c.along;
    }

    // Outside its hours the ban is drawn faint and still labelled.
    ui::SignColumnModel model;
    model.setController(nav.get());
    st().progress = st().follower->progressAt(2500);
    // The sandbox clock stood at 09:00, inside the 06:00 to 22:00 rule, which is why the table
    // above expects the ban in force.
    sandbox.clock.advance(14h); // 23:00
    emit nav->changed();
    EXPECT_TRUE(model.overtakingShown());
    EXPECT_DOUBLE_EQ(model.overtakingOpacity(), 0.45);
    EXPECT_EQ(model.overtakingLabel(), "още 1.5 км");
    sandbox.clock.advance(8h); // 07:00
    emit nav->changed();
    EXPECT_DOUBLE_EQ(model.overtakingOpacity(), 1.0);
    model.setController(nullptr);
}

TEST_F(NavSignsTest, OnAShortScreenTheSignsStandInARowOnlyWithABanOrACamera)
{
    ui::SignColumnModel model;
    model.setController(nav.get());
    at(1500);
    emit nav->changed();
    // Sizes depend on compact alone, while the row also needs something to put beside the limit.
    // The camera carries no maxspeed, so its badge takes the route's 80; without a camera the
    // model reports -1.
    const struct {
        bool compact;
        bool camera;
        bool row;
        int limitSize, signSize;
    } cases[] = {
        {false, false, false, 82, 62},
        {false, true, false, 82, 62},
        {true, false, false, 68, 50},
        {true, true, true, 68, 50},
    };
    for (const auto &c : cases) {
        // Without this the camera of an earlier case would still count in the next one.
        st().cameras.reset();
        if (c.camera)
            cameras(Json::array({Json{{"along_m", 2000}}}));
        emit nav->changed();
        model.setCompact(c.compact);
        EXPECT_EQ(model.row(), c.row) << c.compact << c.camera;
        EXPECT_EQ(model.limitSize(), c.limitSize);
        EXPECT_EQ(model.signSize(), c.signSize);
        EXPECT_EQ(model.currentLimit(), "80");
        EXPECT_EQ(model.cameraLimit(), c.camera ? 80 : -1);
    }
    model.setController(nullptr);
    // With no controller the model falls back to an empty limit and does not keep the last 80.
    EXPECT_EQ(model.currentLimit(), "");
}

TEST(NavSectionColour, GreenToTwoBelowOrangeToOneAboveThenRed)
{
    using namespace ui::navsigns;
    // Both borders belong to the milder colour: 78 is still green and 81 still orange at a limit
    // of 80. With no limit there is nothing to exceed, so even 200 is green.
    const struct {
        double average;
        std::optional<int> limit;
        QRgb colour;
    } cases[] = {
        {78, 80, kSectionGreen},    {78.01, 80, kSectionOrange}, {81, 80, kSectionOrange},
        {81.01, 80, kSectionRed},   {200, std::nullopt, kSectionGreen},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sectionColour(c.average, c.limit), c.colour) << c.average;
}

TEST_F(NavSignsTest, TheSectionCardInsideAfterAndAhead)
{
    at(0, 80, {{0, 90}, {4000, 80}});
    // The same section is described twice: this struct goes into the runs set by hand below, the
    // JSON into the loader that knows what lies ahead.
    nav::SpeedSection section;
    section.startM = 5000;
    section.endM = 8000;
    section.lengthM = 3000;
    section.road = QStringLiteral("A1");
    section.maxspeed = 80;
    cameras(Json::array(), Json::array({Json{{"start_m", 5000}, {"end_m", 8000}, {"length_m", 3000}, {"road", "A1"},
                                             {"maxspeed", 80}}}));
    // The position is an argument here, so the card can be asked for anywhere without moving the
    // progress.
    const auto card = [this](double along) { return ui::navsigns::sectionCard(*nav, along); };

    // Ahead: within 2 km of its start only.
    EXPECT_FALSE(card(2999));
    EXPECT_EQ(card(3000), (SectionCard{ui::navsigns::kSectionAhead, "speed", "Средна скорост след 2.0 км",
                                       "3.0 км контрол · лимит 80 · A1"}));
    EXPECT_FALSE(card(5500)) << "inside a section no run was started for";

    // Inside: 810 m in 36 s is 81 km/h, orange; 2190 m left in the 99 s the limit leaves.
    st().section = nav::SectionRun{section, 80, 810, 36};
    EXPECT_EQ(card(5810), (SectionCard{ui::navsigns::kSectionOrange, "speed", "Средна 81 км/ч",
                                       "лимит 80 · остават 2.2 км · карай до 80"}));
    // At the end too fast: nothing left to drive, the average over the limit.
    st().section = nav::SectionRun{section, 80, 3000, 120};
    EXPECT_EQ(card(8000)->subtitle, "лимит 80 · остават 0 м · над лимита – намали");
    // The time at the limit used up: the whole stays under it whatever the speed, no advice.
    st().section = nav::SectionRun{section, 80, 2000, 140};
    EXPECT_EQ(card(7000), (SectionCard{ui::navsigns::kSectionGreen, "speed", "Средна 51 км/ч",
                                       "лимит 80 · остават 1.0 км"}));
    // Without a limit: green, the distance left only.
    st().section = nav::SectionRun{section, std::nullopt, 1000, 20};
    EXPECT_EQ(card(6000), (SectionCard{ui::navsigns::kSectionGreen, "speed", "Средна 180 км/ч", "остават 2.0 км"}));

    // After it: at the limit is within it; above it (no tolerance) red with the limit.
    st().section.reset();
    st().sectionDone = ui::SectionDone{nav::SectionRun{section, 80, 3000, 135}, 80, sandbox.clock.now()};
    EXPECT_EQ(card(8100), (SectionCard{ui::navsigns::kSectionGreen, "check_circle", "Отсечката: средна 80 км/ч",
                                       "в лимита"}));
    // The title rounds 80.4 to 80, but the unrounded average is compared, so the card turns red
    // with the same number in its title.
    st().sectionDone->averageKmh = 80.4;
    EXPECT_EQ(card(8100), (SectionCard{ui::navsigns::kSectionRed, "warning", "Отсечката: средна 80 км/ч",
                                       "над лимита 80"}));
    // A finished result holds over a section ahead; in miles the speeds convert.
    EXPECT_EQ(card(4000)->icon, "warning");
    st().sectionDone.reset();
    session->setSpeedUnit(QStringLiteral("mph"));
    // 1000 m are 0.62 miles, 3000 m are 1.86 miles, and 80 km/h become 49.7, shown as 50.
    EXPECT_EQ(card(4000), (SectionCard{ui::navsigns::kSectionAhead, "speed", "Средна скорост след 0.6 mi",
                                       "1.9 mi контрол · лимит 50 · A1"}));

    // Off the route or with camera warnings off: no card ahead.
    st().offRouteSince = sandbox.clock.now();
    EXPECT_FALSE(card(4000));
    st().offRouteSince.reset();
    session->setCameras(false, std::nullopt);
    EXPECT_FALSE(card(4000));
}

TEST_F(NavSignsTest, TheCardModelFollowsTheStateOnlyWithProgress)
{
    ui::SectionCardModel model;
    model.setController(nav.get());
    at(0);
    nav::SpeedSection section;
    section.lengthM = 3000;
    // 780 m in 36 s are 78 km/h, exactly two below the limit and so still green.
    st().section = nav::SectionRun{section, 80, 780, 36};
    emit nav->changed();
    EXPECT_TRUE(model.shown());
    EXPECT_EQ(model.color(), QColor(0xFF2E7D32));
    EXPECT_EQ(model.title(), "Средна 78 км/ч");
    // The run stays in the state; losing the progress is enough to hide the card.
    st().progress.reset();
    emit nav->changed();
    EXPECT_FALSE(model.shown());
    model.setController(nullptr);
}
