#pragma once

#include "core/clock.h"
#include "fake_ble_central.h"
#include "simulated_tachograph.h"

#include <QObject>
#include <QStringList>

namespace corvane {
class Preferences;
}

namespace corvane::demo {

// A tachograph in range of the demo app: a simulated one behind a fake central, driving along the
// demo route. Every second on the clock its odometer and GNSS record move on.
class DemoTacho : public QObject {
    Q_OBJECT
public:
    static constexpr double kSpeedKmh = 80.0;

    explicit DemoTacho(Clock &clock, QObject *parent = nullptr);

    fakes::FakeBleCentral &central() { return m_central; }
    fakes::SimulatedTachograph &tachograph() { return m_tacho; }

    // The states the demo can show: "driving", "pause", "weekly-rest", "no-card", "two-cards" and
    // "lost" (out of range once its first times were read).
    static QStringList states();
    // Puts the tachograph in `state` and makes it the chosen one in `prefs`, with a tracker of its
    // driver that holds a reduced weekly rest and a ten-hour day. False for an unknown state.
    bool setUp(const QString &state, Preferences &prefs);

private:
    // One second of driving.
    void tick();

    Clock &m_clock;
    fakes::FakeBleCentral m_central;
    fakes::SimulatedTachograph m_tacho;
    double m_along = 0; // km driven from the start of the route
    bool m_loseAfterRead = false;
};

} // namespace corvane::demo
