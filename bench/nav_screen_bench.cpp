// Frame time of the navigation screen: the real screen at 1280 × 720 over the test country's vector
// tiles, tilted 3-D, following a drive at 90 km/h on a route of 100,000 points through the country
// with traffic and road-works stretches, 3 via points, 10 cameras and 20 road stops. A frame every
// 33 ms of the session's clock; each second a fix, the session's tick and the rebuild that moves the
// route's split. The session runs against the fake server on loopback, on a fake clock.
#include "offscreen_quick.h"

#include "api/client.h"
#include "api/device_info.h"
#include "api/records.h"
#include "api/session.h"
#include "core/fake_clock.h"
#include "fake_geo_source.h"
#include "fake_secure_store.h"
#include "fake_server.h"
#include "location/distance.h"
#include "location/position_service.h"
#include "map/map_vector_layer.h"
#include "map/map_view.h"
#include "nav/geo.h"
#include "offline/map_style.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "test_country.h"
#include "ui/navigation/nav_camera.h"
#include "ui/navigation/nav_map_model.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navscreen/navigation_screen_model.h"
#include "ui/root_view.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <time.h>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_BansPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_NavigationPlugin)

using namespace corvane;
using namespace std::chrono_literals;

namespace {

constexpr int kPoints = 100'000;
constexpr double kSpeedMps = 25; // 90 km/h
constexpr int kFrames = 300;
constexpr Millis kFrameStep{33};

// A winding road from the capital eastward through the test country, about 150 km long.
struct BenchRoute {
    std::vector<nav::Point> points;
    std::vector<double> along; // metres from the start at each point

    BenchRoute()
    {
        points.reserve(kPoints);
        along.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const double t = double(i) / (kPoints - 1);
            points.push_back({42.70 + 0.11 * std::sin(2 * std::numbers::pi * 2.5 * t) + 0.02 * std::sin(40 * t),
                              23.32 + 0.52 * t});
            along.push_back(i == 0 ? 0.0
                                   : along.back()
                                       + distanceM(points[std::size_t(i - 1)].lat, points[std::size_t(i - 1)].lng,
                                                   points.back().lat, points.back().lng));
        }
    }
    double length() const { return along.back(); }
    // The point and the bearing `m` metres from the start.
    std::pair<nav::Point, double> at(double m) const
    {
        const auto it = std::upper_bound(along.begin(), along.end(), m);
        const std::size_t i = std::clamp<std::size_t>(std::size_t(it - along.begin()), 1, along.size() - 1);
        const double share = (m - along[i - 1]) / std::max(1e-9, along[i] - along[i - 1]);
        return {nav::lerp(points[i - 1], points[i], std::clamp(share, 0.0, 1.0)), nav::bearingDeg(points[i - 1], points[i])};
    }

    Json reply() const
    {
        Json polyline = Json::array();
        for (const nav::Point &p : points)
            polyline.push_back(Json::array({p.lat, p.lng}));
        const long total = std::lround(length());
        Json legs = Json::array();
        for (int leg = 1; leg <= 4; ++leg)
            legs.push_back(Json{{"distance_m", leg < 4 ? total / 4 : total - 3 * (total / 4)}});
        Json traffic = Json::array();
        for (const auto &[from, to, level] : {std::tuple{1'500, 2'600, "jam"}, std::tuple{5'000, 6'500, "slow"},
                                              std::tuple{40'000, 42'000, "jam"}})
            traffic.push_back(Json{{"start_m", from}, {"end_m", to}, {"start_s", from / 25}, {"end_s", to / 20},
                                   {"level", level}, {"speed_kmh", 20}, {"delay_s", 60}});
        Json works = Json::array({Json{{"start_m", 3'000}, {"end_m", 3'400}, {"kind", "laneRestriction"}},
                                  Json{{"start_m", 9'000}, {"end_m", 9'300}, {"kind", "roadClosure"}}});
        const nav::Point end = points.back();
        return Json{{"distance_m", total},
                    {"duration_s", std::lround(length() / kSpeedMps)},
                    {"polyline", polyline},
                    {"actions", Json::array({Json{{"type", "depart"}, {"instruction", "Тръгнете"}, {"lat", points[0].lat},
                                                  {"lng", points[0].lng}, {"at_m", 0}, {"length_m", 0}},
                                             Json{{"type", "arrive"}, {"instruction", "Пристигнахте"}, {"lat", end.lat},
                                                  {"lng", end.lng}, {"at_m", total}, {"length_m", 0}}})},
                    {"speed_limits", Json::array({Json{{"at_m", 0}, {"kmh", 90}}})},
                    {"legs", legs},
                    {"traffic", traffic},
                    {"road_works", works}};
    }
};

// The first and last along-distance of a request's [lat, lng, along, …] rows.
std::pair<double, double> window(const Json &body)
{
    const Json *rows = json::optArray(body, "points");
    if (!rows && body.is_array())
        rows = &body;
    if (!rows || rows->empty())
        return {0, 0};
    return {rows->front()[2].get<double>(), rows->back()[2].get<double>()};
}

struct NoRealtime final : RealtimeConnection {
    void close() override {}
    void reconnectNow() override {}
};

// A signed-in session on the fake server answering the route, the roadside and the rest; positions
// from fake geolocation; all on a fake clock.
struct NavRig {
    NavRig()
    {
        AppPaths::setRootForTests(dir.path());
        prefs = std::make_unique<Preferences>(QDir(dir.path()).filePath(QStringLiteral("prefs.ini")));
        Preferences::setInstance(prefs.get());
        clock.setNow(TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 3 / 2).time_since_epoch() + 9h));
        Clock::setInstance(&clock);
        prefs->setString(ApiClient::kServerKey, server.url());
        secure.values[ApiClient::kRefreshTokenKey] = QStringLiteral("r1");
        using fakes::Reply;
        server.on("POST", "/v1/auth/refresh", Reply::json(Json{{"access_token", "a1"}, {"refresh_token", "r2"}}));
        server.on("GET", "/v1/me",
                  Reply::json(Json{{"user", Json{{"id", 5}, {"is_driver", true}, {"pin_known", true}, {"name", "Иван"},
                                                  {"company", {{"id", 3}, {"name", "Транс ООД"}}}}}}));
        server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", nullptr}}));
        server.on("GET", "/v1/my/tasks", Reply::json(Json::array()));
        server.on("GET", "/v1/messages", Reply::json(Json::array()));
        server.on("GET", "/v1/maps/config", Reply::json(Json{{"routing", true}}));
        server.on("POST", "/v1/maps/route", Reply::json(route.reply()));
        server.on("POST", "/v1/maps/overtaking-along", Reply::json(Json{{"zones", Json::array()}}));
        server.on("GET", "/v1/maps/lanes", Reply::json(Json{{"lanes", nullptr}}));
        server.on("POST", "/v1/maps/bans-along", Reply::json(Json{{"bans", Json::array()}}));
        // Ten cameras and twenty road stops on the first kilometres ahead.
        server.on("POST", "/v1/maps/cameras-along", [](const fakes::RecordedRequest &r) {
            const auto [from, to] = window(r.json().value_or(Json()));
            Json cameras = Json::array();
            for (int i = 0; i < 10; ++i)
                if (const double at = 400.0 + i * 450; at >= from && at <= to)
                    cameras.push_back(Json{{"kind", i % 3 == 0 ? "red_light" : "speed"}, {"along_m", std::lround(at)},
                                           {"maxspeed", 90}});
            return fakes::Reply::json(Json{{"cameras", cameras}, {"sections", Json::array()}});
        });
        Json stops = Json::array();
        for (int i = 0; i < 20; ++i) {
            const nav::Point p = route.at(300.0 + i * 250).first;
            stops.push_back(Json{{"id", "s" + std::to_string(i)}, {"name", "Паркинг " + std::to_string(i + 1)},
                                 {"kind", i % 2 ? "truck_parking" : "rest_area"}, {"lat", p.lat + 0.0002},
                                 {"lng", p.lng}});
        }
        server.on("POST", "/v1/maps/stops-along", Reply::json(stops));

        client = std::make_unique<ApiClient>(clock, *prefs, secure, device);
        QCoro::waitFor(client->init());
        session = std::make_unique<Session>(*client, *prefs);
        session->setRealtimeConnector([](RealtimeRequest) { return std::make_unique<NoRealtime>(); });
        QCoro::waitFor(session->start());
        position = std::make_unique<PositionService>(&geo, nullptr, nullptr, &clock);
        QCoro::waitFor(position->start());
        RootView::setAppSession(session.get());
    }
    ~NavRig()
    {
        RootView::setAppSession(nullptr);
        position.reset();
        session.reset();
        client.reset();
        Clock::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        AppPaths::setRootForTests(QString());
    }

    void fixAt(double m)
    {
        const auto [p, bearing] = route.at(m);
        GeoPosition g;
        g.lat = p.lat;
        g.lng = p.lng;
        g.speedMps = kSpeedMps;
        g.headingDeg = bearing;
        g.accuracyM = 5;
        geo.send(g);
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    FakeClock clock;
    fakes::FakeSecureStore secure;
    fakes::FakeServer server{clock};
    DeviceInfo device;
    BenchRoute route;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<Session> session;
    fakes::FakeGeoSource geo{clock};
    std::unique_ptr<PositionService> position;
};

const char *kNavScene = R"(
import QtQuick
import Corvane.Navigation
Item {
    width: 1280; height: 720
    NavigationScreen { objectName: "screen"; anchors.fill: parent; embedded: true }
}
)";

bool waitUntil(const std::function<bool()> &done, std::chrono::seconds limit = 30s)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > std::chrono::milliseconds(limit).count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(v.size() * q))];
}

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Arguments: the tilt in tenths of a radian.
void BM_NavigationDrive(benchmark::State &state)
{
    const double tilt = state.range(0) / 10.0;
    NavRig rig;
    bench::OffscreenQuick r(QSize(1280, 720));
    if (!r.init()) {
        state.SkipWithError("no OpenGL (run under xvfb-run)");
        return;
    }
    ui::NavCamera::lastView = ui::NavView::tilt3d;
    ui::NavCamera::lastTilt = tilt;
    double driven = 0;
    rig.fixAt(driven);
    QQuickItem *root = r.load(kNavScene);
    QQuickItem *screen = root ? root->findChild<QQuickItem *>(QStringLiteral("screen")) : nullptr;
    if (!screen) {
        state.SkipWithError("the navigation screen did not load");
        return;
    }
    const nav::Point end = rig.route.points.back();
    StopModel stop;
    stop.name = QStringLiteral("Склад Изток");
    stop.lat = end.lat;
    stop.lng = end.lng;
    screen->setProperty("stop", QVariant::fromValue(stop));
    auto *model = qobject_cast<ui::NavigationScreenModel *>(screen->property("model").value<QObject *>());
    auto *view = screen->findChild<map::MapView *>(QStringLiteral("navMap"));
    // The session's clock moves on while the route is asked for, the fix repeated each second.
    int waited = 0;
    if (!model || !view || !waitUntil([&] {
            rig.clock.advance(10ms);
            if (++waited % 100 == 0)
                rig.fixAt(driven);
            return model->controller() && model->controller()->state().route;
        })) {
        state.SkipWithError("no route");
        return;
    }
    ui::NavigationController &nav = *model->controller();
    if (nav.state().choices)
        nav.startDriving();
    // Three via points ahead.
    for (int i = 1; i <= 3; ++i)
        nav.mutableState().vias.push_back(ui::Waypoint{QStringLiteral("v%1").arg(i), QStringLiteral("Точка %1").arg(i),
                                                       rig.route.at(i * 30'000.0).first, {}});
    emit nav.changed();

    // The test country under the route, below every other layer.
    auto *vector = new map::MapVectorLayer(view);
    vector->stackBefore(view->childItems().constFirst());
    mapgen::TestCountryProvider provider;
    vector->setTheme(offline::offlineTheme("bg", true, false));
    vector->setProvider(QStringLiteral("protomaps"), &provider);

    // The frame ticker of the screen runs on its own time; the drive's frame times start well past it.
    double elapsed = 1e6;
    int frame = 0;
    const auto step = [&](std::vector<double> *total, std::vector<double> *stepUs) {
        const auto t0 = std::chrono::steady_clock::now();
        rig.clock.advance(kFrameStep);
        driven += kSpeedMps * kFrameStep.count() / 1000.0;
        if (++frame % 30 == 0)
            rig.fixAt(driven);
        QCoreApplication::processEvents();
        elapsed += kFrameStep.count() / 1000.0;
        const auto s0 = std::chrono::steady_clock::now();
        model->frame(elapsed);
        const auto s1 = std::chrono::steady_clock::now();
        r.frame();
        const auto t1 = std::chrono::steady_clock::now();
        if (total)
            total->push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (stepUs)
            stepUs->push_back(std::chrono::duration<double, std::micro>(s1 - s0).count());
    };
    const auto tilesSettled = [&] {
        return vector->store()->loading() == 0 && vector->store()->building() == 0;
    };
    // Warm up: drive a while, letting every tile in view be built.
    for (int i = 0; i < kFrames; ++i) {
        step(nullptr, nullptr);
        waitUntil(tilesSettled);
    }
    state.SetLabel(r.rendererName().toStdString());
    std::vector<double> times, steps;
    double processMs = 0, mainMs = 0;
    int rebuilds = 0;
    for (auto _ : state) {
        times.clear();
        steps.clear();
        const int rebuilds0 = bench::fullRebuilds();
        const double process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID), main0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < kFrames; ++i)
            step(&times, &steps);
        processMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0;
        mainMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - main0;
        rebuilds = bench::fullRebuilds() - rebuilds0;
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["max_ms"] = percentile(times, 1.0);
    // Frames in which the renderer built every batch anew and uploaded all the map's vertices again.
    state.counters["full_rebuilds"] = rebuilds;
    // Processor time of all threads (the software renderer's too) per frame: less swayed by other
    // work on the machine than the wall-clock figures.
    state.counters["cpu_ms_per_frame"] = processMs / kFrames;
    // Of it, the event loop's thread: the scene, the sync and the renderer's setup of every
    // triangle run there one after the other before the rasteriser's threads start on a frame.
    state.counters["main_cpu_ms_per_frame"] = mainMs / kFrames;
    state.counters["step_us_median"] = percentile(steps, 0.5);
    state.counters["step_us_p95"] = percentile(steps, 0.95);
    state.counters["along_m"] = nav.state().progress ? nav.state().progress->along : -1;
    state.counters["labels"] = view->drawnLabelCount();
    state.counters["lines"] = double(screen->findChild<QQuickItem *>(QStringLiteral("navLines"))->childItems().size());
    if (auto *map = qobject_cast<ui::NavMapModel *>(model->mapModel()))
        state.counters["markers"] = double(map->markers().size());
}
BENCHMARK(BM_NavigationDrive)->Arg(6)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
