#pragma once

#include "core/clock.h"
#include "fake_geo_source.h"
#include "fake_router.h"
#include "platform/tts.h"

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <vector>

namespace corvane {
class PositionService;
class Session;
} // namespace corvane

namespace corvane::demo {

// The demo's speech: every guidance phrase is written to the console ("say: ...").
class ConsoleTts final : public Tts {
public:
    using Tts::Tts;
    QCoro::Task<void> speak(QString text) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<std::optional<TtsReadiness>> prepare() override;
    QCoro::Task<QList<TtsVoice>> voices(QString language) override;
};

// The demo's drive: a fix every second from Ayton along the demo motorway, a wrong turn onto the
// road leading away at 12 km and back, on to Beeford, handed to the app as its geolocation. Once
// the session is ready it opens the navigation page to Beeford; its speech goes to the console.
class DemoDrive : public QObject {
    Q_OBJECT
public:
    explicit DemoDrive(Clock &clock, QObject *parent = nullptr);

    GeoSource &geo() { return m_geo; }
    Tts &tts() { return m_tts; }
    // Starts the fixes and opens the navigation (once).
    void begin(PositionService &position, Session &session);

private:
    void next();

    fakes::FakeGeoSource m_geo;
    ConsoleTts m_tts;
    fakes::FakeRouter m_router;
    std::vector<GeoPosition> m_fixes;
    std::size_t m_next = 0;
    QTimer m_timer;
    bool m_begun = false;
};

} // namespace corvane::demo
