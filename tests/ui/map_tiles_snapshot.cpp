// Draws the base map and traffic components of the map screens over fake servers and saves the
// window as a PNG. Not a test: a picture to look at. Run under a GL platform, e.g.
//   xvfb-run -s "-screen 0 1600x900x24" ./build/tests/ui/map_tiles_snapshot out.png <look>
// Looks: day (a raster style), muted (the same while navigating), night, traffic (the navigation
// screen's traffic along a route), own-day, own-night, own-muted (the own vector style, the test
// country served by the company server). QT_QUICK_BACKEND=software draws with QPainter instead.
#include "api/client.h"
#include "api/device_info.h"
#include "api/session.h"
#include "core/fake_clock.h"
#include "fake_secure_store.h"
#include "fake_server.h"
#include "fake_tile_server.h"
#include "map/map_layers.h"
#include "map/map_vector_layer.h"
#include "map/map_view.h"
#include "nav/tile_usage.h"
#include "offline/offline_maps.h"
#include "offline/pmtiles_writer.h"
#include "offline/tile_id.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "test_country.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

#include <QCoroTask>

// Statically linked QML plugins have to be named in the program, or the Corvane imports in the
// scene may not find their types. The macro must stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)
Q_IMPORT_QML_PLUGIN(CorvanePlugin)

using namespace corvane;
using fakes::Reply;

namespace {

// The shot... names are context properties that main sets before it creates the scene. The route
// line takes the first route and is hidden, with an empty path, when there is none.
const char *kScene = R"(
import QtQuick
import Corvane.Map
import Corvane
MapView {
    width: 1280; height: 720
    latitude: shotLat; longitude: shotLng; zoom: shotZoom
    MapTiles { session: shotSession; navigation: shotNavigation }
    TrafficTiles { session: shotSession; routes: shotRoutes }
    MapPolyline {
        visible: shotRoutes.length > 0
        path: shotRoutes.length > 0 ? shotRoutes[0] : []
        lineWidth: 8; color: "#1E88E5"; borderWidth: 2; borderColor: "white"
    }
}
)";

// Stands in for the live connection, so the session runs on the replies of the fake server alone.
struct NoRealtime final : RealtimeConnection {
    void close() override {}
    void reconnectNow() override {}
};

// Runs a task on a local loop.
template<class T>
void wait(QCoro::Task<T> task)
{
    // Blocks until the task has ended, while events keep running. An exception from the task is
    // swallowed in drive and ends the wait just like success, so callers see no difference and
    // have to check the state they need.
    bool done = false;
    QEventLoop loop;
    auto drive = [](QCoro::Task<T> t, bool &flag, QEventLoop &l) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
        flag = true;
        l.quit();
    };
    auto running = drive(std::move(task), done, loop);
    // A task may finish before the loop starts. Its quit() would then have no effect, and exec()
    // would never return.
    if (!done)
        loop.exec();
}

QByteArray testCountryFile()
{
    std::vector<offline::PmTileInput> tiles;
    for (const auto &t : mapgen::generateTestCountry(0, 14))
        tiles.push_back({offline::zxyToTileId(t.z, t.x, t.y), QByteArray::fromStdString(t.bytes)});
    // PMTiles directories are ordered by ascending tile ID, which isn't the order of z, x and y,
    // so the tiles are sorted before writing.
    std::sort(tiles.begin(), tiles.end(), [](const auto &a, const auto &b) { return a.tileId < b.tileId; });
    offline::PmWriteOptions options;
    // Has to match the zoom range passed to generateTestCountry above.
    options.minZoom = 0;
    options.maxZoom = 14;
    return offline::writePmTiles(tiles, options);
}

} // namespace

// Builds everything by hand, from storage and clock through the servers and session to the window,
// then lets a timer take the picture. Exit codes: 0 saved, 1 the PNG couldn't be saved, 2 a tile
// server didn't start, 3 the scene failed to load, 4 it wasn't settled in 30 seconds.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString out = args.value(1, QStringLiteral("map-tiles.png"));
    const QString look = args.value(2, QStringLiteral("day"));
    // The look is split into independent flags: own-night sets own and night, while muted and
    // traffic both set navigation. An unknown word that matches none of them gives the day
    // picture.
    const bool own = look.startsWith(QStringLiteral("own"));
    const bool night = look.endsWith(QStringLiteral("night"));
    const bool navigation = look.endsWith(QStringLiteral("muted")) || look == QStringLiteral("traffic");

    QTemporaryDir dir;
    AppPaths::setRootForTests(dir.path());
    Preferences prefs(QDir(dir.path()).filePath(QStringLiteral("prefs.ini")));
    Preferences::setInstance(&prefs);
    // Noon or ten at night, 14 December 2026, in the clock's zone (UTC).
    FakeClock clock(TimePoint(std::chrono::seconds(1'797'249'600 + (night ? 10 : 0) * 3600)));
    Clock::setInstance(&clock);

    // The tile servers: a green day style, a dark night style, red traffic.
    test::FakeTileServer day, dark, traffic;
    // Each server has its own colours, so the picture itself shows which one a tile came from.
    day.setPalette({QColor(0xE8, 0xF1, 0xC8), QColor(0x9C, 0xCC, 0x65), QColor(0x33, 0x69, 0x1E)});
    dark.setPalette({QColor(0x37, 0x3F, 0x4A), QColor(0x26, 0x2C, 0x34), QColor(0xB0, 0xBE, 0xC5)});
    traffic.setPalette({QColor(0xE5, 0x39, 0x35), QColor(0xFF, 0x8F, 0x00), QColor(0xFF, 0xFF, 0xFF)});
    if (!day.start() || !dark.start() || !traffic.start())
        return 2;

    // The company server: a signed-in driver, the map configuration and the test country.
    fakes::FakeServer server(clock);
    // The replies that signing in and starting the session need: the stored token r1 is exchanged
    // for new ones, and the driver has no vehicle, tasks or messages.
    server.on("POST", "/v1/auth/refresh", Reply::json(Json{{"access_token", "a1"}, {"refresh_token", "r2"}}));
    server.on("GET", "/v1/me", Reply::json(Json{{"user", Json{{"id", 5}, {"is_driver", true}, {"pin_known", true}, {"name", "Иван"}}}}));
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", nullptr}}));
    server.on("GET", "/v1/my/tasks", Reply::json(Json::array()));
    server.on("GET", "/v1/messages", Reply::json(Json::array()));
    server.on("GET", "/v1/maps/config",
              Reply::json(Json{{"styles", Json::array({Json{{"key", "plain"},
                                                            {"day_url", day.urlTemplate().toStdString()},
                                                            {"night_url", dark.urlTemplate().toStdString()}}})},
                               {"traffic_url", traffic.urlTemplate().toStdString()}}));
    // The test country is generated only for the own looks. The others get an empty file, and the
    // manifest then gives its size as 0.
    const QByteArray country = own ? testCountryFile() : QByteArray();
    Json entry{{"code", "tc"}, {"name_bg", "Тестова"}, {"file", "tc.pmtiles"}, {"size", country.size()}, {"build", "20261214"}};
    entry["bbox"] = Json::array({mapgen::TestCountry::kWest, mapgen::TestCountry::kSouth, mapgen::TestCountry::kEast,
                                 mapgen::TestCountry::kNorth});
    server.on("GET", "/offline-maps/manifest.json",
              Reply::json(Json{{"build", "20261214"}, {"countries", Json::array({entry})}}));
    server.on("GET", "/offline-maps/tc.pmtiles", Reply::file(country));

    // The server address and refresh token have to be stored before client.init(), which starts
    // from them instead of a login.
    prefs.setString(ApiClient::kServerKey, server.url());
    fakes::FakeSecureStore secure;
    secure.values[ApiClient::kRefreshTokenKey] = QStringLiteral("r1");
    DeviceInfo device;
    ApiClient client(clock, prefs, secure, device);
    wait(client.init());
    Session session(client, prefs);
    session.setRealtimeConnector([](RealtimeRequest) { return std::make_unique<NoRealtime>(); });
    wait(session.start());
    // The raster looks choose the one style that the served configuration lists, by its key
    // "plain". The own looks leave the style alone.
    if (!own)
        session.setMapStyle(QStringLiteral("plain"));
    wait(session.loadMapConfig());

    offline::OfflineMaps maps(clock, prefs, QDir(dir.path()).filePath(QStringLiteral("maps")));
    offline::OfflineMaps::setInstance(&maps);
    if (own) {
        maps.useServer(server.url());
        QEventLoop loop;
        QObject::connect(&maps, &Observable::changed, &loop, [&] {
            if (maps.onlineReady())
                loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // Checked after connecting, because the maps may have become ready already and no further
        // change would end the loop. After 10 seconds the program goes on even if they aren't
        // ready.
        if (!maps.onlineReady())
            loop.exec();
    }
    nav::TileUsage usage;
    nav::TileUsage::setInstance(&usage);

    QVariantList routes;
    // A list of routes, each a list of latitude and longitude pairs. Other looks leave it empty,
    // which also hides the route line.
    if (look == QStringLiteral("traffic"))
        routes.append(QVariant(QVariantList{QVariantList{42.655, 23.20}, QVariantList{42.680, 23.27}, QVariantList{42.700, 23.32},
                                            QVariantList{42.690, 23.38}, QVariantList{42.730, 23.45}}));

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlContext *context = view.rootContext();
    // Set before component.create(), since the scene's bindings read these names as it is created.
    context->setContextProperty(QStringLiteral("shotSession"), &session);
    context->setContextProperty(QStringLiteral("shotNavigation"), navigation);
    context->setContextProperty(QStringLiteral("shotRoutes"), routes);
    context->setContextProperty(QStringLiteral("shotLat"), own ? mapgen::TestCountry::kCityLat : 42.69);
    context->setContextProperty(QStringLiteral("shotLng"), own ? mapgen::TestCountry::kCityLon : 23.32);
    context->setContextProperty(QStringLiteral("shotZoom"), own ? 14.0 : look == QStringLiteral("traffic") ? 11.6 : 13.0);
    QQmlComponent component(view.engine());
    component.setData(kScene, QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create(context));
    if (!root) {
        qWarning().noquote() << component.errorString();
        return 3;
    }
    view.setContent(QUrl(), &component, root);
    view.resize(1280, 720);
    view.show();
    auto *mapView = qobject_cast<map::MapView *>(root);

    // Saved once nothing has been loading or building for a while.
    int quiet = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        bool busy = false;
        // The layers are looked up again at each tick, so one created later still counts as busy.
        for (auto *layer : root->findChildren<map::MapTileLayer *>())
            busy = busy || layer->store()->loading() > 0;
        // Vector tiles are built after loading, so a layer with no loads left may still have
        // nothing final to draw.
        for (auto *layer : root->findChildren<map::MapVectorLayer *>())
            busy = busy || layer->store()->loading() > 0 || layer->store()->building() > 0;
        // Eight idle polls in a row, about 0.8 seconds at 100 ms each, are needed. One busy poll
        // sets the count back to 0, so a short gap between two loads doesn't trigger the picture.
        quiet = busy ? 0 : quiet + 1;
        if (quiet < 8)
            return;
        poll.stop();
        const bool ok = view.grabWindow().save(out);
        qInfo().noquote() << look << "tiles drawn" << mapView->drawnTileCount() << "counted" << usage.tiles() << "+"
                          << usage.trafficTiles() << "traffic requests" << traffic.tileRequests() << "saved" << ok << out;
        app.exit(ok ? 0 : 1);
    });
    poll.start(100);
    // Ends the program if some layer never comes to rest; without it the poll would go on forever.
    QTimer::singleShot(30000, &app, [&] {
        qWarning() << "tiles did not finish";
        app.exit(4);
    });
    const int code = app.exec();
    // The instances point to locals of main, so they are cleared before those are destroyed and no
    // later destructor can reach a dead object through them.
    offline::OfflineMaps::setInstance(nullptr);
    nav::TileUsage::setInstance(nullptr);
    Clock::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    return code;
}
