#include "ui/navigation/nav_guidance.h"

#include "navigation_fixture.h"
#include "ui/navigation/nav_guidance_model.h"

#include "nav/instructions.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;
using navguide::SignBoard;

namespace {

nav::Maneuver maneuver(const QString &type, int atM, QStringList refs, QStringList to, std::optional<QString> exit = {},
                       std::optional<QString> direction = {})
{
    nav::Maneuver m;
    m.type = type;
    m.atM = atM;
    m.signRefs = std::move(refs);
    m.signTo = std::move(to);
    m.exit = std::move(exit);
    m.direction = std::move(direction);
    return m;
}

} // namespace

TEST(NavGuidance, SignBoardShowsFromTwoKilometresUntilTenMetresPast)
{
    const nav::Maneuver exit = maneuver("exit", 5000, {"A1"}, {"София"});
    const struct {
        double along;
        bool offRoute;
        const char *distance; // null: no board
    } cases[] = {
        {2999, false, nullptr},  // 2001 m ahead
        {3000, false, "2.0 км"}, // 2000 m ahead
        {4500, false, "500 м"},
        {5010, false, "-10 м"},  // 10 m past still shown
        {5011, false, nullptr},  // 11 m past
        {4500, true, nullptr},   // off the route
    };
    for (const auto &c : cases) {
        const auto board = navguide::signBoard(exit, c.along, c.offRoute, false);
        ASSERT_EQ(board.has_value(), c.distance != nullptr) << c.along;
        if (board) {
            EXPECT_EQ(board->distance, QString::fromUtf8(c.distance)) << c.along;
        }
    }
    EXPECT_FALSE(navguide::signBoard(std::nullopt, 0, false, false));
}

TEST(NavGuidance, SignBoardColourArrowAndPlates)
{
    const struct {
        nav::Maneuver m;
        std::optional<SignBoard> board; // distance left out
    } cases[] = {
        // Nothing to write on the board.
        {maneuver("exit", 100, {}, {}, QString("  ")), std::nullopt},
        // Only an exit: the white plate, no destination lines; a plain turn is blue.
        {maneuver("turn", 100, {}, {}, QString(" 12 "), QString("right")),
         SignBoard{QColor::fromRgba(navguide::kRoadBlue), SignBoard::Arrow::upRight, "Изход 12", {}, {}, {}}},
        // A motorway ref makes a turn green; refs and lines keep their order.
        {maneuver("turn", 100, {"M 1", "E79"}, {"Видин", "Враца"}, {}, QString("left")),
         SignBoard{QColor::fromRgba(navguide::kMotorwayGreen), SignBoard::Arrow::upLeft, {}, {"M 1", "E79"},
                   {"Видин", "Враца"}, {}}},
        {maneuver("turn", 100, {"AM1"}, {}, {}, QString("slight left")),
         SignBoard{QColor::fromRgba(navguide::kRoadBlue), SignBoard::Arrow::up, {}, {"AM1"}, {}, {}}},
        // Motorway maneuver types are green whatever their refs.
        {maneuver("keep", 100, {}, {"Бургас"}),
         SignBoard{QColor::fromRgba(navguide::kMotorwayGreen), SignBoard::Arrow::up, {}, {}, {"Бургас"}, {}}},
        {maneuver("enterHighway", 100, {"I-1"}, {}),
         SignBoard{QColor::fromRgba(navguide::kMotorwayGreen), SignBoard::Arrow::up, {}, {"I-1"}, {}, {}}},
    };
    for (const auto &c : cases) {
        auto board = navguide::signBoard(c.m, 0, false, false);
        ASSERT_EQ(board.has_value(), c.board.has_value()) << c.m.type.toStdString();
        if (!board)
            continue;
        board->distance.clear();
        EXPECT_EQ(*board, *c.board) << c.m.type.toStdString() << " " << c.m.signRefs.join(",").toStdString();
    }
}

TEST(NavGuidance, TrafficNoteAboveTwoMinutes)
{
    EXPECT_EQ(navguide::trafficNote(std::nullopt), "");
    EXPECT_EQ(navguide::trafficNote(120), "");
    EXPECT_EQ(navguide::trafficNote(121), "+2 мин трафик");
    EXPECT_EQ(navguide::trafficNote(600), "+10 мин трафик");
}

TEST(NavGuidance, InstructionByState)
{
    nav::Progress withNext;
    withNext.next = maneuver("turn", 100, {}, {}, {}, QString("left"));
    const nav::Progress without;
    EXPECT_EQ(navguide::instruction(withNext, true, true, ""), "Извън маршрута – нов маршрут…");
    EXPECT_EQ(navguide::instruction(withNext, true, false, ""), nav::shortInstruction(*withNext.next));
    EXPECT_EQ(navguide::instruction(std::nullopt, false, false, ""), "Изчислявам маршрута…");
    EXPECT_EQ(navguide::instruction(std::nullopt, false, false, "Няма маршрут"), "Няма маршрут");
    EXPECT_EQ(navguide::instruction(without, true, false, "Няма маршрут"), "Продължете по маршрута");
}

namespace {

class NavGuidanceModelTest : public test::NavigationFixture {
protected:
    NavGuidanceModelTest()
    {
        startReady();
        open();
        model.setController(nav.get());
    }
    ~NavGuidanceModelTest() override { model.setController(nullptr); }

    ui::NavState &st() { return nav->mutableState(); }

    ui::NavGuidanceModel model;
};

} // namespace

TEST_F(NavGuidanceModelTest, BoardAndLinesFollowTheState)
{
    // No progress yet: no board, dashes for the trip figures.
    st().progress.reset();
    EXPECT_TRUE(model.signBoard().isEmpty());
    EXPECT_EQ(model.remainingTime(), "—");
    EXPECT_EQ(model.arrival(), "—");
    EXPECT_EQ(model.arrivalDay(), "");
    EXPECT_EQ(model.remainingDistance(), "—");

    nav::Progress p;
    p.along = 1000;
    p.remainingM = 12'000;
    p.remainingS = 600;
    p.next = maneuver("turn", 4000, {"M 1"}, {}, QString("7"), QString("right"));
    p.nextInM = 3000;
    st().progress = p;
    st().offRouteSince.reset();
    // The reckoned along-distance counts over the progress's own.
    st().estAlong = 2500;
    const QVariantMap board = model.signBoard();
    ASSERT_FALSE(board.isEmpty());
    EXPECT_EQ(board.value("distance").toString(), "1.5 км");
    EXPECT_EQ(board.value("exitPlate").toString(), "Изход 7");
    EXPECT_EQ(board.value("arrow").toString(), "upRight");
    EXPECT_EQ(board.value("color").value<QColor>(), QColor::fromRgba(navguide::kMotorwayGreen));
    EXPECT_EQ(model.distance(), "3.0 км");
    EXPECT_EQ(model.remainingTime(), "10 мин");
    EXPECT_EQ(model.remainingDistance(), "12 км");
    EXPECT_TRUE(model.arrival().startsWith("в "));
    EXPECT_EQ(model.arrivalDay(), ""); // the fixture's clock is at nine in the morning
    st().progress->remainingS = 26 * 3600;
    EXPECT_EQ(model.arrivalDay(), "+1 ден");
    st().progress->remainingS = 600;

    // Off the route: no board, no distance, the other-route symbol.
    st().offRouteSince = TimePoint{};
    EXPECT_TRUE(model.signBoard().isEmpty());
    EXPECT_EQ(model.distance(), "");
    EXPECT_EQ(model.icon(), "alt_route");
    EXPECT_EQ(model.instruction(), "Извън маршрута – нов маршрут…");
}

TEST(NavGuidance, DestinationLineByStopKind)
{
    const QMap<QString, QString> types{{"unload", "Разтоварване"}};
    const auto stop = [](std::int64_t id, const char *type, std::optional<QString> name, std::optional<QString> address) {
        StopModel s;
        s.id = id;
        s.type = QString::fromUtf8(type);
        s.name = std::move(name);
        s.address = std::move(address);
        return s;
    };
    const struct {
        StopModel stop;
        const char *line;
    } cases[] = {
        // A free point never shows a type, even one the table knows.
        {stop(0, "unload", QString("Бийфорд"), QString("ул. Първа 1")), "Бийфорд"},
        {stop(0, "unload", std::nullopt, QString("ул. Първа 1")), "ул. Първа 1"},
        {stop(0, "", std::nullopt, std::nullopt), ""},
        {stop(7, "unload", QString("Склад"), QString("ул. Първа 1")), "Разтоварване: Склад"},
        {stop(7, "unload", std::nullopt, QString("ул. Първа 1")), "Разтоварване: ул. Първа 1"},
        // A type without a label stays empty rather than showing its code.
        {stop(7, "customs", QString("Митница"), std::nullopt), ": Митница"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(navguide::destination(c.stop, types), QString::fromUtf8(c.line)) << c.line;
}

TEST(NavGuidance, BubbleSpeedFromTheFixOrTheReckoning)
{
    Fix fix;
    fix.speedKmh = 87.4;
    EXPECT_EQ(navguide::bubbleKmh(false, 20, fix), 87.4);
    EXPECT_EQ(navguide::bubbleKmh(true, 20, fix), 72.0);
    EXPECT_EQ(navguide::bubbleKmh(false, 20, std::nullopt), std::nullopt);
    fix.speedKmh.reset();
    EXPECT_EQ(navguide::bubbleKmh(false, 20, fix), std::nullopt);
}

TEST_F(NavGuidanceModelTest, PanelButtonsBannerAndBubbleFollowTheState)
{
    // A free point with no menu anywhere: neither the task bar nor the menu; no label on the place.
    EXPECT_FALSE(model.openTaskShown());
    EXPECT_FALSE(model.menuShown());
    EXPECT_EQ(model.destination(), "Склад Бийфорд");
    model.setHasMenu(true);
    EXPECT_TRUE(model.menuShown());

    // A picked task stop as the target: the task bar and the stop's type label.
    StopModel task = destination(12);
    task.type = "load";
    st().target = task;
    model.setStopTypes([] { return QMap<QString, QString>{{"load", "Товарене"}}; });
    EXPECT_TRUE(model.openTaskShown());
    EXPECT_EQ(model.destination(), "Товарене: Склад Бийфорд");

    // "ПРИСТИГНАХ" within the arrival radius (300 m) only.
    st().progress.reset();
    EXPECT_FALSE(model.arrived());
    EXPECT_TRUE(model.bansHidden());
    EXPECT_EQ(model.bansAlong(), 0.0);
    nav::Progress p;
    p.along = 4200;
    p.remainingM = 301;
    st().progress = p;
    st().offRouteSince.reset();
    st().choices.reset();
    EXPECT_FALSE(model.arrived());
    st().progress->remainingM = 300;
    EXPECT_TRUE(model.arrived());

    // The ban banner shows from the route while driving on it.
    EXPECT_FALSE(model.bansHidden());
    EXPECT_EQ(model.bansAlong(), 4200.0);
    EXPECT_EQ(model.bansRoute().value<nav::RoutePtr>(), st().route);
    st().offRouteSince = TimePoint{};
    EXPECT_TRUE(model.bansHidden());
    st().offRouteSince.reset();
    st().choices = std::vector<nav::RoutePtr>{};
    EXPECT_TRUE(model.bansHidden());

    // The bubble: the reckoned speed while reckoning, in the user's unit.
    st().reckoning = true;
    st().fixSpeed = 25;
    EXPECT_EQ(model.speed(), "90");
    EXPECT_EQ(model.speedUnit(), "км/ч");
}
