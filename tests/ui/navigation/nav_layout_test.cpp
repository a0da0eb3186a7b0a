#include "navigation_fixture.h"

#include "ui/color_scheme.h"
#include "ui/navigation/nav_camera.h"
#include "ui/navigation/nav_layout_model.h"
#include "ui/navigation/nav_map_model.h"
#include "ui/navscreen/nav_map_lines.h"
#include "map/map_layers.h"
#include "nav/road_stops.h"

#include <QSignalSpy>

#include <algorithm>

using namespace corvane;
using namespace corvane::test;
using ui::NavCamera;
using ui::NavLayoutModel;
using ui::NavMapModel;

namespace {

nav::TrafficStretch stretch(double startM, double endM, bool jam);

nav::RoutePtr layoutRoute(int lengthM = 10'000, std::vector<nav::TrafficStretch> traffic = {})
{
    nav::RouteDraft d;
    d.traffic = std::move(traffic);
    d.distanceM = lengthM;
    d.durationS = lengthM / 25;
    for (int m = 0; m <= lengthM; m += 100)
        d.polyline.push_back({42.0 + m / 111'195.0, 23.0});
    return nav::RouteData::build(std::move(d));
}

nav::TrafficStretch stretch(double startM, double endM, bool jam)
{
    nav::TrafficStretch t;
    t.startM = startM;
    t.endM = endM;
    t.jam = jam;
    return t;
}

QStringList ids(const QVariantList &buttons)
{
    QStringList out;
    for (const QVariant &b : buttons)
        out << b.toMap().value(QStringLiteral("id")).toString();
    return out;
}

class NavLayoutTest : public NavigationFixture {
protected:
    NavLayoutTest()
    {
        startReady();
        open();
        cam = std::make_unique<NavCamera>(*nav);
        layout.setController(nav.get(), cam.get());
        mapModel.setController(nav.get(), cam.get());
    }
    ~NavLayoutTest() override
    {
        layout.setController(nullptr, nullptr);
        mapModel.setController(nullptr, nullptr);
        cam.reset();
    }

    ui::NavState &st() { return nav->mutableState(); }
    void onRoute(double along)
    {
        st().route = layoutRoute();
        st().follower = std::make_shared<nav::RouteFollower>(st().route);
        st().progress = st().follower->progressAt(along);
        st().estAlong = along;
    }
    std::vector<QString> roles() const
    {
        std::vector<QString> out;
        for (const auto &l : mapModel.lines())
            out.push_back(l.role);
        return out;
    }
    std::vector<double> markerAlongs(const QString &kind) const
    {
        std::vector<double> out;
        for (const auto &m : mapModel.markers())
            if (m.kind == kind)
                out.push_back(std::round((m.position.lat - 42.0) * 111'195.0));
        return out;
    }

    std::unique_ptr<NavCamera> cam;
    NavLayoutModel layout;
    NavMapModel mapModel;
};

TEST_F(NavLayoutTest, WideFrom700AndCompactBelow500)
{
    const struct {
        double w, h;
        bool wide, compact;
    } cases[] = {{700, 800, true, false}, {699, 800, false, false}, {1280, 500, true, false}, {1280, 499, true, true},
                 {400, 800, false, false}};
    for (const auto &c : cases) {
        layout.setWindowSize(c.w, c.h);
        EXPECT_EQ(layout.wide(), c.wide) << c.w << "×" << c.h;
        EXPECT_EQ(layout.compact(), c.compact) << c.w << "×" << c.h;
    }
}

TEST_F(NavLayoutTest, TheRoundButtonsFollowTheState)
{
    EXPECT_EQ(ids(layout.buttons()), QStringList({"layers", "voice", "addPoint"}));
    layout.setHasMenu(true);
    st().vias = {ui::Waypoint{"a", "A", {42, 23}, {}}, ui::Waypoint{"b", "B", {42.1, 23}, {}}};
    st().follow = false;
    EXPECT_EQ(ids(layout.buttons()), QStringList({"menu", "layers", "voice", "addPoint", "points", "myLocation"}));
    EXPECT_EQ(layout.buttons()[4].toMap().value("badge").toInt(), 2);
    st().choices = std::vector<nav::RoutePtr>{layoutRoute()};
    EXPECT_FALSE(ids(layout.buttons()).contains("addPoint")); // no adding while choosing
    EXPECT_TRUE(layout.choosing());
    EXPECT_FALSE(layout.compassAlwaysShown()); // the chooser shows the map flat and north up
    EXPECT_TRUE(layout.compassTurnsNorth());
}

TEST_F(NavLayoutTest, TheNextViaChipNamesTheFirstViaAndCountsTheRest)
{
    EXPECT_FALSE(layout.viaChipShown());
    nav::RoadStop roadStop;
    roadStop.id = "p1";
    const struct {
        std::vector<ui::Waypoint> vias;
        QString text;
        QColor color;
    } cases[] = {
        {{{"a", "Склад", {42, 23}, {}}}, "Спирка: Склад", QColor(0xFFEF6C00)},
        {{{"a", "Паркинг 7", {42, 23}, roadStop}, {"b", "B", {42, 23}, {}}, {"c", "C", {42, 23}, {}}},
         "Спирка: Паркинг 7 (+2)", QColor(0xFF2E7D32)},
    };
    for (const auto &c : cases) {
        st().vias = c.vias;
        EXPECT_TRUE(layout.viaChipShown());
        EXPECT_EQ(layout.viaChipText(), c.text);
        EXPECT_EQ(layout.viaChipColor(), c.color) << c.text.toStdString();
        // Its text reads on either colour.
        EXPECT_GE(ui::contrastRatio(layout.viaChipInk(), c.color), 4.5) << c.text.toStdString();
    }
}

TEST_F(NavLayoutTest, NoticesAndPlaces)
{
    EXPECT_EQ(layout.reckoningText(), "");
    st().reckoning = true;
    st().reckonSource = "тахограф";
    EXPECT_EQ(layout.reckoningText(), "Без GPS – позиция по тахограф");
    EXPECT_EQ(layout.stopsPanelTop(), 80);
    st().compassShown = true;
    EXPECT_EQ(layout.stopsPanelTop(), 140);
    onRoute(500);
    EXPECT_EQ(layout.bottomCard(), "");
    st().route = layoutRoute(10'000, {stretch(1000, 2000, true)});
    EXPECT_EQ(layout.bottomCard(), "pill");
    st().offer = std::vector<nav::RoutePtr>{layoutRoute()};
    EXPECT_EQ(layout.bottomCard(), "detour");
}

// The overlays share small map regions without covering one another: every round button stays
// inside the region above the card at the bottom (or the chooser), the top-centre column keeps
// clear of the grid, and narrow regions give the sign board the width the overlays leave it.
TEST_F(NavLayoutTest, OverlaysShareSmallRegionsWithoutCovering)
{
    layout.setHasMenu(true);
    st().vias = {ui::Waypoint{"a", "A", {42, 23}, {}}};
    const struct {
        const char *what;
        double winW, winH, regionW, regionH;
        double signsW, signsH; // the sign column
        double centreH;        // the top-centre column's content
        double bottomH;        // the detour card or traffic pill
        double chooserH;       // the chooser's content; 0 while not choosing
        int columns, centreLeft, centreRight, chooserAtMost;
    } cases[] = {
        {"wide, roomy", 1280, 800, 1060, 800, 62, 150, 200, 0, 0, 1, 90, 90, 0},
        {"short: two per row", 1280, 480, 1060, 480, 62, 80, 200, 0, 0, 2, 136, 136, 0},
        {"short and wide: the notice keeps clear of the grid", 800, 480, 580, 480, 62, 80, 250, 0, 0, 2, 136, 136, 0},
        {"narrow: the board spans the region, the corners under it", 400, 800, 400, 420, 62, 170, 110, 0, 0, 5, 10, 10, 0},
        {"narrow with no signs", 400, 800, 400, 330, 0, 0, 110, 0, 0, 2, 10, 10, 0},
        {"narrow without a board", 400, 800, 400, 330, 62, 170, 0, 0, 0, 3, 76, 78, 0},
        {"narrow: a detour card leaves no room under the board", 400, 800, 400, 420, 62, 80, 110, 170, 0, 3, 76, 200, 0},
        {"narrow, choosing: the chooser keeps to half", 400, 800, 400, 330, 0, 0, 0, 0, 300, 2, 76, 136, 165},
        {"short, choosing", 1280, 480, 1060, 480, 0, 0, 110, 0, 300, 2, 136, 136, 240},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        st().choices = c.chooserH > 0 ? std::optional(std::vector<nav::RoutePtr>{layoutRoute()}) : std::nullopt;
        layout.setWindowSize(c.winW, c.winH);
        layout.measure("region", c.regionW, c.regionH);
        layout.measure("topLeft", 60, 60);
        layout.measure("signs", c.signsW, c.signsH);
        layout.measure("bottom", c.bottomH > 0 ? std::min(460.0, c.regionW - 20) : 0, c.bottomH);
        layout.measure("chooser", c.regionW - 16, c.chooserH);
        layout.measure("centre", c.regionW - 180, c.centreH);
        EXPECT_EQ(layout.buttonColumns(), c.columns);
        EXPECT_EQ(layout.centreLeft(), c.centreLeft);
        EXPECT_EQ(layout.centreRight(), c.centreRight);
        EXPECT_LE(layout.chooserHeight(), c.chooserAtMost);

        // Whatever the numbers, the buttons fit: inside the region, above what lies at the bottom,
        // right of the top-centre column.
        const int count = int(layout.buttons().size());
        const int columns = layout.buttonColumns();
        const int rows = (count + columns - 1) / columns;
        const int gridW = std::min(columns, count) * 64 - 8;
        const double top = layout.sideTop() + c.signsH + (c.signsH > 0 ? 8 : 0);
        const double bottom = c.chooserH > 0 ? c.regionH - 8 - layout.chooserHeight() : c.regionH - (c.bottomH > 0 ? 10 + c.bottomH : 0);
        EXPECT_LE(top + rows * 64 - 8, bottom);
        EXPECT_LE(gridW + 20, c.regionW);
        if (layout.sideTop() == 10 && 10 + c.centreH + 6 > top) {
            EXPECT_GE(layout.centreRight(), 10 + gridW);
        }
        if (c.chooserH > 0) {
            EXPECT_GE(layout.chooserHeight(), 160); // a route row and the start button stay in view
        }
    }
}

// The route chooser ends between two routes, never across one: the route that half the region
// reaches into shows whole while a row of round buttons keeps its place above the card (the signs
// then stand in a row), else the card ends at the route before; the first route shows whole with
// the start button as far as the row of round buttons leaves room, and past that the card ends
// under the buttons, the route scrolling in it. The sign column is measured
// as the screen would: as a row once the layout asks for one.
TEST_F(NavLayoutTest, TheChooserEndsBetweenRoutesAndShowsTheFirstWhole)
{
    layout.setHasMenu(true);
    const struct {
        const char *what;
        double winW, winH, regionW, regionH;
        double signsColumnH, signsRowH; // the signs as a column and as a row; 0 for none
        std::vector<double> rows;       // the card's height down to each route; the last is all of it
        int shown;
    } cases[] = {
        {"narrow, two signs and a ban banner: the second route whole too", 400, 800, 400, 512, 180, 90, {222, 266}, 266},
        {"narrow, three signs and a banner of three lines", 400, 800, 400, 512, 250, 90, {270, 314, 358}, 270},
        {"narrow with a tall panel and no signs", 400, 800, 400, 330, 0, 0, {200, 244, 288}, 200},
        {"narrow with a tall panel: a route that leaves no row of buttons stays below", 400, 800, 400, 330, 0, 0,
         {120, 160, 250, 294}, 160},
        {"short: the signs in a row anyway", 1280, 480, 1060, 480, 80, 80, {230, 274, 318}, 274},
        {"narrow: the whole chooser fits", 400, 800, 400, 512, 180, 90, {150, 200}, 200},
        {"narrow, a banner of many lines over the first route: the card ends under the buttons", 400, 800, 400, 512,
         180, 90, {400, 444}, 324},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        st().choices = std::vector<nav::RoutePtr>(c.rows.size(), layoutRoute());
        layout.setWindowSize(c.winW, c.winH);
        layout.measure("region", c.regionW, c.regionH);
        layout.measure("topLeft", 60, 60);
        layout.measure("centre", 0, 0);
        layout.measure("bottom", 0, 0);
        layout.measure("signs", 62, c.signsColumnH);
        layout.measure("chooser", c.regionW - 16, c.rows.back());
        for (size_t i = 0; i < c.rows.size(); ++i)
            layout.measureChooserRow(int(i), c.rows[i]);
        const double signsH = layout.signsCompact() ? c.signsRowH : c.signsColumnH;
        layout.measure("signs", layout.signsCompact() ? 160 : 62, signsH);

        EXPECT_EQ(layout.chooserHeight(), c.shown);
        const int count = int(layout.buttons().size());
        const int columns = layout.buttonColumns();
        const int rows = (count + columns - 1) / columns;
        const double top = layout.sideTop() + signsH + (signsH > 0 ? 8 : 0);
        EXPECT_LE(top + rows * 64 - 8, c.regionH - 8 - layout.chooserHeight()) << "a round button on the chooser";
        EXPECT_LE(std::min(columns, count) * 64 - 8 + 20, c.regionW);
    }
}

// A detour card under a tall sign column on a narrow window leaves the buttons no room: the signs
// then stand in a row, as on a short window, until the card goes.
TEST_F(NavLayoutTest, SignsStandInARowWhileTheButtonsFindNoRoomUnderThem)
{
    layout.setWindowSize(400, 800);
    layout.measure("region", 400, 415);
    layout.measure("signs", 100, 250);
    EXPECT_FALSE(layout.signsCompact());
    layout.measure("bottom", 380, 145);
    EXPECT_TRUE(layout.signsCompact());
    layout.measure("signs", 200, 90); // the row
    EXPECT_TRUE(layout.signsCompact()) << "stays a row while the column would not leave room";
    EXPECT_EQ(layout.buttonColumns(), 2);
    EXPECT_LE(10 + 90 + 8 + 2 * 64 - 8, 415 - 10 - 145);
    layout.measure("bottom", 0, 0);
    EXPECT_FALSE(layout.signsCompact());
    layout.setWindowSize(1280, 480);
    EXPECT_TRUE(layout.signsCompact()) << "a short window always has the row";
}

// On an upright phone a tall top-centre column, the signs and the traffic pill leave the round
// buttons no room when the corners stand under the column: they then stand beside it, so that no
// button reaches down over the pill.
TEST_F(NavLayoutTest, TheTrafficPillLeavesTheRoundButtonsWholeOnAnUprightPhone)
{
    layout.setHasMenu(true);
    const struct {
        const char *what;
        double regionH, centreH, pillH;
        double signsColumnH, signsRowH; // two limits and a distance, as a column and as the compact one
    } cases[] = {
        {"lanes: a board, a lane strip and a notice over the signs", 430, 118, 80, 180, 154},
        {"a pill of three lines", 430, 118, 100, 180, 154},
        {"a board only", 430, 82, 80, 180, 154},
        {"a taller panel below", 380, 118, 80, 180, 154},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        onRoute(500);
        layout.setWindowSize(400, 800);
        layout.measure("region", 400, c.regionH);
        layout.measure("topLeft", 60, 132);
        layout.measure("centre", 327, c.centreH);
        layout.measure("bottom", 280, c.pillH);
        layout.measure("signs", 62, c.signsColumnH);
        // The screen measures the signs again as it lays them out as asked.
        for (int pass = 0; pass < 3; ++pass) {
            if (layout.signsCompact())
                layout.measure("signs", 68, c.signsRowH);
            else
                layout.measure("signs", 82, c.signsColumnH);
        }
        const double signsH = layout.signsCompact() ? c.signsRowH : c.signsColumnH;
        const int count = int(layout.buttons().size());
        const int columns = layout.buttonColumns();
        const int rows = (count + columns - 1) / columns;
        const double top = layout.sideTop() + signsH + 8;
        EXPECT_LE(top + rows * 64 - 8, c.regionH - 10 - c.pillH)
            << "a round button on the pill: sideTop " << layout.sideTop() << ", signs " << signsH << ", columns "
            << columns;
        EXPECT_LE(std::min(columns, count) * 64 - 8 + 20, 400);
    }
}

// Under the map on an upright phone the guidance panel leaves the map region room for the signs, a
// row of round buttons and the card at the bottom, so that the card ends under the buttons; the
// panel scrolls instead. The sizes are those the screen measures on its panel, detour and arrival
// pages, with and without a via's button.
TEST_F(NavLayoutTest, ThePanelBelowTheMapLeavesRoomForTheButtonsOverTheCard)
{
    layout.setHasMenu(true);
    const struct {
        const char *what;
        double windowH, cardW, cardH;
        bool via;
    } cases[] = {
        {"the traffic pill of two rows", 800, 380, 140, true},
        {"the detour card", 800, 380, 148, true},
        {"the pill without a via", 800, 380, 140, false},
        {"a lower window", 680, 380, 140, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        onRoute(500);
        st().vias.clear();
        if (c.via)
            st().vias = {ui::Waypoint{"a", "A", {42, 23}, {}}};
        nav->changed();
        layout.setWindowSize(400, c.windowH);
        layout.measure("region", 400, c.windowH * 0.4); // before the panel settles
        layout.measure("topLeft", 58, 132);
        layout.measure("centre", 241, 90);
        layout.measure("signs", 68, 154);
        layout.measure("bottom", c.cardW, c.cardH);
        // The panel's content is taller than it may be: it takes the most it may, the map the rest.
        const double panelH = std::min<double>(layout.panelMaxHeight(), 470);
        EXPECT_GE(panelH, c.windowH / 3);
        const double regionH = c.windowH - panelH;
        layout.measure("region", 400, regionH);

        const int count = int(layout.buttons().size());
        const int columns = layout.buttonColumns();
        const int rows = (count + columns - 1) / columns;
        const double gridBottom = layout.sideTop() + 154 + 8 + rows * 64 - 8;
        EXPECT_LE(gridBottom, regionH - 10 - c.cardH)
            << "a round button under the card: region " << regionH << ", columns " << columns;
        EXPECT_LE(std::min(columns, count) * 64 - 8 + 20, 400);
    }
    // With no card the panel keeps its 60 %.
    layout.measure("bottom", 0, 0);
    layout.setWindowSize(400, 800);
    EXPECT_EQ(layout.panelMaxHeight(), 480);
}

// On an upright phone with the detour card below, the road stops' panel keeps a compact card in
// view at the left: the round buttons keep right of it, the signs standing in a row over them where
// under the column the buttons would stretch into one long row across the panel; and the panel
// starts under the top-centre column where that column reaches down over it.
TEST_F(NavLayoutTest, TheStopsPanelKeepsClearOfTheButtonsAndTheCentreOnAnUprightPhone)
{
    layout.setHasMenu(true);
    onRoute(500);
    Json entries = Json::array({Json{{"id", "p1"}, {"name", "P"}, {"kind", "truck_parking"},
                                     {"lat", 42.0 + 3000 / 111'195.0}, {"lng", 23.0}}});
    auto ahead = std::make_shared<nav::RoadStopsAhead>(
        [entries](Json) -> QCoro::Task<Json> { co_return entries; }, st().route);
    test::run(ahead->loadAll([] {}, 0));
    st().stops = ahead;
    st().showParkings = true;
    st().compassShown = true;
    ASSERT_TRUE(layout.stopsPanelShown());

    const double regionH = 415, cardH = 140, panelW = 150, panelH = 87; // a header and a compact card
    layout.setWindowSize(400, 800);
    layout.measure("region", 400, regionH);
    layout.measure("topLeft", 60, 135);
    layout.measure("signs", 62, 180); // two limits and a distance, as a column
    layout.measure("bottom", 380, cardH);
    layout.measure("stops", panelW, panelH);
    layout.measure("centre", 0, 0);
    EXPECT_TRUE(layout.signsCompact());
    layout.measure("signs", 130, 80); // as a row
    EXPECT_TRUE(layout.signsCompact()) << "stays a row";

    const int count = int(layout.buttons().size());
    const int columns = layout.buttonColumns();
    const int rows = (count + columns - 1) / columns;
    EXPECT_GE(400 - 10 - (std::min(columns, count) * 64 - 8), 10 + panelW + 8) << "the grid keeps right of the panel";
    EXPECT_LE(layout.sideTop() + 80 + 8 + rows * 64 - 8, regionH - 10 - cardH) << "and above the card";
    EXPECT_GE(regionH - layout.stopsPanelY() - layout.stopsPanelBottom(), panelH) << "the panel has room";

    // A reckoning notice of three lines beside the bubble reaches down over the panel's top.
    layout.measure("centre", 190, 160);
    ASSERT_LT(layout.centreLeft(), 10 + panelW);
    EXPECT_GE(layout.stopsPanelY(), 10 + 160 + 6);
}

TEST_F(NavLayoutTest, TheRouteSplitsWhereTheVehicleIsBeyond20Metres)
{
    const struct {
        double along;
        std::vector<QString> roles;
    } cases[] = {{0, {"route"}}, {20, {"route"}}, {21, {"driven", "ahead"}}, {5000, {"driven", "ahead"}}};
    for (const auto &c : cases) {
        onRoute(c.along);
        mapModel.rebuild();
        EXPECT_EQ(roles(), c.roles) << c.along;
    }
    const auto &ahead = mapModel.lines()[1];
    EXPECT_EQ(ahead.color, QColor(0xFF1E88E5));
    EXPECT_EQ(ahead.width, 10);
    EXPECT_EQ(mapModel.lines()[0].color, QColor::fromRgba(0x8C90A4AE));
    // Traffic and works over the part ahead only; the chooser shows the whole route and the others.
    st().trafficLines = {{stretch(1000, 2000, true), {}}, {stretch(6000, 7000, false), {}}};
    nav::RoadWorks closure;
    closure.startM = 8000;
    closure.endM = 8500;
    closure.kind = "roadClosure";
    st().worksLines = {{closure, {}}};
    mapModel.rebuild();
    EXPECT_EQ(roles(), (std::vector<QString>{"driven", "ahead", "traffic", "works"}));
    EXPECT_EQ(mapModel.lines()[2].color, QColor(0xFFF57C00));
    EXPECT_TRUE(mapModel.lines()[3].dotted);
    EXPECT_EQ(mapModel.lines()[3].color, QColor(0xFFD32F2F));
    st().choices = std::vector<nav::RoutePtr>{st().route, layoutRoute(8000), layoutRoute(9000)};
    mapModel.rebuild();
    EXPECT_EQ(roles(), (std::vector<QString>{"alternative", "alternative", "route", "traffic", "works"}));
}

TEST_F(NavLayoutTest, MapLinesAreHandedToTheMapOnlyWhenTheyChange)
{
    ui::NavMapLines drawn;
    drawn.setModel(&mapModel);
    onRoute(500);
    st().trafficLines = {{stretch(1000, 2000, true), {}}};
    mapModel.rebuild();
    const auto &lines = drawn.polylines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1]->path().size(), mapModel.lines()[1].path.size());
    EXPECT_EQ(lines[1]->path().back().lat, mapModel.lines()[1].path.back().lat);
    EXPECT_EQ(lines[1]->color(), QColor(0xFF1E88E5));
    EXPECT_EQ(lines[1]->borderWidth(), 2.5);
    EXPECT_EQ(lines[2]->color(), QColor(0xFFD32F2F));
    const auto revisions = [&] {
        std::vector<quint64> out;
        for (const auto *l : lines)
            out.push_back(l->revision());
        return out;
    };
    const std::vector<quint64> first = revisions();
    // A spy, not a lambda on this frame: the fixture's tear-down rebuilds the model once more.
    QSignalSpy told(&mapModel, &NavMapModel::linesChanged);
    mapModel.rebuild(); // nothing moved: nothing to draw anew
    EXPECT_EQ(told.count(), 0);
    EXPECT_EQ(revisions(), first);

    // The vehicle moves on: the split moves, the jam ahead stays as it was.
    st().progress = st().follower->progressAt(600);
    st().estAlong = 600;
    mapModel.rebuild();
    const std::vector<quint64> moved = revisions();
    EXPECT_NE(moved[0], first[0]);
    EXPECT_NE(moved[1], first[1]);
    EXPECT_EQ(moved[2], first[2]);

    // The jam gone: its polyline is hidden, the others kept.
    st().trafficLines.clear();
    mapModel.rebuild();
    EXPECT_FALSE(lines[2]->isVisible());
    EXPECT_TRUE(lines[1]->isVisible());
    EXPECT_EQ(revisions()[1], moved[1]);
}

TEST_F(NavLayoutTest, TheLinesAlongTheRouteShareItsPointsAndLetAnOldRouteGo)
{
    onRoute(500);
    st().trafficLines = {{stretch(1000, 2000, true), {}}};
    mapModel.rebuild();
    const auto points = [](const std::vector<nav::Point> &path) {
        map::Path out;
        for (const nav::Point &p : path)
            out.push_back({p.lat, p.lng});
        return out;
    };
    const auto check = [&](double along) {
        const auto &lines = mapModel.lines();
        ASSERT_EQ(roles(), (std::vector<QString>{"driven", "ahead", "traffic"}));
        EXPECT_EQ(lines[0].path.toPath(), points(st().route->slice(0, along)));
        EXPECT_EQ(lines[1].path.toPath(), points(st().route->slice(along, st().route->distanceM)));
        EXPECT_EQ(lines[2].path.toPath(), points(st().route->slice(1000, 2000)));
        EXPECT_EQ(lines[1].path.shared(), lines[0].path.shared());
        EXPECT_EQ(lines[2].path.shared(), lines[0].path.shared());
    };
    check(500);
    const map::SharedPath *shared = mapModel.lines()[0].path.shared();
    st().progress = st().follower->progressAt(650);
    st().estAlong = 650;
    mapModel.rebuild();
    check(650);
    EXPECT_EQ(mapModel.lines()[0].path.shared(), shared); // made once for the route

    // Another route: the old one's line is not kept.
    const std::weak_ptr<const nav::RouteData> old = st().route;
    st().trafficLines.clear();
    onRoute(500);
    mapModel.rebuild();
    EXPECT_EQ(roles(), (std::vector<QString>{"driven", "ahead"}));
    EXPECT_TRUE(old.expired());
}

TEST_F(NavLayoutTest, CamerasShowFrom40MetresBehindTo5KmAheadAndRestrictedOnesOnlyWhenAllowed)
{
    onRoute(1000);
    const Json cameras{{"cameras", Json::array({{{"along_m", 940}},
                                                {{"along_m", 3000}, {"kind", "red_light"}},
                                                {{"along_m", 5000}, {"restricted", true}},
                                                {{"along_m", 6500}}})},
                       {"sections", Json::array()}};
    auto loader = std::make_shared<nav::CamerasAhead>(
        [cameras](Json) -> QCoro::Task<Json> { co_return cameras; }, st().route, sandbox.clock);
    run(loader->update(0));
    st().cameras = loader;
    const struct {
        double along;
        bool restrictedToo;
        std::vector<double> shown;
    } cases[] = {
        {1000, false, {3000}},             // 60 m behind: gone; 5.5 km ahead: not yet
        {980, false, {940, 3000}},         // 40 m behind: still shown
        {980, true, {940, 3000, 5000}},    // restricted ones only with the setting
        {1000, true, {3000, 5000}},
    };
    for (const auto &c : cases) {
        session->setCameras(std::nullopt, c.restrictedToo);
        onRoute(c.along);
        mapModel.rebuild();
        EXPECT_EQ(markerAlongs("camera"), c.shown) << c.along << (c.restrictedToo ? " with restricted" : "");
    }
    // Without progress no camera shows.
    st().progress.reset();
    mapModel.rebuild();
    EXPECT_TRUE(markerAlongs("camera").empty());
}

TEST_F(NavLayoutTest, TheArrowIsGreyWhileReckoningAndBlueOnThePhone)
{
    EXPECT_EQ(mapModel.arrowColor(), QColor(0xFF1565C0));
    st().reckoning = true;
    EXPECT_EQ(mapModel.arrowColor(), QColor(0xFF6B7280));
}

} // namespace
