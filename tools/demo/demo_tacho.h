#pragma once

#include "core/clock.h"
#include "fake_ble_central.h"
#include "simulated_tachograph.h"

#include <QObject>
#include <QStringList>

namespace corvane {
class Preferences;
}

#include <optional>

namespace corvane {
class Preferences;
}

namespace corvane::demo {

// A tachograph in range of the demo app: a simulated one behind a fake central, driving the demo's
// motorway from Ayton to Beeford and back. Every second on the clock its odometer and GNSS record
// move on while it drives, and every minute its times count by its working state.
class DemoTacho : public QObject {
    Q_OBJECT
public:
    static constexpr double kSpeedKmh = 80.0;

    // chosen: the app already knows this tachograph; choose: nothing chosen yet, and a second
    // truck's tachograph is in range at a weaker signal; btOff: the adapter is off.
    enum class Mode { chosen, choose, btOff };
    // The mode named on the command line: "choose", "bt-off", or chosen for "" and the names of
    // states(); none for an unknown name.
    static std::optional<Mode> modeNamed(const QString &name);

    DemoTacho(Clock &clock, Mode mode, QObject *parent = nullptr);

    // What the app finds at its start: for `chosen` the tachograph set up in `state` (driving when
    // empty), otherwise no tachograph remembered.
    void prepare(Preferences &prefs, const QString &state = {});

    fakes::FakeBleCentral &central() { return m_central; }
    fakes::SimulatedTachograph &tachograph() { return m_tacho; }

    // The states the demo can show: "driving", "pause", "weekly-rest", "no-card", "two-cards" and
    // "lost" (out of range once its first times were read).
    static QStringList states();
    // Puts the tachograph in `state` and makes it the chosen one in `prefs`, with a tracker of its
    // driver that holds a reduced weekly rest and a ten-hour day. False for an unknown state.
    bool setUp(const QString &state, Preferences &prefs);

private:
    // One second on the clock.
    void tick();

    Clock &m_clock;
    Mode m_mode;
    fakes::FakeBleCentral m_central;
    fakes::SimulatedTachograph m_tacho;
    double m_along = 0; // km driven from Ayton
    long m_seconds = 0;
    bool m_loseAfterRead = false;
};

} // namespace corvane::demo
