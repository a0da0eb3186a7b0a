#pragma once

#include <QQuickWindow>
#include <QString>

// Writes the parking pictures to `dir` from the window of ParkingGallery.qml, then quits the app;
// `ok` turns false when a picture could not be saved.
void runParkingShots(QQuickWindow *window, const QString &dir, bool *ok);
