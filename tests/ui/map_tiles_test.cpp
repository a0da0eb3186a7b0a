/*
 * Drives the base map and traffic tiles of the map against fake HTTP servers and a hand-moved
 * clock. The fixture puts its own offline store and tile counter behind the global instances. A
 * test serves a configuration to the session, then either shows a QML scene in a QQuickView or
 * uses a model alone. From there it compares three things: the layer found under the component,
 * the requests the fake servers saw and the numbers in the counter. The configuration and the
 * countries have to be served before the scene is shown, since the first layer is checked right
 * after.
 */
#include "session_test_kit.h"

#include "fake_tile_server.h"
#include "i18n/lang.h"
#include "map/map_layers.h"
#include "map/map_vector_layer.h"
#include "map/map_view.h"
#include "nav/tile_usage.h"
#include "offline/corvane_tile_provider.h"
#include "offline/offline_maps.h"
#include "ui/map/map_tiles_model.h"
#include "ui/map/traffic_tiles_model.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QTest>

// The QML plugins are imported by the gesture test of this binary.
#include <chrono>
#include <set>


using namespace corvane;
using namespace std::chrono;
using fakes::Reply;
using ui::MapTilesModel;
using ui::TrafficTilesModel;

namespace {

// The names testSession, testNavigation and testRoutes are context properties set by show(), and
// layerIn() finds the two components by their objectName.
const char *kTilesScene = R"(
import QtQuick
import Corvane.Map
import Corvane
MapView {
    width: 512; height: 512
    latitude: 42.6977; longitude: 23.3219; zoom: 14
    MapTiles { objectName: "base"; session: testSession; navigation: testNavigation }
    TrafficTiles { objectName: "traffic"; session: testSession; routes: testRoutes }
}
)";

// 2025-01-01 at `hour`:`minute` UTC (the sandbox clock's local zone).
TimePoint at(int hour, int minute = 0) { return TimePoint(seconds(1'735'689'600) + hours(hour) + minutes(minute)); }

// The base map and traffic components in an offscreen map view, over a signed-in session on the
// fake server, the offline maps store of the test and a tile counter of its own.
class MapTilesTest : public test::SessionFixture {
protected:
    MapTilesTest()
        : store(sandbox.clock, *sandbox.prefs, QDir(sandbox.dir.path()).filePath(QStringLiteral("maps")))
    {
        // Noon on the sandbox clock makes day the starting state: a test that expects the night
        // tiles has to move the clock itself.
        sandbox.clock.setNow(at(12));
        offline::OfflineMaps::setInstance(&store);
        nav::TileUsage::setInstance(&usage);
        day.start();
        night.start();
        traffic.start();
    }
    ~MapTilesTest() override
    {
        // The scene goes first because its layers use the providers of store and usage and its
        // models use the session. The members themselves die only after this body, and by then
        // neither global instance may still point at them.
        view.reset();
        // One test switches to English; the language is global, so without this it would carry
        // over into the next test, where keys with "bg" are expected.
        test::run(Lang::instance().set(Lang::kBulgarian));
        offline::OfflineMaps::setInstance(nullptr);
        nav::TileUsage::setInstance(nullptr);
    }

    // The map configuration of the server, taken by the session (signed in on first use).
    void serveConfig(const Json &config)
    {
        server.on("GET", "/v1/maps/config", Reply::json(config));
        // The reply above has to be registered before either branch, as both end in a request for
        // it. Signing in happens once per test; a later call only reloads the configuration, which
        // lets a test change it midway.
        if (session->state() != SessionState::ready)
            startReady();
        else
            test::run(session->loadMapConfig());
    }

    // Serves a manifest of one country far from the view, so the view's tiles are "no tile".
    void serveCountries(const QString &build = QStringLiteral("20250301"))
    {
        Json country{{"code", "xx"}, {"name_bg", "xx"}, {"file", "xx.pmtiles"}, {"size", 1}, {"build", json::str(build)}};
        // The box spans longitude 100 to 101 and latitude 0 to 1, while the scene looks at about
        // 23.3 east, 42.7 north.
        country["bbox"] = Json::array({100, 0, 101, 1});
        server.on("GET", "/offline-maps/manifest.json",
                  Reply::json(Json{{"build", json::str(build)}, {"countries", Json::array({country})}}));
        // The first call points the store at the server; later ones refresh it from the address it
        // already has.
        if (store.serverBase())
            test::run(store.refresh());
        else
            store.useServer(server.url());
        // Being online is not enough on a second call, since the store is already online with the
        // old manifest. Comparing the build makes the wait last until the new one has arrived.
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return store.onlineReady() && store.manifestBuild() == build; }));
    }

    void show(bool navigation = false, const QVariantList &routes = {})
    {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The context properties must exist before create(), because the bindings of the scene
        // read them while it is being built.
        view->rootContext()->setContextProperty(QStringLiteral("testSession"), session.get());
        view->rootContext()->setContextProperty(QStringLiteral("testNavigation"), navigation);
        view->rootContext()->setContextProperty(QStringLiteral("testRoutes"), routes);
        QQmlComponent component(view->engine());
        component.setData(kTilesScene, QUrl());
        auto *root = qobject_cast<QQuickItem *>(component.create(view->rootContext()));
        ASSERT_NE(root, nullptr) << component.errorString().toStdString();
        view->setContent(QUrl(), &component, root);
        view->resize(512, 512);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 60000));
        map = qobject_cast<map::MapView *>(root);
        base = root->findChild<MapTilesModel *>();
        trafficModel = root->findChild<TrafficTilesModel *>();
        ASSERT_TRUE(map && base && trafficModel);
    }

    // The layers the components hold now (deleted ones gone).
    template<class Layer>
    Layer *layerIn(const char *component)
    {
        // Layers given up with deleteLater() stay children until the event loop handles their
        // deletion. Sending just those events here keeps a replaced layer from being counted
        // beside its successor, and makes a QPointer to it null from this call on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<Layer *> all;
        for (QQuickItem *item : map->findChild<QQuickItem *>(QString::fromLatin1(component))->childItems()) {
            if (auto *layer = qobject_cast<Layer *>(item))
                all.append(layer);
        }
        // More than one layer of a type would mean that the old one was left in place when the new
        // one came.
        EXPECT_LE(all.size(), 1);
        return all.isEmpty() ? nullptr : all.first();
    }

    // A null layer counts as not quiet, so a wait on it times out instead of crashing.
    static bool quiet(map::MapTileLayer *layer) { return layer && layer->store()->loading() == 0; }

    // These come after the base class's sandbox, server and session, so they are built later and
    // destroyed earlier; the store is constructed from the sandbox's clock and preferences.
    offline::OfflineMaps store;
    nav::TileUsage usage;
    test::FakeTileServer day, night, traffic;
    std::unique_ptr<QQuickView> view;
    map::MapView *map = nullptr;
    MapTilesModel *base = nullptr;
    TrafficTilesModel *trafficModel = nullptr;
};

// One style, "plain", with a template on each server, so the server that gets the requests tells
// which of the two templates is in use.
Json rasterConfig(const test::FakeTileServer &day, const test::FakeTileServer &night)
{
    return Json{{"styles", Json::array({Json{{"key", "plain"},
                                             {"day_url", day.urlTemplate().toStdString()},
                                             {"night_url", night.urlTemplate().toStdString()}}})}};
}

} // namespace

TEST_F(MapTilesTest, RasterStyleIsCountedMutedWhileNavigatingAndTurnsToNightAtTheTwoMinuteCheck)
{
    serveConfig(rasterConfig(day, night));
    session->setMapStyle(QStringLiteral("plain"));
    // The start time sets the rhythm of the checks: shown at 18:59:30 with a check every two
    // minutes, the next one falls at 19:01:30, a minute and a half after night begins.
    sandbox.clock.setNow(at(18, 59) + seconds(30));
    show(true);
    // The dark background is expected while night() is still false, so the two are separate
    // matters.
    EXPECT_EQ(map->backgroundColor(), QColor(0x1E, 0x21, 0x25));
    EXPECT_FALSE(base->night());

    auto *layer = layerIn<map::MapTileLayer>("base");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->urlTemplate(), day.urlTemplate());
    EXPECT_EQ(layer->maxNativeZoom(), 17);
    EXPECT_EQ(layer->tileBuffer(), 1);
    // Tiles are counted by the provider they are loaded through, which is why the layer has to
    // hold the counter's own provider for the totals below to match.
    EXPECT_EQ(layer->store()->config().provider, usage.baseProvider());
    EXPECT_EQ(layer->store()->config().filterKey, "saturation:0.35");
    // Both halves matter: at least one request proves that loading began, and a quiet store that
    // none is still under way when the two counts are compared.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return day.tileRequests() > 0 && quiet(layer); }));
    EXPECT_EQ(usage.tiles(), day.tileRequests());
    EXPECT_EQ(usage.trafficTiles(), 0);
    for (const auto &r : day.requests())
        EXPECT_EQ(r.userAgent, MapTilesModel::userAgent().toUtf8());

    // 19:00 passes between two checks: the change waits for the next one, at 19:01:30.
    sandbox.clock.advance(minutes(1));
    EXPECT_FALSE(base->night());
    sandbox.clock.advance(minutes(1));
    EXPECT_TRUE(base->night());
    auto *dark = layerIn<map::MapTileLayer>("base");
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->urlTemplate(), night.urlTemplate());
    EXPECT_EQ(dark->store()->config().filterKey, "saturation:0.35");
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return night.tileRequests() > 0 && quiet(dark); }));
    // The counter runs on across the change of template, so it holds the sum of both servers.
    EXPECT_EQ(usage.tiles(), day.tileRequests() + night.tileRequests());

    // Leaving navigation takes the muted look off the same layer.
    base->setNavigation(false);
    // The pointer is compared to show that the filter changes in the existing layer; a rebuilt
    // layer would have to load its tiles again.
    EXPECT_EQ(layerIn<map::MapTileLayer>("base"), dark);
    EXPECT_EQ(dark->store()->config().filterKey, "");
}

TEST_F(MapTilesTest, WhatTheBaseMapShows)
{
    // Models only: nothing here is drawn, so the default server is never asked.
    struct Case {
        // Each case gives the style to choose (none: leave it), the configuration and whether
        // countries are served, then the raster key expected and whether a vector key is expected.
        // An empty raster key stands for no raster layer.
        const char *name;
        std::optional<QString> style;
        Json config;
        bool countries;
        QString raster;
        bool vector;
    };
    const Json noTemplates{{"styles", Json::array({Json{{"key", "bare"}}})}};
    // The order counts: the store keeps its countries once served, so the case with nothing to
    // show has to come before any case that serves them. The last case does not serve them, yet
    // they are still there, and its raster style wins over them.
    const Case cases[] = {
        {"own style, nothing to show", std::nullopt, Json{{"routing", true}}, false, "", false},
        {"own style from the server's countries", std::nullopt, Json{{"routing", true}}, true, "", true},
        {"an unlisted key falls back to the own style", QString("gone"), rasterConfig(day, night), true, "", true},
        {"a raster style", QString("plain"), rasterConfig(day, night), true, day.urlTemplate(), false},
        {"a raster style without templates: the default server", QString("bare"), noTemplates, false,
         MapTilesModel::defaultTemplate(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.countries)
            serveCountries();
        if (c.style)
            session->setMapStyle(*c.style);
        serveConfig(c.config);
        MapTilesModel model;
        model.setSession(session.get());
        EXPECT_EQ(model.rasterKey(), c.raster);
        EXPECT_EQ(!model.vectorKey().isEmpty(), c.vector);
        if (!c.raster.isEmpty()) {
            // A bare layer outside any window takes the settings of the model, so they can be read
            // without a tile being requested.
            map::MapTileLayer layer;
            model.setUpRaster(&layer);
            // Only the server's own templates are counted.
            EXPECT_EQ(layer.store()->config().provider == usage.baseProvider(), c.raster != MapTilesModel::defaultTemplate());
            EXPECT_EQ(layer.userAgent(), MapTilesModel::userAgent());
        }
        // Back to the own style, so a case without a style of its own does not inherit the one
        // chosen here.
        session->setMapStyle(QStringLiteral("corvane"));
    }
}

TEST_F(MapTilesTest, OwnVectorLayerMutedInPlaceAndRebuiltForANewLanguage)
{
    serveCountries();
    serveConfig(Json{{"routing", true}});
    show(false);
    auto *layer = layerIn<map::MapVectorLayer>("base");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layerIn<map::MapTileLayer>("base"), nullptr);
    // The key names what a vector layer is built for, and a different key means a new layer. The
    // language is its third part, as the second key below shows.
    EXPECT_EQ(base->vectorKey(), "corvane-false-bg-0-true-true");
    EXPECT_EQ(layer->theme(), store.theme(false, false));
    EXPECT_EQ(layer->store()->provider(), store.onlineProvider());

    // Navigation swaps the theme inside the same layer: the first argument of theme() follows it,
    // and the pointer stays.
    base->setNavigation(true);
    EXPECT_EQ(layerIn<map::MapVectorLayer>("base"), layer);
    EXPECT_EQ(layer->theme(), store.theme(true, false));

    QPointer<map::MapVectorLayer> before = layer;
    test::run(Lang::instance().set(Lang::kEnglish));
    // Navigation is still on here, yet only the language part differs from the first key, so the
    // muted look is no part of it.
    EXPECT_EQ(base->vectorKey(), "corvane-false-en-0-true-true");
    layer = layerIn<map::MapVectorLayer>("base");
    ASSERT_NE(layer, nullptr);
    // Valid only after the layerIn() call above, which carries out the pending deletion.
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(layer->theme(), store.theme(true, false));
    // Without this the comparison above would also pass with two null themes.
    EXPECT_NE(store.theme(true, false), nullptr);
}

TEST_F(MapTilesTest, VectorTilesThatFailedAreAskedAgainWhenTheMapDataChanges)
{
    serveCountries();
    serveConfig(Json{{"routing", true}});
    show(false);
    auto *layer = layerIn<map::MapVectorLayer>("base");
    ASSERT_NE(layer, nullptr);
    // Every tile of the view lies outside the only country: none is there.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return layer->store()->failedCount() > 0 && layer->store()->loading() == 0; }));

    // A change of settings only: the failures stand.
    test::run(store.setWifiOnly(!store.wifiOnly()));
    EXPECT_GT(layer->store()->failedCount(), 0);

    // A new build of the server's maps: the same layer asks again.
    serveCountries(QStringLiteral("20250302"));
    EXPECT_EQ(layerIn<map::MapVectorLayer>("base"), layer);
    EXPECT_EQ(store.manifestBuild(), QStringLiteral("20250302"));
    // The failures belong to the old build, so they must be forgotten for the tiles to be asked
    // for again; otherwise a country added by the new build would stay blank in an open map.
    EXPECT_EQ(layer->store()->failedCount(), 0);
}

TEST_F(MapTilesTest, TrafficTilesOnlyAlongTheRouteAndANewListStartsOver)
{
    serveConfig(Json{{"traffic_url", traffic.urlTemplate().toStdString()}});
    // A route across the view from west to east, a little north of the centre.
    const QVariantList route{QVariantList{42.70, 23.29}, QVariantList{42.70, 23.35}};
    // The argument is a list of routes, hence the extra braces around the single route, which is
    // itself a list of latitude and longitude pairs.
    show(false, {QVariant(route)});
    ASSERT_TRUE(trafficModel->shown());
    auto *layer = layerIn<map::MapTileLayer>("traffic");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->maxNativeZoom(), 14);
    EXPECT_EQ(layer->maxZoom(), 15.5);
    EXPECT_EQ(layer->tileBuffer(), 1);
    // No disk cache is attached, so traffic tiles are not kept from one run to the next.
    EXPECT_EQ(layer->store()->config().diskCache, nullptr);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return traffic.tileRequests() > 0 && quiet(layer); }));

    // Requested: exactly the route's tiles among those the view wanted, each counted once.
    nav::RouteTiles onRoute({std::make_shared<nav::Polyline>(nav::Polyline{{42.70, 23.29}, {42.70, 23.35}})});
    std::set<QString> paths;
    for (const auto &r : traffic.requests()) {
        paths.insert(r.path);
        // Cuts off the extension, splits at the slashes and drops the first two parts. For
        // example, "/name/14/9253/6038.png" gives "", "name", "14", "9253", "6038", of which zoom
        // 14, x 9253 and y 6038 are left.
        const QStringList zxy = r.path.section('.', 0, 0).split('/').mid(2);
        ASSERT_EQ(zxy.size(), 3) << r.path.toStdString();
        EXPECT_TRUE(onRoute.has(zxy[0].toInt(), zxy[1].toInt(), zxy[2].toInt())) << r.path.toStdString();
        EXPECT_EQ(r.userAgent, MapTilesModel::userAgent().toUtf8());
    }
    // The set drops repeats, so equal sizes mean that no tile was asked for twice.
    EXPECT_EQ(int(paths.size()), traffic.tileRequests());
    EXPECT_EQ(usage.trafficTiles(), traffic.tileRequests());
    // Traffic has a count of its own and must not add to that of the base map.
    EXPECT_EQ(usage.tiles(), 0);

    // The very same polylines keep the tile sets; a new list with the same points starts over.
    nav::RouteTileProvider *first = trafficModel->provider();
    // Copies the list but shares the polylines in it, so the model gets the very objects it
    // already has. setRoutes() below builds new ones from the points, and equal coordinates alone
    // do not make them the same.
    nav::Polylines same = first->tiles().routes();
    trafficModel->setPolylines(same);
    EXPECT_EQ(trafficModel->provider(), first);
    trafficModel->setRoutes({QVariant(route)});
    EXPECT_NE(trafficModel->provider(), first);
    EXPECT_EQ(layer->store()->config().provider, trafficModel->provider());
    // Only the provider is replaced; the layer stays and is pointed at the new one.
    EXPECT_EQ(layerIn<map::MapTileLayer>("traffic"), layer);

    // No polylines: no layer.
    trafficModel->setRoutes({});
    EXPECT_FALSE(trafficModel->shown());
    EXPECT_EQ(layerIn<map::MapTileLayer>("traffic"), nullptr);
}

TEST_F(MapTilesTest, NoTrafficLayerWithoutAWebTemplate)
{
    const QVariantList route{QVariantList{42.70, 23.29}, QVariantList{42.70, 23.35}};
    // The session is signed in and a route is set in both rounds, so the template alone decides:
    // absent in the first, with a file scheme instead of a web one in the second.
    for (const Json &config : {Json{{"routing", true}}, Json{{"traffic_url", "file:///tmp/{z}/{x}/{y}.png"}}}) {
        serveConfig(config);
        TrafficTilesModel model;
        model.setSession(session.get());
        model.setRoutes({QVariant(route)});
        EXPECT_FALSE(model.shown()) << config.dump();
    }
}
