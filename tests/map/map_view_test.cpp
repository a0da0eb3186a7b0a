#include "map/map_dots.h"
#include "map/map_layers.h"
#include "map/map_marker.h"
#include "map/map_nodes.h"
#include "map/map_shapes.h"
#include "map/map_view.h"
#include "map/map_vector_layer.h"
#include "map/mvt_writer.h"
#include "map/tessellate.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSGFlatColorMaterial>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>
#include <set>

Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)

using namespace corvane;
using namespace corvane::map;

namespace {

const char *kScene = R"(
import QtQuick
import Corvane.Map
MapView {
    width: 800; height: 600
    latitude: 42.7; longitude: 23.3; zoom: 12; bearing: 30
    MapPolygon { path: [[42.71, 23.29], [42.71, 23.31], [42.69, 23.31]]; color: "#80FF0000" }
    MapMarker { objectName: "pin"; latitude: 42.705; longitude: 23.31; width: 40; height: 40; anchorY: 1 }
    MapMarker { objectName: "arrow"; latitude: 42.7; longitude: 23.3; width: 56; height: 56; rotatesWithMap: true; heading: 90 }
    MapLabel { objectName: "label"; latitude: 42.69; longitude: 23.29; text: "BG" }
}
)";

// One tile layer at zoom 5 whose tiles the tests put in memory themselves.
const char *kTileScene = R"(
import QtQuick
import Corvane.Map
MapView {
    width: 400; height: 300
    latitude: 10; longitude: 10; zoom: 5
    backgroundColor: "black"
    MapTileLayer { objectName: "tiles"; urlTemplate: "http://127.0.0.1:9/{z}/{x}/{y}.png"; tileBuffer: 0 }
}
)";

// Loads a scene into the view at the scene's size; the view is not shown yet.
QQuickItem *loadScene(QQuickView &view, const char *qml)
{
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    view.setContent(QUrl(), &component, root);
    view.resize(int(root->width()), int(root->height()));
    return root;
}

struct MapViewTest : ::testing::Test {
    void SetUp() override
    {
        root = loadScene(view, kScene);
        ASSERT_NE(root, nullptr);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
        map = qobject_cast<MapView *>(root);
        ASSERT_TRUE(map->isReady());
    }

    test::Sandbox sandbox;
    QQuickView view;
    QQuickItem *root = nullptr;
    MapView *map = nullptr;
};

} // namespace

TEST_F(MapViewTest, MarkersStandOnTheirPositions)
{
    auto *pin = root->findChild<MapMarker *>("pin");
    auto *arrow = root->findChild<MapMarker *>("arrow");
    map->polish();
    QTRY_VERIFY_WITH_TIMEOUT(pin->position() != QPointF(), 60000);
    const QPointF at = map->toScreen(42.705, 23.31);
    // The pin's foot (bottom centre) is on the point and it stays upright.
    EXPECT_NEAR(pin->x() + 20, at.x(), 1e-6);
    EXPECT_NEAR(pin->y() + 40, at.y(), 1e-6);
    EXPECT_DOUBLE_EQ(pin->rotation(), 0);
    // The arrow turns with the map: heading 90 on a map turned by -30.
    EXPECT_DOUBLE_EQ(arrow->rotation(), 60);
    EXPECT_NEAR(arrow->x() + 28, 400, 1e-6);
    EXPECT_NEAR(arrow->y() + 28, 300, 1e-6);
    // A label is centred on its point and lets taps through.
    auto *label = root->findChild<MapMarker *>("label");
    const QPointF labelAt = map->toScreen(42.69, 23.29);
    EXPECT_NEAR(label->x() + label->width() / 2, labelAt.x(), 1e-6);
    EXPECT_FALSE(label->isEnabled());
    // Following the camera.
    map->setZoom(13);
    QTRY_COMPARE_WITH_TIMEOUT(pin->x() + 20, map->toScreen(42.705, 23.31).x(), 60000);
}

TEST_F(MapViewTest, TapGivesThePositionUnderThePointer)
{
    QSignalSpy tapped(map, &MapView::tapped);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 120));
    ASSERT_EQ(tapped.count(), 1);
    const QVariantMap expected = map->toCoordinate(100, 120).toMap();
    EXPECT_DOUBLE_EQ(tapped[0][0].toDouble(), expected["lat"].toDouble());
    EXPECT_DOUBLE_EQ(tapped[0][1].toDouble(), expected["lng"].toDouble());
}

TEST_F(MapViewTest, DragMovesTheMapWithThePointer)
{
    std::vector<MapEvent> events;
    QObject::connect(map->mapCamera(), &MapCamera::event, [&](const MapEvent &e) { events.push_back(e); });
    const QVariantMap grabbed = map->toCoordinate(300, 300).toMap();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 300));
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(&view, QPoint(300 + 15 * i, 300 - 8 * i));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(450, 220));
    const QPointF now = map->toScreen(grabbed["lat"].toDouble(), grabbed["lng"].toDouble());
    EXPECT_NEAR(now.x(), 450, 1e-6);
    EXPECT_NEAR(now.y(), 220, 1e-6);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, MapEvent::Kind::MoveStart);
    EXPECT_EQ(events.front().source, MoveSource::Drag);
    EXPECT_EQ(events.back().kind, MapEvent::Kind::MoveEnd);
    EXPECT_EQ(events.back().source, MoveSource::DragEnd);
    for (const MapEvent &e : events)
        EXPECT_TRUE(e.byUser());
}

TEST_F(MapViewTest, SwitchedOffGesturesLeaveTheCameraAlone)
{
    map->setGestures(MapView::DoubleTapZoom);
    const Camera before = map->mapCamera()->camera();
    QSignalSpy tapped(map, &MapView::tapped);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 300));
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(&view, QPoint(300 + 20 * i, 300));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(400, 300));
    QWheelEvent wheel(QPointF(300, 300), QPointF(300, 300), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(map->mapCamera()->camera(), before);
}

TEST_F(MapViewTest, WheelZoomsAboutThePointer)
{
    const QVariantMap under = map->toCoordinate(600, 200).toMap();
    QWheelEvent wheel(QPointF(600, 200), QPointF(600, 200), {}, QPoint(0, 240), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_DOUBLE_EQ(map->zoom(), 13);
    const QPointF now = map->toScreen(under["lat"].toDouble(), under["lng"].toDouble());
    EXPECT_NEAR(now.x(), 600, 1e-6);
    EXPECT_NEAR(now.y(), 200, 1e-6);
}

TEST_F(MapViewTest, DoubleTapZoomsInAndDoubleTapDragZoomsByDistance)
{
    // A plain double tap: one level in, animated, about the second tap.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(250, 200));
    const QVariantMap under = map->toCoordinate(260, 205).toMap();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(260, 205));
    sandbox.clock.advance(Millis(400));
    EXPECT_DOUBLE_EQ(map->zoom(), 13);
    const QPointF kept = map->toScreen(under["lat"].toDouble(), under["lng"].toDouble());
    EXPECT_NEAR(kept.x(), 260, 1e-6);
    EXPECT_NEAR(kept.y(), 205, 1e-6);
    // Second tap held and dragged 150 px down past the 18 px start: one more level.
    sandbox.clock.advance(Millis(1000));
    const QVariantMap before = map->toCoordinate(250, 200).toMap();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(250, 200));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(250, 200));
    QTest::mouseMove(&view, QPoint(250, 220));
    QTest::mouseMove(&view, QPoint(250, 370));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(250, 370));
    EXPECT_NEAR(map->zoom(), 14, 1e-9);
    const QPointF now = map->toScreen(before["lat"].toDouble(), before["lng"].toDouble());
    EXPECT_NEAR(now.x(), 250, 1e-6);
    EXPECT_NEAR(now.y(), 200, 1e-6);
}

TEST_F(MapViewTest, LongPressIsNoTap)
{
    QSignalSpy tapped(map, &MapView::tapped);
    QSignalSpy pressed(map, &MapView::longPressed);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 200));
    sandbox.clock.advance(Millis(499));
    EXPECT_EQ(pressed.count(), 0);
    sandbox.clock.advance(Millis(1));
    ASSERT_EQ(pressed.count(), 1);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(tapped.count(), 0);
}

TEST(MapPolygonItem, ContainsHonoursHoles)
{
    MapPolygon shape;
    shape.setRings({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{2, 2}, {2, 5}, {5, 5}, {5, 2}}});
    EXPECT_TRUE(shape.contains(1, 1));
    EXPECT_FALSE(shape.contains(3, 3));
    EXPECT_FALSE(shape.contains(11, 1));
}

// A shape across the antimeridian covers the few degrees around it, not the rest of the world;
// a hole given on the other side of 180 still lies inside it.
TEST(MapPolygonItem, AcrossTheAntimeridian)
{
    MapPolygon shape;
    shape.setRings({{{-20, 175}, {-20, -178}, {-15, -178}, {-15, 175}}, {{-18, -179.5}, {-18, 179.5}, {-17, 179.5}, {-17, -179.5}}});
    EXPECT_TRUE(shape.contains(-16, 179));
    EXPECT_TRUE(shape.contains(-16, -179));
    EXPECT_FALSE(shape.contains(-17.5, 180));
    EXPECT_FALSE(shape.contains(-17.5, -180));
    EXPECT_FALSE(shape.contains(-16, 0));
    EXPECT_FALSE(shape.contains(-16, 170));
    const auto &rings = shape.unitRings();
    for (const auto &ring : rings)
        for (const QPointF &p : ring)
            EXPECT_NEAR(p.x(), 1.0, 0.03);
}

TEST(MapPaths, ReadFromQml)
{
    const QVariantList list{QVariantMap{{"lat", 1.5}, {"lng", 2.5}}, QVariantMap{{"latitude", 3}, {"longitude", 4}},
                            QVariantList{5, 6}, QVariant("junk"), QVariantMap{{"lat", 1}}};
    const Path p = pathFromVariant(list);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], (LatLng{1.5, 2.5}));
    EXPECT_EQ(p[1], (LatLng{3, 4}));
    EXPECT_EQ(p[2], (LatLng{5, 6}));
}

// The picture itself, under the renderer the tests run on: tiles (cached), a shape with a hole.
TEST(MapViewPicture, TilesAndShapesAreDrawn)
{
    test::Sandbox sandbox;
    QQuickView view;
    auto *root = qobject_cast<MapView *>(loadScene(view, R"(
import QtQuick
import Corvane.Map
MapView {
    width: 400; height: 300
    latitude: 0; longitude: 0; zoom: 4; bearing: 20; tilt: 30
    backgroundColor: "black"
    MapTileLayer { objectName: "tiles"; urlTemplate: "http://127.0.0.1:9/{z}/{x}/{y}.png"; tileBuffer: 0 }
    MapPolygon {
        path: [[-10, -10], [-10, 10], [10, 10], [10, -10]]
        holes: [[[-3, -3], [-3, 3], [3, 3], [3, -3]]]
        color: "blue"
    }
}
)"));
    ASSERT_NE(root, nullptr);
    auto *layer = root->findChild<MapTileLayer *>("tiles");
    QImage red(256, 256, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    for (const TileId &t : visibleTiles(root->mapCamera()->projection(), 4))
        layer->store()->insert(t.wrapped(), red);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
    const QImage shot = view.grabWindow();
    ASSERT_FALSE(shot.isNull());
    // The hole shows the tile, the ring the shape, the far corner the tile again.
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(Qt::red));
    const QPointF inRing = root->toScreen(6, 0);
    EXPECT_EQ(shot.pixelColor(inRing.toPoint()), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(5, 295), QColor(Qt::red));
}

// While a tile loads, the part of its parent that covers it stands in for it.
TEST(MapViewPicture, ParentStandsInForAMissingTile)
{
    test::Sandbox sandbox;
    QQuickView view;
    auto *root = qobject_cast<MapView *>(loadScene(view, kTileScene));
    ASSERT_NE(root, nullptr);
    auto *layer = root->findChild<MapTileLayer *>("tiles");
    // Parents two levels up: left half green, right half blue.
    QImage parent(256, 256, QImage::Format_ARGB32_Premultiplied);
    parent.fill(Qt::green);
    for (int y = 0; y < 256; ++y)
        for (int x = 128; x < 256; ++x)
            parent.setPixelColor(x, y, Qt::blue);
    for (const TileId &t : visibleTiles(root->mapCamera()->projection(), 5))
        layer->store()->insert(t.parent().parent().wrapped(), parent);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
    const QImage shot = view.grabWindow();
    EXPECT_GT(root->drawnTileCount(), 0);
    // Each pixel shows the colour of its place in the parent: left or right half of the z3 tile.
    for (QPoint p : {QPoint(20, 20), QPoint(200, 150), QPoint(380, 280)}) {
        const QPointF world = *root->mapCamera()->projection().screenToWorld(p);
        const double tile3 = mercator::kTileSize * std::exp2(5 - 3);
        const double inTile = world.x() / tile3 - std::floor(world.x() / tile3);
        if (std::abs(inTile - 0.5) < 0.01)
            continue;
        EXPECT_EQ(shot.pixelColor(p), QColor(inTile < 0.5 ? Qt::green : Qt::blue)) << p.x() << "," << p.y();
    }
}

// Zooming out, the tiles of the level below stand in for a tile that loads; where one of them is
// missing too, the parent fills the gap under the others.
TEST(MapViewPicture, ChildrenStandInWhileZoomingOut)
{
    test::Sandbox sandbox;
    QQuickView view;
    auto *root = qobject_cast<MapView *>(loadScene(view, kTileScene));
    ASSERT_NE(root, nullptr);
    auto *layer = root->findChild<MapTileLayer *>("tiles");
    const auto filled = [](QColor c) {
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(c);
        return image;
    };
    // Children of level 6 in green, except the top-left child of every tile, which is missing; the
    // parents of level 4 in blue.
    for (const TileId &t : visibleTiles(root->mapCamera()->projection(), 5)) {
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                if (i + j > 0)
                    layer->store()->insert(TileId{6, t.x * 2 + i, t.y * 2 + j}.wrapped(), filled(Qt::green));
        layer->store()->insert(t.parent().wrapped(), filled(Qt::blue));
    }
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
    const QImage shot = view.grabWindow();
    int green = 0, blue = 0;
    for (int y = 5; y < 300; y += 10) {
        for (int x = 5; x < 400; x += 10) {
            const QPointF world = *root->mapCamera()->projection().screenToWorld(QPointF(x, y));
            const double cell = mercator::kTileSize / 2; // a level-6 tile at zoom 5
            const double fx = world.x() / cell - std::floor(world.x() / cell);
            const double fy = world.y() / cell - std::floor(world.y() / cell);
            if (std::min({fx, fy, 1 - fx, 1 - fy}) < 0.02)
                continue; // on a tile edge
            const bool topLeft = int(std::floor(world.x() / cell)) % 2 == 0 && int(std::floor(world.y() / cell)) % 2 == 0;
            const QColor expected = topLeft ? QColor(Qt::blue) : QColor(Qt::green);
            EXPECT_EQ(shot.pixelColor(x, y), expected) << x << "," << y;
            ++(topLeft ? blue : green);
        }
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(green, 0);
}

namespace {

// Every tile: land over the whole tile, and over it the one more layer `more` makes.
class LandTiles : public VectorTileProvider {
public:
    explicit LandTiles(std::function<TileLayer()> more) : m_more(std::move(more)) {}
    QCoro::Task<QByteArray> provide(int, int, int) override
    {
        ++requests;
        TileLayerBuilder earth("earth");
        earth.add(GeometryType::Polygon, {{{-64, -64}, {4160, -64}, {4160, 4160}, {-64, 4160}}}, {});
        VectorTile tile;
        tile.layers = {earth.take(), m_more()};
        const std::string bytes = encodeVectorTile(tile);
        co_return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    int requests = 0;

private:
    std::function<TileLayer()> m_more;
};

// Every tile: land with a square lake in its middle.
struct LakeTiles : LandTiles {
    LakeTiles()
        : LandTiles([] {
            TileLayerBuilder water("water");
            water.add(GeometryType::Polygon, {{{1024, 1024}, {3072, 1024}, {3072, 3072}, {1024, 3072}}}, {});
            return water.take();
        })
    {
    }
};

// Shows `view` with `layer` drawing `tiles` in `theme`, and waits until every tile it wants is built.
bool showTiles(QQuickView &view, MapVectorLayer *layer, LandTiles &tiles, std::shared_ptr<const Theme> theme)
{
    layer->setDiskCache(nullptr);
    layer->setTheme(std::move(theme));
    layer->setProvider(QStringLiteral("protomaps"), &tiles);
    view.show();
    return QTest::qWaitForWindowExposed(&view, 60000) && QTest::qWaitFor([&] {
        view.update();
        return tiles.requests > 0 && layer->store()->loading() == 0 && layer->store()->building() == 0;
    }, 60000);
}

std::shared_ptr<const Theme> lakeTheme(const char *land, const char *water)
{
    nlohmann::ordered_json style = {
        {"version", 8},
        {"layers",
         {{{"id", "background"}, {"type", "background"}, {"paint", {{"background-color", "#000000"}}}},
          {{"id", "earth"}, {"type", "fill"}, {"source-layer", "earth"}, {"paint", {{"fill-color", land}}}},
          {{"id", "water"}, {"type", "fill"}, {"source-layer", "water"}, {"paint", {{"fill-color", water}}}}}}};
    return std::make_shared<const Theme>(readStyle(style));
}

} // namespace

TEST(MapViewPicture, VectorTilesInTheThemeAndItsNewColours)
{
    test::Sandbox sandbox;
    QQuickView view;
    auto *root = qobject_cast<MapView *>(loadScene(view, R"(
import QtQuick
import Corvane.Map
MapView {
    width: 256; height: 256
    latitude: 0; longitude: 0; zoom: 3.5
    MapVectorLayer { objectName: "vector" }
}
)"));
    ASSERT_NE(root, nullptr);
    auto *layer = root->findChild<MapVectorLayer *>("vector");
    LakeTiles tiles;
    ASSERT_TRUE(showTiles(view, layer, tiles, lakeTheme("#00FF00", "#0000FF")));
    // The view's centre is the corner of four tiles: land there; the middle of the tile south-east
    // of it is lake.
    const QPointF lake = root->toScreen(-11, 11);
    QImage shot = view.grabWindow();
    EXPECT_EQ(shot.pixelColor(128, 128), QColor("#00FF00"));
    EXPECT_EQ(shot.pixelColor(lake.toPoint()), QColor("#0000FF"));

    // Night colours: drawn anew from the same tiles, nothing asked or built again.
    const int asked = tiles.requests;
    layer->setTheme(lakeTheme("#FF0000", "#FFFF00"));
    EXPECT_EQ(layer->store()->building(), 0);
    shot = view.grabWindow();
    EXPECT_EQ(shot.pixelColor(128, 128), QColor("#FF0000"));
    EXPECT_EQ(shot.pixelColor(lake.toPoint()), QColor("#FFFF00"));
    EXPECT_EQ(tiles.requests, asked);
}

namespace {

// A map view that notes the colours it drew shapes in, in its last frame.
class ColoursProbe : public MapView {
public:
    std::set<QRgb> colours;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override
    {
        QSGNode *root = MapView::updatePaintNode(old, data);
        colours.clear();
        // The software renderer's nodes are geometry nodes of their own kind: only ours are read there.
        const bool software = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        std::function<void(QSGNode *)> walk = [&](QSGNode *n) {
            if (auto *painted = dynamic_cast<PaintedShapesNode *>(n)) {
                for (const PaintedShapesNode::Item &item : painted->items())
                    colours.insert(item.pen.style() != Qt::NoPen ? item.pen.color().rgba() : item.brush.color().rgba());
            } else if (!software && n->type() == QSGNode::GeometryNodeType) {
                if (auto *m = dynamic_cast<QSGFlatColorMaterial *>(static_cast<QSGGeometryNode *>(n)->material()))
                    colours.insert(m->color().rgba());
            }
            for (QSGNode *c = n->firstChild(); c; c = c->nextSibling())
                walk(c);
        };
        walk(root);
        return root;
    }
};

} // namespace

// Land covers every tile whole: what lies under it, down to the tiles' background, is not drawn
// while the land is opaque, and is drawn, showing through, once it is not.
TEST(MapViewPicture, LayersUnderAnOpaqueFillOverTheWholeTileAreLeftOut)
{
    test::Sandbox sandbox;
    QQuickView view;
    QQuickItem *root = loadScene(view, "import QtQuick\nItem { width: 256; height: 256 }");
    ASSERT_NE(root, nullptr);
    auto *map = new ColoursProbe;
    map->setParent(root);
    map->setParentItem(root);
    map->setSize(QSizeF(256, 256));
    map->setZoom(3.5);
    auto *layer = new MapVectorLayer;
    layer->setParent(map);
    layer->setParentItem(map);
    // Over another layer the tiles draw their background themselves.
    auto *below = new MapVectorLayer;
    below->setParent(map);
    below->setParentItem(map);
    below->stackBefore(layer);
    const auto themeWith = [](const char *land) {
        nlohmann::ordered_json style = {
            {"version", 8},
            {"layers",
             {{{"id", "background"}, {"type", "background"}, {"paint", {{"background-color", "#0000FF"}}}},
              {{"id", "under"}, {"type", "fill"}, {"source-layer", "earth"}, {"paint", {{"fill-color", "#FF00FF"}}}},
              {{"id", "earth"}, {"type", "fill"}, {"source-layer", "earth"}, {"paint", {{"fill-color", land}}}},
              {{"id", "water"}, {"type", "fill"}, {"source-layer", "water"}, {"paint", {{"fill-color", "#FFFF00"}}}}}}};
        return std::make_shared<const Theme>(readStyle(style));
    };
    LakeTiles tiles;
    ASSERT_TRUE(showTiles(view, layer, tiles, themeWith("#00FF00")));
    const QPointF lake = map->toScreen(-11, 11);
    QImage shot = view.grabWindow();
    EXPECT_EQ(shot.pixelColor(128, 128), QColor("#00FF00"));
    EXPECT_EQ(shot.pixelColor(lake.toPoint()), QColor("#FFFF00"));
    EXPECT_TRUE(map->colours.count(QColor("#00FF00").rgba()));
    EXPECT_FALSE(map->colours.count(QColor("#FF00FF").rgba())) << "the layer under the land is drawn";
    EXPECT_FALSE(map->colours.count(QColor("#0000FF").rgba())) << "the tiles' background is drawn";

    // Half see-through land: the layer under it shows through, the background under that not.
    // (Away from the tiles' edges, where the land of two tiles overlaps.)
    layer->setTheme(themeWith("#8000FF00"));
    shot = view.grabWindow();
    const QPoint inTile = map->toScreen(-3, 3).toPoint();
    EXPECT_TRUE(map->colours.count(QColor("#FF00FF").rgba()));
    EXPECT_FALSE(map->colours.count(QColor("#0000FF").rgba()));
    const QColor through = shot.pixelColor(inTile);
    EXPECT_NEAR(through.red(), 127, 2);
    EXPECT_NEAR(through.green(), 128, 2);
    EXPECT_NEAR(through.blue(), 127, 2);
    EXPECT_EQ(shot.pixelColor(lake.toPoint()), QColor("#FFFF00"));
}

namespace {

// Every tile: land with a 4 × 4 grid of named places.
struct PlaceTiles : LandTiles {
    PlaceTiles()
        : LandTiles([] {
            TileLayerBuilder places("places");
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    places.add(GeometryType::Point, {{{512.0 + i * 1024, 512.0 + j * 1024}}},
                               {{"name", std::string{char('A' + i), char('1' + j)}}});
            return places.take();
        })
    {
    }
};

std::shared_ptr<const Theme> placesTheme()
{
    nlohmann::ordered_json style = {
        {"version", 8},
        {"layers",
         {{{"id", "background"}, {"type", "background"}, {"paint", {{"background-color", "#FFFFFF"}}}},
          {{"id", "earth"}, {"type", "fill"}, {"source-layer", "earth"}, {"paint", {{"fill-color", "#EEEEEE"}}}},
          {{"id", "names"},
           {"type", "symbol"},
           {"source-layer", "places"},
           {"layout", {{"text-field", {"get", "name"}}, {"text-size", 14}}},
           {"paint", {{"text-color", "#000000"}}}}}}};
    return std::make_shared<const Theme>(readStyle(style));
}

// The labels a 400 × 400 map of places shows when the items around it transform it by `matrix`.
int labelsSeenThrough(const QMatrix4x4 &matrix)
{
    QQuickView view;
    view.rootContext()->setContextProperty(QStringLiteral("viewMatrix"), matrix);
    auto *root = loadScene(view, R"(
import QtQuick
import Corvane.Map
Item {
    width: 400; height: 400
    MapView {
        objectName: "map"
        width: 400; height: 400
        latitude: 0; longitude: 0; zoom: 3
        transform: Matrix4x4 { matrix: viewMatrix }
        MapVectorLayer { objectName: "vector" }
    }
}
)");
    if (!root)
        return -1;
    auto *map = root->findChild<MapView *>("map");
    auto *layer = root->findChild<MapVectorLayer *>("vector");
    PlaceTiles tiles;
    if (!showTiles(view, layer, tiles, placesTheme()))
        return -1;
    view.grabWindow();
    return map->drawnLabelCount();
}

// The map leaned back about its bottom edge through a perspective, as the navigation screen
// shows it (over an area of 150 pixels' height): its far rows drawn at a fraction of their size.
QMatrix4x4 leanedBack(double tilt)
{
    const double c = std::cos(tilt), p = 0.55 * std::sin(tilt) / 150;
    const QMatrix4x4 lean(1, 0, 0, 0, //
                          0, float(c), 0, 0, //
                          0, 0, 0, 0, //
                          0, float(-p), 0, 1);
    QMatrix4x4 out;
    out.translate(200, 400);
    out *= lean;
    out.translate(-200, -400);
    return out;
}

} // namespace

// Labels that a perspective around the view shrinks below half their size are left out; a view
// only scaled down keeps them all.
TEST(MapViewPicture, LabelsShrunkByALeanAreLeftOut)
{
    test::Sandbox sandbox;
    const int flat = labelsSeenThrough(QMatrix4x4());
    ASSERT_GT(flat, 8);
    QMatrix4x4 small;
    small.scale(0.4f, 0.4f);
    EXPECT_EQ(labelsSeenThrough(small), flat);
    const int leaned = labelsSeenThrough(leanedBack(0.8));
    EXPECT_GT(leaned, 0);
    EXPECT_LT(leaned, flat);
    EXPECT_LE(labelsSeenThrough(leanedBack(1.2)), leaned);
}

// An opaque vector map at the bottom lends the view its ground: where no tile is drawn yet the
// theme's background shows, not the view's own colour. See-through, it leaves the view's colour.
TEST(MapViewPicture, OpaqueVectorMapIsTheGroundEvenBeforeItsTiles)
{
    test::Sandbox sandbox;
    QQuickView view;
    auto *root = qobject_cast<MapView *>(loadScene(view, R"(
import QtQuick
import Corvane.Map
MapView {
    width: 256; height: 256
    backgroundColor: "#FF00FF"
    latitude: 0; longitude: 0; zoom: 3.5
    MapVectorLayer { objectName: "vector" }
}
)"));
    ASSERT_NE(root, nullptr);
    auto *layer = root->findChild<MapVectorLayer *>("vector");
    layer->setDiskCache(nullptr);
    layer->setTheme(lakeTheme("#00FF00", "#0000FF")); // on a black ground; no provider: no tiles
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
    EXPECT_EQ(view.grabWindow().pixelColor(128, 128), QColor("#000000"));

    layer->setOpacity(0.5);
    EXPECT_EQ(view.grabWindow().pixelColor(128, 128), QColor("#FF00FF"));
}

// A view larger than the item that clips it, or leaned by the items around it, builds and draws
// only the tiles under the part of it that shows.
TEST(MapViewPicture, OnlyTheTilesOfThePartSeenAreDrawn)
{
    test::Sandbox sandbox;
    // The tiles drawn and the colour at `at`, after `move` has moved the item around the view.
    const auto tilesDrawn = [](const char *around, QPoint at = {5, 5}, const char *move = nullptr) {
        QQuickView view;
        auto *root = loadScene(view, QString(R"(
import QtQuick
import Corvane.Map
Item {
    width: 512; height: 512
    Item {
        objectName: "around"
        %1
        MapView {
            objectName: "map"
            width: 512; height: 512
            latitude: 0; longitude: 0; zoom: 2
            MapVectorLayer { objectName: "vector" }
        }
    }
}
)").arg(QLatin1String(around)).toUtf8().constData());
        if (!root)
            return std::pair(-1, QColor());
        auto *map = root->findChild<MapView *>("map");
        auto *vector = root->findChild<MapVectorLayer *>("vector");
        LakeTiles tiles;
        if (!showTiles(view, vector, tiles, lakeTheme("#00FF00", "#0000FF")))
            return std::pair(-1, QColor());
        view.grabWindow();
        if (move) {
            root->findChild<QQuickItem *>("around")->setProperty(move, 0);
            // A frame to see the move, one to plan anew, and the tiles it asks for built.
            view.grabWindow();
            view.grabWindow();
            if (!QTest::qWaitFor([&] {
                    view.update();
                    return vector->store()->loading() == 0 && vector->store()->building() == 0;
                }, 60000))
                return std::pair(-1, QColor());
        }
        const QColor seen = view.grabWindow().pixelColor(at);
        return std::pair(map->drawnTileCount(), seen);
    };
    const QColor land("#00FF00");
    // The view's centre is the corner of four tiles of 256 pixels.
    EXPECT_EQ(tilesDrawn("width: 512; height: 512"), std::pair(4, land));
    EXPECT_EQ(tilesDrawn("width: 256; height: 256; clip: true"), std::pair(1, land));
    EXPECT_EQ(tilesDrawn("width: 300; height: 200; clip: true"), std::pair(2, land));
    // Half out of the window to the left.
    EXPECT_EQ(tilesDrawn("x: -300; width: 512; height: 512"), std::pair(2, land));
    // Moved into the window whole, or unclipped, by the item around it: the rest is drawn too.
    EXPECT_EQ(tilesDrawn("x: -300; width: 512; height: 512", {400, 5}, "x"), std::pair(4, land));
    EXPECT_EQ(tilesDrawn("width: 256; height: 256; clip: true", {400, 5}, "clip"), std::pair(4, land));
}

// Layers inside items that group them draw in the view's order of children, at any depth; a
// hidden group hides its layers, and a layer added to a group later is drawn too.
TEST(MapViewPicture, LayersOfNestedGroupsDrawInOrder)
{
    test::Sandbox sandbox;
    QQuickView view;
    auto *root = qobject_cast<MapView *>(loadScene(view, R"(
import QtQuick
import Corvane.Map
MapView {
    width: 400; height: 300
    latitude: 10; longitude: 10; zoom: 5
    backgroundColor: "black"
    MapTileLayer { objectName: "red"; urlTemplate: "http://127.0.0.1:9/r/{z}/{x}/{y}.png"; tileBuffer: 0 }
    Item {
        objectName: "outer"
        Item {
            objectName: "inner"
            MapTileLayer { objectName: "blue"; urlTemplate: "http://127.0.0.1:9/b/{z}/{x}/{y}.png"; tileBuffer: 0 }
        }
    }
}
)"));
    ASSERT_NE(root, nullptr);
    const auto fill = [&](MapTileLayer *layer, QColor colour) {
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        for (const TileId &t : visibleTiles(root->mapCamera()->projection(), 5))
            layer->store()->insert(t.wrapped(), image);
    };
    fill(root->findChild<MapTileLayer *>("red"), Qt::red);
    fill(root->findChild<MapTileLayer *>("blue"), Qt::blue);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
    EXPECT_EQ(view.grabWindow().pixelColor(200, 150), QColor(Qt::blue));

    auto *inner = root->findChild<QQuickItem *>("inner");
    inner->setVisible(false);
    EXPECT_EQ(view.grabWindow().pixelColor(200, 150), QColor(Qt::red));
    inner->setVisible(true);
    inner->setOpacity(0.5);
    const QColor mixed = view.grabWindow().pixelColor(200, 150);
    EXPECT_NEAR(mixed.red(), 128, 2);
    EXPECT_NEAR(mixed.blue(), 128, 2);
    inner->setOpacity(1);

    // A layer made later inside the outer group, after the inner one: on top.
    auto *green = new MapTileLayer(root->findChild<QQuickItem *>("outer"));
    green->setUrlTemplate(QStringLiteral("http://127.0.0.1:9/g/{z}/{x}/{y}.png"));
    green->setProperty("tileBuffer", 0);
    fill(green, Qt::green);
    EXPECT_EQ(view.grabWindow().pixelColor(200, 150), QColor(Qt::green));
    delete green;
    EXPECT_EQ(view.grabWindow().pixelColor(200, 150), QColor(Qt::blue));
}

// A line of many points is drawn only near the view, and drawn again where the view goes.
TEST(MapViewPicture, LongLineFollowsTheView)
{
    test::Sandbox sandbox;
    QQuickView view;
    auto *root = qobject_cast<MapView *>(loadScene(view, R"(
import QtQuick
import Corvane.Map
MapView {
    width: 400; height: 300
    latitude: 0; longitude: 0; zoom: 14
    backgroundColor: "black"
    MapPolyline { objectName: "line"; lineWidth: 10; color: "red" }
}
)"));
    ASSERT_NE(root, nullptr);
    Path equator;
    for (int i = 0; i <= 4000; ++i)
        equator.push_back({0, -2 + i * 0.001});
    root->findChild<MapPolyline *>("line")->setPath(equator);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
    EXPECT_EQ(view.grabWindow().pixelColor(200, 150), QColor(Qt::red));
    EXPECT_EQ(view.grabWindow().pixelColor(200, 100), QColor(Qt::black));
    // Far along the line, and a step back beside it: the line is there each time.
    for (const double lng : {1.5, 1.47, -1.9}) {
        Camera c = root->mapCamera()->camera();
        c.center = {0, lng};
        root->mapCamera()->move(c);
        EXPECT_EQ(view.grabWindow().pixelColor(200, 150), QColor(Qt::red)) << lng;
    }
}

// A route along the equator through the view, more points than a line drawn whole.
Path equatorRoute(double fromLng)
{
    Path route;
    for (double lng = fromLng; lng <= 2; lng += 0.001)
        route.push_back({0.0003 * std::sin(lng * 300), lng});
    return route;
}

const char *kRouteScene = R"(
import QtQuick
import Corvane.Map
MapView {
    width: 400; height: 300
    latitude: 0; longitude: 0; zoom: 14; bearing: 30; tilt: 40
    backgroundColor: "black"
    MapPolyline { objectName: "line"; lineWidth: 10; color: "red"; borderWidth: 2; borderColor: "white" }
}
)";

// Shows the route scene with the route given; null when it did not load or show.
MapView *showRoute(QQuickView &view, const Path &route)
{
    auto *root = qobject_cast<MapView *>(loadScene(view, kRouteScene));
    if (!root)
        return nullptr;
    root->findChild<MapPolyline *>("line")->setPath(route);
    view.show();
    return QTest::qWaitForWindowExposed(&view, 60000) ? root : nullptr;
}

// A route that moves on (its start passes the view) is drawn as the same route drawn fresh: the
// part behind is gone and the rest is where it was.
TEST(MapViewPicture, LongLineMovedOnLooksDrawnFresh)
{
    test::Sandbox sandbox;
    QQuickView moved, fresh;
    MapView *root = showRoute(moved, equatorRoute(-2));
    ASSERT_NE(root, nullptr);
    const QPoint behind = root->toScreen(0, -0.004).toPoint();
    EXPECT_EQ(moved.grabWindow().pixelColor(behind), QColor(Qt::red));
    root->findChild<MapPolyline *>("line")->setPath(equatorRoute(-0.001));
    const QImage shot = moved.grabWindow();
    EXPECT_EQ(shot.pixelColor(behind), QColor(Qt::black));

    ASSERT_NE(showRoute(fresh, equatorRoute(-0.001)), nullptr);
    const QImage expected = fresh.grabWindow();
    ASSERT_EQ(shot.size(), expected.size());
    EXPECT_EQ(shot.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

// A map view that notes the nodes drawing its line in each frame, and on demand hangs a node
// below the first of them that tells when it is deleted.
class LineNodesProbe : public MapView {
public:
    struct Watch : QSGNode {
        explicit Watch(bool *gone) : gone(gone) {}
        ~Watch() override { *gone = true; }
        bool *gone;
    };

    MapPolyline *line = nullptr;
    std::vector<QSGNode *> nodes;
    bool *watchGone = nullptr; // set to hang a watch in the next frame

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override
    {
        auto *root = static_cast<MapRootNode *>(MapView::updatePaintNode(old, data));
        nodes.clear();
        if (const auto it = root->layers.find(line->uid()); it != root->layers.end())
            for (QSGNode *n = it->second.node->firstChild(); n; n = n->nextSibling())
                nodes.push_back(n);
        if (watchGone && !nodes.empty()) {
            nodes.front()->appendChildNode(new Watch(watchGone));
            watchGone = nullptr;
        }
        return root;
    }
};

// A 400 × 300 probe at zoom 14 over the equator, tilted by `tilt`, with a red line of `path`
// bordered white; null when it did not show.
LineNodesProbe *showLineProbe(QQuickView &view, double tilt, const Path &path)
{
    QQuickItem *root = loadScene(view, "import QtQuick\nItem { width: 400; height: 300 }");
    if (!root)
        return nullptr;
    auto *map = new LineNodesProbe;
    map->setParent(root);
    map->setParentItem(root);
    map->setSize(QSizeF(400, 300));
    map->setZoom(14);
    map->setTilt(tilt);
    map->setBackgroundColor(Qt::black);
    // Given its parent once made: the view hears only of children that are layers already.
    map->line = new MapPolyline;
    map->line->setParent(map);
    map->line->setParentItem(map);
    map->line->setStyle(10, Qt::red, 2, Qt::white);
    map->line->setPath(path);
    view.show();
    return QTest::qWaitForWindowExposed(&view, 60000) ? map : nullptr;
}

// A route that moves on is drawn again into the nodes that drew it: nodes taken out and new ones
// put in make the renderer build every batch of the map anew and upload all its vertices again.
TEST(MapViewPicture, LongLineMovedOnKeepsItsNodes)
{
    test::Sandbox sandbox;
    QQuickView view;
    LineNodesProbe *map = showLineProbe(view, 40, equatorRoute(-2));
    ASSERT_NE(map, nullptr);
    bool watchGone = false;
    map->watchGone = &watchGone;
    map->update();
    EXPECT_EQ(view.grabWindow().pixelColor(map->toScreen(0, -0.004).toPoint()), QColor(Qt::red));
    ASSERT_FALSE(map->nodes.empty());
    ASSERT_EQ(map->watchGone, nullptr);
    const std::vector<QSGNode *> before = map->nodes;

    map->line->setPath(equatorRoute(-0.001));
    const QImage shot = view.grabWindow();
    EXPECT_EQ(shot.pixelColor(map->toScreen(0, -0.004).toPoint()), QColor(Qt::black));
    // The same nodes, not new ones that happen to have the addresses of the old.
    EXPECT_EQ(map->nodes, before);
    EXPECT_FALSE(watchGone);
}

// The points a line's nodes draw: its painted outline's under the software renderer, its mesh's
// corners otherwise.
int drawnPoints(const std::vector<QSGNode *> &nodes)
{
    int n = 0;
    for (QSGNode *node : nodes) {
        if (auto *painted = dynamic_cast<PaintedShapesNode *>(node))
            for (const PaintedShapesNode::Item &item : painted->items())
                n += item.path.elementCount();
        else if (node->type() == QSGNode::GeometryNodeType)
            n += static_cast<QSGGeometryNode *>(node)->geometry()->vertexCount();
    }
    return n;
}

// A line of a few hundred points whose turns are too small to see is drawn with as few points as
// the straight line between its ends, whether it is long enough to be drawn near the view only or not.
TEST(MapViewPicture, PointsThatDoNotChangeALinesShapeAreNotDrawn)
{
    test::Sandbox sandbox;
    QQuickView view;
    LineNodesProbe *map = showLineProbe(view, 0, {});
    ASSERT_NE(map, nullptr);
    // Across the view along the equator, a pixel being about 0.0000537° at zoom 14.
    const auto drawn = [&](const Path &path) {
        map->line->setPath(path);
        view.grabWindow();
        return drawnPoints(map->nodes);
    };
    for (const int points : {300, 3000}) {
        Path wiggly;
        for (int i = 0; i < points; ++i)
            wiggly.push_back({(i % 2 ? 1 : -1) * 0.000001, -0.008 + 0.016 * i / (points - 1)});
        const int straight = drawn({wiggly.front(), wiggly.back()});
        ASSERT_GT(straight, 0);
        EXPECT_EQ(drawn(wiggly), straight) << points;
    }
}

// Country outlines in one layer: a restyle recolours what is drawn without tessellating again, and
// a polygon's hole shows what lies below while another polygon of the same shape fills it.
TEST(MapViewPicture, ShapesLayerRecoloursWithoutTessellatingAgain)
{
    test::Sandbox sandbox;
    QQuickView view;
    auto *root = qobject_cast<MapView *>(loadScene(view, R"(
import QtQuick
import Corvane.Map
MapView {
    width: 400; height: 300
    latitude: 0; longitude: 0; zoom: 3
    backgroundColor: "black"
    MapShapes { objectName: "shapes" }
}
)"));
    ASSERT_NE(root, nullptr);
    auto *shapes = root->findChild<MapShapes *>("shapes");
    ASSERT_NE(shapes, nullptr);
    const Path west{{-10, -20}, {10, -20}, {10, -2}, {-10, -2}};
    const Path hole{{-5, -15}, {5, -15}, {5, -7}, {-5, -7}};
    const Path island{{-2, -12}, {2, -12}, {2, -10}, {-2, -10}};
    const Path east{{-10, 2}, {10, 2}, {10, 20}, {-10, 20}};
    shapes->setShapes({{{west, hole}, {island}}, {{east}}});
    shapes->setStyles({{Qt::blue, 0, {}}, {Qt::green, 3, Qt::white}});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
    QImage shot = view.grabWindow();
    const auto at = [&](double lat, double lng) { return shot.pixelColor(root->toScreen(lat, lng).toPoint()); };
    EXPECT_EQ(at(8, -18), QColor(Qt::blue));
    EXPECT_EQ(at(-6, -6), QColor(Qt::blue));
    EXPECT_EQ(at(3, -13), QColor(Qt::black)); // in the hole
    EXPECT_EQ(at(0, -11), QColor(Qt::blue));  // on the island inside the hole
    EXPECT_EQ(at(0, 11), QColor(Qt::green));
    EXPECT_EQ(at(0, 0), QColor(Qt::black));
    const int made = shapes->tessellations();

    shapes->setStyles({{Qt::red, 0, {}}, {Qt::yellow, 3, Qt::white}});
    shot = view.grabWindow();
    EXPECT_EQ(at(8, -18), QColor(Qt::red));
    EXPECT_EQ(at(0, 11), QColor(Qt::yellow));
    EXPECT_EQ(shapes->tessellations(), made);
}

// A view below a header, as on a page: every layer the renderer paints itself (a shapes layer, a
// polygon, a line, dots) lands where the view's projection puts it in the window, not a header
// higher. The view is grabbed twice: once freshly shown and once after a pan.
TEST(MapViewPicture, PaintedLayersStayInPlaceBelowAHeader)
{
    test::Sandbox sandbox;
    QQuickView view;
    QQuickItem *root = loadScene(view, R"(
import QtQuick
import Corvane.Map
Item {
    width: 400; height: 348
    Rectangle { width: 400; height: 48; color: "gray" }
    MapView {
        objectName: "map"
        y: 48; width: 400; height: 300
        clip: true
        latitude: 0; longitude: 0; zoom: 4
        backgroundColor: "black"
        MapShapes { objectName: "shapes" }
        MapPolygon { path: [[-1, 14], [1, 14], [1, 18], [-1, 18]]; color: "yellow" }
        MapPolyline { path: [[0, -20], [0, -12]]; lineWidth: 6; color: "cyan" }
        MapDots { objectName: "dots" }
    }
}
)");
    ASSERT_NE(root, nullptr);
    auto *map = root->findChild<MapView *>("map");
    auto *shapes = root->findChild<MapShapes *>("shapes");
    auto *dots = root->findChild<MapDots *>("dots");
    ASSERT_TRUE(map && shapes && dots);
    shapes->setShapes({{{{{-1, -6}, {1, -6}, {1, 6}, {-1, 6}}}}});
    shapes->setStyles({{Qt::blue, 0, {}}});
    dots->setDots({{{6, 6}, 12, Qt::red, 0, {}}});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const QImage shot = view.grabWindow();
        const auto at = [&](double lat, double lng, QPointF offset = {}) {
            return shot.pixelColor((map->mapToScene(map->toScreen(lat, lng)) + offset).toPoint());
        };
        // Each layer's colour at its place, and nothing of it a header (48 px) above, where the
        // background lies.
        EXPECT_EQ(at(0, 0), QColor(Qt::blue));
        EXPECT_EQ(at(0, 0, {0, -48}), QColor(Qt::black));
        EXPECT_EQ(at(0, 16), QColor(Qt::yellow));
        EXPECT_EQ(at(0, 16, {0, -48}), QColor(Qt::black));
        EXPECT_EQ(at(0, -16), QColor(Qt::cyan));
        EXPECT_EQ(at(0, -16, {0, -48}), QColor(Qt::black));
        EXPECT_EQ(at(6, 6), QColor(Qt::red));
        EXPECT_EQ(at(6, 6, {0, -48}), QColor(Qt::black));
        map->moveTo(1, 1);
    }
}

// A shapes layer's fills cover exactly what the even-odd rule fills, in few triangles where the
// outline is simple, and whole where it is not (crossing itself, a hole outside its outline).
TEST(MapShapesFill, CoversTheEvenOddAreaInFewTriangles)
{
    const auto triangleArea = [](const std::vector<QPointF> &t) {
        double sum = 0;
        for (size_t i = 0; i + 2 < t.size(); i += 3)
            sum += std::abs((t[i + 1].x() - t[i].x()) * (t[i + 2].y() - t[i].y())
                            - (t[i + 2].x() - t[i].x()) * (t[i + 1].y() - t[i].y())) / 2;
        return sum;
    };
    struct Case {
        const char *name;
        std::vector<Path> rings;
        bool simple;
    };
    const std::vector<Case> cases = {
        {"square with a hole", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{3, 3}, {3, 6}, {6, 6}, {6, 3}}}, true},
        {"jagged outline", {{{0, 0}, {2, 5}, {0, 10}, {5, 8}, {10, 10}, {8, 5}, {10, 0}, {5, 2}}}, true},
        {"bow tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, false},
        {"hole outside its outline", {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {{6, 6}, {6, 8}, {8, 8}, {8, 6}}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MapShapes shapes;
        shapes.setShapes({{c.rings}});
        std::vector<QPointF> reference;
        fillRings(shapes.unitRings(0), reference);
        const auto &triangles = shapes.unitTriangles(0);
        EXPECT_NEAR(triangleArea(triangles), triangleArea(reference), triangleArea(reference) * 1e-9);
        size_t corners = 0;
        for (const Path &ring : c.rings)
            corners += ring.size();
        if (c.simple) {
            EXPECT_LE(triangles.size() / 3, corners + 2 * (c.rings.size() - 1));
        }
    }
}

namespace {

// A line bordered in `lineBorder` across a field of small shapes bordered white, the line declared
// first or last. The shapes are many, as a map's pieces are, so that the renderer makes the map's
// transform a root of its own batches once the map moves and then gathers nodes of one colour
// into shared batches.
QString borderedLineAmongShapes(const char *lineBorder, bool lineFirst, int tilt)
{
    const QString line = QStringLiteral(
        "MapPolyline { path: [[0.004, -0.012], [0.0005, -0.004], [-0.0005, 0.002], [-0.004, 0.012]];"
        " lineWidth: 10; color: \"#1E88E5\"; borderWidth: 3; borderColor: \"%1\" }\n").arg(QLatin1String(lineBorder));
    QString shapes;
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 8; ++col) {
            const double lat = (row < 3 ? 0.0015 : -0.0035) + (row % 3) * 0.001, lng = -0.007 + col * 0.0018;
            shapes += QStringLiteral("MapPolygon { path: [[%1, %2], [%1, %4], [%3, %4], [%3, %2]]; color: \"#43A047\";"
                                     " borderWidth: 2; borderColor: \"white\" }\n")
                          .arg(lat + 0.0006).arg(lng).arg(lat).arg(lng + 0.0008);
        }
    }
    return QStringLiteral("import QtQuick\nimport Corvane.Map\n"
                          "MapView { width: 400; height: 300; latitude: 0; longitude: 0; zoom: 15;"
                          " bearing: 30; tilt: %1; backgroundColor: \"black\"\n%2%3}\n")
        .arg(tilt).arg(lineFirst ? line : shapes, lineFirst ? shapes : line);
}

// Pixels of the picture that are white or one shade off it.
int whitePixels(const QImage &shot)
{
    const QImage img = shot.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            count += qRed(row[x]) >= 254 && qGreen(row[x]) >= 254 && qBlue(row[x]) >= 254;
    }
    return count;
}

} // namespace

// Under OpenGL the renderer gathers nodes of one material and colour into shared batches, in an
// order of its own: a line bordered white among shapes bordered white is drawn as its own corners
// say in every such batch, with as much white as a line bordered one shade off white (which is
// never batched with the shapes). Needs a GL platform (under xvfb-run); elsewhere it is skipped
// unless CORVANE_GL_TESTS asks for GL.
TEST(MapViewGl, WhiteBorderedLineAmongWhiteBorderedShapesKeepsItsShape)
{
    test::Sandbox sandbox;
    for (int run = 0; run < 2; ++run) {
        for (const auto &[tilt, lineFirst] : {std::pair{0, true}, {0, false}, {40, true}, {40, false}}) {
            SCOPED_TRACE(testing::Message() << "run " << run << ", tilt " << tilt << (lineFirst ? ", line first" : ", shapes first"));
            int white[2] = {};
            for (const int offWhite : {0, 1}) {
                QQuickView view;
                const QByteArray qml = borderedLineAmongShapes(offWhite ? "#FEFEFE" : "white", lineFirst, tilt).toUtf8();
                auto *map = qobject_cast<MapView *>(loadScene(view, qml.constData()));
                ASSERT_NE(map, nullptr);
                view.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
                view.grabWindow();
                if (view.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
                    if (qEnvironmentVariableIsSet("CORVANE_GL_TESTS"))
                        FAIL() << "the scene is not drawn with OpenGL";
                    GTEST_SKIP() << "not drawn with OpenGL";
                }
                // A step of the map, as while driving.
                Camera c = map->mapCamera()->camera();
                c.center = {0, 0.0001};
                map->mapCamera()->move(c);
                const QImage shot = view.grabWindow();
                white[offWhite] = whitePixels(shot);
            }
            EXPECT_GT(white[1], 1000);
            EXPECT_EQ(white[0], white[1]);
        }
    }
}
