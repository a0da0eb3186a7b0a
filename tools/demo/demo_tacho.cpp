#include "demo_tacho.h"

#include "platform/preferences.h"
#include "tacho/tacho_service.h"

#include <QDateTime>

#include <cmath>

namespace corvane::demo {

namespace {

// The demo route: from the depot in Sofia to the site in Plovdiv, about 145 km.
constexpr double kFromLat = 42.6977, kFromLng = 23.3219;
constexpr double kToLat = 42.1354, kToLng = 24.7453;
constexpr double kRouteKm = 145.0;

} // namespace

std::optional<DemoTacho::Mode> DemoTacho::modeNamed(const QString &name)
{
    if (name.isEmpty())
        return Mode::chosen;
    if (name == u"choose")
        return Mode::choose;
    if (name == u"bt-off")
        return Mode::btOff;
    return std::nullopt;
}

DemoTacho::DemoTacho(Clock &clock, Mode mode, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_mode(mode)
    , m_central(clock)
    , m_tacho(m_central)
{
    m_tacho.device().rssi = -58;
    if (mode == Mode::choose)
        m_central.addDevice(QStringLiteral("00:1A:7D:DA:72:40"), QStringLiteral("DTCO 4.1 0031877"), -84);
    if (mode == Mode::btOff)
        m_central.setAdapterState(BleAdapterState::poweredOff);
    m_tacho.workingState = 3; // driving
    tick();
    m_clock.every(std::chrono::seconds(1), this, [this] { tick(); });
}

void DemoTacho::prepare(Preferences &prefs)
{
    if (m_mode == Mode::chosen) {
        prefs.setString(tacho::TachoService::kDeviceIdKey, m_tacho.deviceId());
        prefs.setString(tacho::TachoService::kDeviceNameKey, m_tacho.device().name);
    } else {
        prefs.remove(tacho::TachoService::kDeviceIdKey);
        prefs.remove(tacho::TachoService::kDeviceNameKey);
    }
}

void DemoTacho::tick()
{
    const double km = kSpeedKmh / 3600.0;
    m_tacho.odometerKm += km;
    m_along = std::fmod(m_along + km, kRouteKm);
    const double f = m_along / kRouteKm;
    const double lat = kFromLat + (kToLat - kFromLat) * f;
    const double lng = kFromLng + (kToLng - kFromLng) * f;
    const double course = std::fmod(360.0 + std::atan2(kToLng - kFromLng, kToLat - kFromLat) * 180.0 / M_PI, 360.0);
    m_tacho.gnss = fakes::SimulatedTachograph::gnssRecord(true, lat, lng, kSpeedKmh, course,
                                                          m_clock.nowUtc());
    // The central records every exchange for tests; the demo runs for hours.
    m_central.calls.clear();
    m_central.writes.clear();
}

} // namespace corvane::demo
