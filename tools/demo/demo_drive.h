#pragma once

#include "core/clock.h"
#include "fake_geo_source.h"
#include "fake_router.h"
#include "platform/qt_tts.h"

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <vector>

namespace corvane {
class PositionService;
class Session;
} // namespace corvane

namespace corvane::demo {

// The demo's drive: a fix every second from Ayton (or `fromM` metres on) along the demo motorway,
// a wrong turn onto the road leading away at 12 km and back, on to Beeford, handed to the app as
// its geolocation. Once
// the session is ready it opens the navigation page to Beeford. Its guidance is spoken by `voice`
// and written to the console as the speech engine is given each phrase.
class DemoDrive : public QObject {
    Q_OBJECT
public:
    // `fromM` lies within lengthM().
    DemoDrive(Clock &clock, QtTts &voice, double fromM = 0, QObject *parent = nullptr);

    // How far the drive goes, from Ayton to Beeford with its wrong turn.
    static double lengthM();

    GeoSource &geo() { return m_geo; }
    Tts &tts() { return m_voice; }
    // Starts the fixes and opens the navigation (once).
    void begin(PositionService &position, Session &session);

private:
    void next();

    fakes::FakeGeoSource m_geo;
    QtTts &m_voice;
    fakes::FakeRouter m_router;
    std::vector<GeoPosition> m_fixes;
    std::size_t m_next = 0;
    QTimer m_timer;
    bool m_begun = false;
};

} // namespace corvane::demo
