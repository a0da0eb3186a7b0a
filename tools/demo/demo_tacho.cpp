#include "demo_tacho.h"

#include "card_image_builder.h"

#include <QDateTime>

#include <cmath>

namespace corvane::demo {

namespace {

// The demo route: from the depot in Sofia to the site in Plovdiv, about 145 km.
constexpr double kFromLat = 42.6977, kFromLng = 23.3219;
constexpr double kToLat = 42.1354, kToLng = 24.7453;
constexpr double kRouteKm = 145.0;

} // namespace

DemoTacho::DemoTacho(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_central(clock)
    , m_tacho(m_central)
{
    m_tacho.workingState = 3; // driving
    // A driver card of the usual size in slot 1, for the card download.
    m_tacho.cards[1] = fakes::CardImageBuilder().holder(QStringLiteral("SHOFYOR"), QStringLiteral("DEMO")).size(26 * 1024).build();
    tick();
    m_clock.every(std::chrono::seconds(1), this, [this] { tick(); });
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
