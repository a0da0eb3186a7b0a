#pragma once

class QQmlEngine;

namespace corvane::ui {

// Keeps `engine` from fetching anything over the network: a QML image, component, script or
// request whose URL is not the app's own (qrc:, file:) fails as refused, with a log line, and no
// connection is made. Image providers (image:) never reach the network and pass; the map's tiles
// and every server call go through the app's own C++ clients, not through the engine.
// Every engine the app, its tools and its tests make gets this before it loads anything.
void keepLocal(QQmlEngine &engine);

} // namespace corvane::ui
