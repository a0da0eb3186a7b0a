// Draws a map view over the fake tile server (numbered tiles) with a line, a shape with a hole and
// markers, turned and tilted, and saves the window as a PNG. Run under a GL platform, e.g.
//   xvfb-run -s "-screen 0 1600x900x24" ./build/tests/map/map_snapshot out.png [bearing] [tilt]
#include "fake_tile_server.h"
#include "map/map_layers.h"
#include "map/map_view.h"
#include "platform/app_paths.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// Links the static QML plugin into the program, so that the scene's import of Corvane.Map finds
// its types.
Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)

using namespace corvane;

// Both markers stand on corners of the blue line, the red pin on its third point and the arrow on
// its second, and the label stands at the middle of the hole (42.711, 23.305), so a misplaced
// layer shows at once. The names tileTemplate, snapBearing and snapTilt are context properties
// that main sets.
static const char *kScene = R"(
import QtQuick
import Corvane.Map

MapView {
    id: map
    width: 1280; height: 720
    latitude: 42.70; longitude: 23.32; zoom: 13.4
    bearing: snapBearing; tilt: snapTilt
    backgroundColor: "#E0E0E0"

    MapTileLayer { objectName: "tiles"; urlTemplate: tileTemplate; userAgent: "corvane-snapshot" }
    MapPolygon {
        path: [ {lat: 42.735, lng: 23.27}, {lat: 42.735, lng: 23.35}, {lat: 42.685, lng: 23.35}, {lat: 42.685, lng: 23.27} ]
        holes: [ [ {lat: 42.722, lng: 23.29}, {lat: 42.722, lng: 23.32}, {lat: 42.700, lng: 23.32}, {lat: 42.700, lng: 23.29} ] ]
        color: "#8043A047"; borderWidth: 2.5; borderColor: "white"
    }
    MapPolyline {
        path: [ {lat: 42.66, lng: 23.26}, {lat: 42.69, lng: 23.30}, {lat: 42.70, lng: 23.34}, {lat: 42.73, lng: 23.37}, {lat: 42.75, lng: 23.40} ]
        lineWidth: 10; color: "#1E88E5"; borderWidth: 2.5; borderColor: "white"
    }
    MapPolyline {
        path: [ {lat: 42.67, lng: 23.36}, {lat: 42.72, lng: 23.25} ]
        lineWidth: 6; color: "#FFA000"; dotted: true
    }
    MapMarker {
        latitude: 42.70; longitude: 23.34; width: 44; height: 44; anchorY: 1
        Rectangle { anchors.fill: parent; radius: 22; color: "#D32F2F"; border.color: "white"; border.width: 3
            Text { anchors.centerIn: parent; text: "1"; color: "white"; font.bold: true; font.pixelSize: 20 } }
    }
    MapMarker {
        latitude: 42.69; longitude: 23.30; width: 56; height: 56; rotatesWithMap: true; heading: 45
        Canvas { anchors.fill: parent; onPaint: { var c = getContext("2d"); c.fillStyle = "#1565C0"; c.strokeStyle = "white"; c.lineWidth = 3;
            c.beginPath(); c.moveTo(28, 4); c.lineTo(48, 49); c.lineTo(28, 38); c.lineTo(8, 49); c.closePath(); c.fill(); c.stroke(); } }
    }
    MapLabel { latitude: 42.711; longitude: 23.305; text: "HOLE"; font.pixelSize: 16; font.weight: Font.ExtraBold }
}
)";

// Exits with 0 when the picture is saved, 1 when saving fails, 2 when the tile server does not
// start, 3 when the scene does not load and 4 when the tiles take too long.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("map.png");
    // The default holds only when the argument is left out: text that is no number gives 0.
    const double bearing = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 30;
    const double tilt = argc > 3 ? QString::fromLocal8Bit(argv[3]).toDouble() : 40;

    // Gives the app's paths a temporary root, deleted when main returns. It is set before the
    // scene is made, so that what the scene creates finds it in place.
    QTemporaryDir dir;
    AppPaths::setRootForTests(dir.path());
    test::FakeTileServer server;
    if (!server.start())
        return 2;

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The context properties must be there before the component is created, as the scene's
    // bindings read them then.
    view.rootContext()->setContextProperty(QStringLiteral("tileTemplate"), server.urlTemplate());
    view.rootContext()->setContextProperty(QStringLiteral("snapBearing"), bearing);
    view.rootContext()->setContextProperty(QStringLiteral("snapTilt"), tilt);
    QQmlComponent component(view.engine());
    component.setData(kScene, QUrl());
    QObject *root = component.create(view.rootContext());
    // Creation gives null when the scene has an error; the component holds the messages.
    if (!root) {
        qWarning().noquote() << component.errorString();
        return 3;
    }
    view.setContent(QUrl(), &component, root);
    view.resize(1280, 720);
    view.show();

    auto *map = qobject_cast<map::MapView *>(root);
    // Found by the objectName in the scene text, so the two must change together.
    auto *layer = root->findChild<map::MapTileLayer *>(QStringLiteral("tiles"));
    // Once the tile store has nothing left to load, the window is saved and the program ends. The
    // lambdas hold main's locals by reference, which works because they run inside exec, before
    // main returns.
    QObject::connect(layer->store(), &map::TileStore::idle, &app, [&] {
        // Let the last tiles reach the screen.
        QTimer::singleShot(300, &app, [&] {
            // Grabbing renders the window's current state, so the picture shows just the tiles
            // that have reached the map by then.
            const bool ok = view.grabWindow().save(out);
            qInfo() << "tiles requested" << server.tileRequests() << "drawn" << map->drawnTileCount() << "saved" << ok << out;
            app.exit(ok ? 0 : 1);
        });
    });
    // Ends the run after 20 seconds if the store never becomes idle; otherwise the event loop
    // would go on for ever. A saved picture leaves the loop earlier, and this timer then never
    // fires.
    QTimer::singleShot(20000, &app, [&] {
        qWarning() << "tiles did not finish";
        app.exit(4);
    });
    return app.exec();
}
