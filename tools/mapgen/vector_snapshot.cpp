// Draws the generated test country with the built-in style and saves the window as a PNG:
//   vector_snapshot out.png lat lng zoom [bearing] [tilt] [night]
// Under a GL platform (xvfb-run) the scene graph draws triangles; with QT_QUICK_BACKEND=software
// the QPainter path is used.
#include "map/map_vector_layer.h"
#include "map/map_view.h"
#include "offline/map_style.h"
#include "test_country.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)

using namespace corvane;

namespace {

const char *kScene = R"(
import QtQuick
import Corvane.Map
MapView {
    width: 1280; height: 720
    MapVectorLayer { objectName: "vector" }
}
)";

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString out = args.value(1, QStringLiteral("vector.png"));
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    component.setData(kScene, QUrl());
    QObject *root = component.create(view.rootContext());
    if (!root) {
        qWarning().noquote() << component.errorString();
        return 3;
    }
    view.setContent(QUrl(), &component, root);
    view.resize(1280, 720);
    auto *mapView = qobject_cast<map::MapView *>(root);
    mapView->setLatitude(args.value(2, QStringLiteral("42.70")).toDouble());
    mapView->setLongitude(args.value(3, QStringLiteral("23.32")).toDouble());
    mapView->setZoom(args.value(4, QStringLiteral("14")).toDouble());
    mapView->setBearing(args.value(5, QStringLiteral("0")).toDouble());
    mapView->setTilt(args.value(6, QStringLiteral("0")).toDouble());
    const bool night = args.value(7) == QStringLiteral("night");
    auto *layer = root->findChild<map::MapVectorLayer *>(QStringLiteral("vector"));
    mapgen::TestCountryProvider provider;
    layer->setTheme(offline::offlineTheme("bg", false, night));
    layer->setProvider(QStringLiteral("protomaps"), &provider);
    mapView->setBackgroundColor(layer->theme()->background);
    view.show();

    // Saved once nothing has been loading or building for a while.
    int quiet = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const auto *store = layer->store();
        quiet = store->loading() == 0 && store->building() == 0 ? quiet + 1 : 0;
        if (quiet < 5)
            return;
        poll.stop();
        const bool ok = view.grabWindow().save(out);
        qInfo() << "tiles drawn" << mapView->drawnTileCount() << "saved" << ok << out;
        app.exit(ok ? 0 : 1);
    });
    poll.start(100);
    QTimer::singleShot(30000, &app, [&] {
        qWarning() << "tiles did not finish";
        app.exit(4);
    });
    return app.exec();
}
