#pragma once

class QQmlEngine;

namespace corvane::ui {

// Keeps `engine` from fetching anything over the network: a QML image, component, script or
// request whose URL is not the app's own (qrc:, file:) fails as refused, with a log line, and no
// connection is made. Image providers (image:) pass: they reach the network only through the app's
// own C++ clients, as the map's tiles and every server call do. The one that does, "image://tile/",
// shows the map tiles the app itself chose for a page (TilePictures) and is installed here too.
// Every engine the app, its tools and its tests make gets this before it loads anything.
void keepLocal(QQmlEngine &engine);

} // namespace corvane::ui
