/*
 * Checks the map screen from both ends: free functions get plain values, and a MapScreenModel is
 * wired to the fixture's session, position, clock and camera. Fixes, searches and taps go in; the
 * camera, the emitted signals and the recorded navigation starts are read back. The heading-up
 * flag is static, so models share it and it outlives them. startReady() comes before a model is
 * built.
 */
#include "navigation_fixture.h"

#include "map/map_camera.h"
#include "ui/map_screen/map_screen_model.h"

#include <QSignalSpy>

using namespace corvane;
using namespace corvane::test;
using ui::MapScreenModel;

namespace {

class MapScreen : public NavigationFixture {
protected:
    // s_headingUp is static and would carry over into the next test, so it is cleared both before
    // and after each one.
    MapScreen() { MapScreenModel::s_headingUp = false; }
    ~MapScreen() override { MapScreenModel::s_headingUp = false; }

    // The model gets raw pointers into the fixture and a callback that captures it, so it must not
    // outlive the fixture. Tests keep it in a local.
    std::unique_ptr<MapScreenModel> screen()
    {
        auto m = std::make_unique<MapScreenModel>(session.get(), position.get(), sandbox.clock);
        m->setCamera(&camera);
        m->onNavigate = [this](const TaskModel &t, const StopModel &s) { started.push_back({t, s}); };
        return m;
    }

    std::vector<std::pair<TaskModel, StopModel>> started;
};

TEST(MapScreenTexts, StartCameraAndInfoCard)
{
    Fix f;
    f.lat = 42.1;
    f.lng = 24.7;
    EXPECT_EQ(ui::startCamera(f, std::nullopt).zoom, 14);
    EXPECT_EQ(ui::startCamera(std::nullopt, nav::Point{43.2, 27.9}).center, (nav::Point{43.2, 27.9}));
    const auto none = ui::startCamera(std::nullopt, std::nullopt);
    EXPECT_EQ(none.center, (nav::Point{42.7, 25.3}));
    EXPECT_EQ(none.zoom, 7);

    EXPECT_EQ(ui::infoLines(std::nullopt, false, std::nullopt, std::nullopt), QStringList{"Няма GPS позиция"});
    EXPECT_EQ(ui::infoLines(std::nullopt, false, QString("Местоположението е изключено"), std::nullopt),
              QStringList{"Местоположението е изключено"});
    // Accuracy shows only above 100 m and is compared before rounding: 100 gives no suffix, while
    // 100.4 does and prints as ±100. Speed is rounded as well, 82.6 to 83 and 100 km/h (62.1 mph)
    // to 62; a missing speed reads as 0.
    const struct {
        std::optional<double> kmh;
        std::optional<double> accuracy;
        FixSource source;
        bool mph;
        const char *line;
    } cases[] = {
        {std::nullopt, 5, FixSource::Phone, false, "0 км/ч · GPS телефон"},
        {82.6, 100, FixSource::Tacho, false, "83 км/ч · тахо GPS"},
        {82.6, 101, FixSource::Phone, false, "83 км/ч · GPS телефон · ±101 м"},
        {100, 100.4, FixSource::Phone, true, "62 mph · GPS телефон · ±100 м"},
    };
    for (const auto &c : cases) {
        f.speedKmh = c.kmh;
        f.accuracyM = c.accuracy;
        f.source = c.source;
        EXPECT_EQ(ui::infoLines(f, c.mph, std::nullopt, std::nullopt).value(0), QString::fromUtf8(c.line));
    }
    EXPECT_EQ(ui::infoLines(f, false, std::nullopt, QString("Неточна позиция")).size(), 2);
}

TEST(MapScreenTexts, SmoothingTakesTheShorterTurn)
{
    using ui::FrameSmoother;
    const nav::Glide::Pose from{{42, 23}, 350};
    const nav::Glide::Pose to{{42.001, 23}, 10};
    EXPECT_DOUBLE_EQ(FrameSmoother::shortestTurn(from.heading, to.heading), 20);
    // A step of 0.35 s covers 1 − 1/e of the way, about 63 %, so 0.001° of latitude ends near
    // 42.00063.
    const nav::Point p = FrameSmoother::approach(from.point, to.point, FrameSmoother::positionShare(0.35));
    EXPECT_NEAR(p.lat, 42 + 0.001 * (1 - std::exp(-1.0)), 1e-12);
    const double heading = FrameSmoother::turnToward(from.heading, to.heading, 0.35);
    EXPECT_GT(heading, 350);
    EXPECT_LT(heading, 360);
}

TEST_F(MapScreen, OrientationFollowAndDrag)
{
    startReady();
    fix(router.ayton(), 20, 90);
    auto m = screen();
    ASSERT_TRUE(m->arrowShown());
    m->toggleOrientation();
    EXPECT_TRUE(m->headingUp());
    EXPECT_TRUE(m->follow());
    EXPECT_NEAR(camera.camera().center.lat, m->arrowLat(), 1e-9);
    EXPECT_NEAR(camera.camera().bearing, m->arrowHeading(), 1e-9) << "heading-up turns the map";
    EXPECT_EQ(camera.camera().zoom, 14) << "from far out";
    m->toggleOrientation();
    EXPECT_FALSE(m->headingUp());
    EXPECT_EQ(camera.camera().bearing, 0);
    EXPECT_TRUE(MapScreenModel(session.get(), position.get(), sandbox.clock).follow());

    // A drag clears following; the button centres at 14 below zoom 12, else keeps the zoom.
    for (double zoom : {9.0, 16.0}) {
        map::Camera c = camera.camera();
        c.zoom = zoom;
        c.center = {41, 22};
        camera.move(c, map::MoveSource::Drag);
        EXPECT_FALSE(m->follow());
        m->followAgain();
        EXPECT_TRUE(m->follow());
        EXPECT_EQ(camera.camera().zoom, zoom < 12 ? 14 : zoom);
        EXPECT_NEAR(camera.camera().center.lat, m->arrowLat(), 1e-9);
    }
    MapScreenModel::s_headingUp = true;
    m->compassTapped();
    EXPECT_FALSE(m->headingUp());
}

TEST_F(MapScreen, AParkedVehicleCostsNoFrames)
{
    startReady();
    auto m = screen();
    fix(router.ayton(), 0, std::nullopt);
    ASSERT_TRUE(m->tickerRunning());
    sandbox.clock.advance(5s);
    EXPECT_FALSE(m->tickerRunning()) << "settled";
    // Read after the ticker has stopped, so the same number a minute later proves that no frame
    // came in between. The limit works out as 5000 / 30 + 1 = 167.
    const int frames = m->frames();
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 5000 / 30 + 1) << "at most one frame per 30 ms";
    sandbox.clock.advance(60s);
    EXPECT_EQ(m->frames(), frames);

    fix(router.onMotorway(100), 20, 60); // moving again
    EXPECT_TRUE(m->tickerRunning());
    sandbox.clock.advance(2s);
    EXPECT_TRUE(m->tickerRunning()) << "a moving vehicle keeps it going";
}

TEST_F(MapScreen, SearchShowsOnePlaceAtOnceAndListsSeveral)
{
    startReady();
    auto m = screen();
    QSignalSpy point(m.get(), &MapScreenModel::pointSheet);
    QSignalSpy list(m.get(), &MapScreenModel::resultsSheet);
    QSignalSpy snack(m.get(), &MapScreenModel::snack);
    server.clearRequests();

    // Typed coordinates are read on the spot: the sheet is there without waiting, and the geocoder
    // is not asked.
    m->search("42.69751, 23.32415");
    ASSERT_EQ(point.size(), 1);
    EXPECT_EQ(point[0][2].toString(), "42.69751, 23.32415");
    EXPECT_FALSE(m->follow());
    EXPECT_EQ(camera.camera().zoom, 15);
    EXPECT_EQ(server.count("GET", "/v1/maps/geocode"), 0);

    // The answer is registered before the search that requests it. A failed ASSERT inside a lambda
    // leaves only the lambda, so after a timeout the checks that follow still run.
    const auto ask = [&](const Json &answer) {
        server.on("GET", "/v1/maps/geocode", fakes::Reply::json(answer));
        m->search("Пловдив");
        EXPECT_TRUE(m->searching());
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&m] { return !m->searching(); }));
    };
    // The second item has no coordinates and is left out. Signal counts add up over the whole
    // test, hence 2.
    ask(Json{{"items", Json::array({Json{{"label", "Пловдив"}, {"lat", 42.14}, {"lng", 24.75}}, Json{{"label", "Без"}}})}});
    ASSERT_EQ(point.size(), 2) << "one placed item: its sheet at once";
    EXPECT_EQ(point[1][2].toString(), "Пловдив");
    EXPECT_TRUE(m->hasPicked());
    // Both items have coordinates, so a list opens. The one without a label is listed as an empty
    // string and gets the name of a new point once it is chosen.
    ask(Json{{"items", Json::array({Json{{"label", "А"}, {"lat", 42.1}, {"lng", 24.7}}, Json{{"lat", 42.2}, {"lng", 24.8}}})}});
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0][0].toStringList(), QStringList({"А", ""}));
    m->showResult(1);
    ASSERT_EQ(point.size(), 3);
    EXPECT_EQ(point[2][2].toString(), "Нова точка");
    ask(Json::object());
    ASSERT_EQ(snack.size(), 1);
    EXPECT_EQ(snack[0][0].toString(), "Нищо не е намерено");

    // A free destination is wrapped in a task and a stop with id 0, so it starts through the same
    // callback as a real stop.
    m->navigateTo(42.2, 24.8, "Нова точка");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first.id, 0);
    EXPECT_EQ(started[0].first.title, "Свободна навигация");
    EXPECT_EQ(started[0].first.status, "in_progress");
    EXPECT_EQ(started[0].second.id, 0);
    EXPECT_EQ(started[0].second.type, "other");
    EXPECT_EQ(started[0].second.arrivalRadiusM, 150);
    EXPECT_EQ(started[0].second.name.value_or(""), "Нова точка");

    m->longPressed(43.0, 25.0);
    ASSERT_EQ(point.size(), 4);
    EXPECT_EQ(point[3][3].toString(), "43.00000, 25.00000");
}

TEST_F(MapScreen, OpenTasksUnfinishedStopsArePinned)
{
    startReady();
    const auto stop = [](int id, const char *type, const char *status) {
        return Json{{"id", id}, {"type", type}, {"status", status}, {"lat", 42.0 + id / 100.0}, {"lng", 23.0},
                    {"name", "Склад"}, {"address", "ул. 1"}};
    };
    // Four stops come in and two are pinned: stop 1 is done, and stop 4 belongs to a completed
    // task. That leaves stop 2 as pin 0 and stop 3 as pin 1.
    server.on("GET", "/v1/my/tasks",
              fakes::Reply::json(Json::array(
                  {Json{{"id", 1}, {"number", "T-1"}, {"title", "Доставка"}, {"status", "in_progress"},
                        {"stops", Json::array({stop(1, "load", "done"), stop(2, "unload", "pending"), stop(3, "load", "pending")})}},
                   Json{{"id", 2}, {"title", "Стара"}, {"status", "completed"}, {"stops", Json::array({stop(4, "unload", "pending")})}}})));
    run(session->refreshTasks());
    auto m = screen();
    const QVariantList pins = m->pins();
    ASSERT_EQ(pins.size(), 2);
    EXPECT_TRUE(pins[0].toMap()["unload"].toBool());
    EXPECT_FALSE(pins[1].toMap()["unload"].toBool());
    QSignalSpy sheet(m.get(), &MapScreenModel::stopSheet);
    m->pinTapped(0);
    ASSERT_EQ(sheet.size(), 1);
    EXPECT_TRUE(sheet[0][1].toString().endsWith(": Склад")) << sheet[0][1].toString().toStdString();
    EXPECT_EQ(sheet[0][2].toString(), "T-1 Доставка\nул. 1");
    // The argument is an index into the pins, not a stop id: 0 leads to stop 2 of task 1.
    m->navigateStop(0);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first.id, 1);
    EXPECT_EQ(started[0].second.id, 2);
}

} // namespace
