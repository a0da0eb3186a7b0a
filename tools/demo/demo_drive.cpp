#include "demo_drive.h"

#include "api/records.h"
#include "drive_streams.h"
#include "ui/navigation_hooks.h"
#include "ui/navigator.h"

#include <cstdio>

namespace corvane::demo {

QCoro::Task<void> ConsoleTts::speak(QString text)
{
    std::printf("say: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
    co_return;
}

QCoro::Task<void> ConsoleTts::stop() { co_return; }

QCoro::Task<std::optional<TtsReadiness>> ConsoleTts::prepare() { co_return std::nullopt; }

QCoro::Task<QList<TtsVoice>> ConsoleTts::voices(QString) { co_return {}; }

DemoDrive::DemoDrive(Clock &clock, QObject *parent) : QObject(parent), m_geo(clock)
{
    using Way = fakes::FakeRouter::Way;
    for (const auto &f : nav::streams::replay(m_router.drive(Way::roadAway), [](double) { return 25.0; }, 3.0, 11)) {
        GeoPosition p;
        p.lat = f.pos.lat;
        p.lng = f.pos.lng;
        p.speedMps = f.speedMps;
        p.headingDeg = f.headingDeg;
        p.accuracyM = 5;
        m_fixes.push_back(p);
    }
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &DemoDrive::next);
}

void DemoDrive::begin(PositionService &, Session &)
{
    if (m_begun)
        return;
    m_begun = true;
    next();
    m_timer.start();
    StopModel stop;
    stop.name = QStringLiteral("Бийфорд");
    stop.lat = m_router.beeford().lat;
    stop.lng = m_router.beeford().lng;
    // The home shell's map tab holds only a placeholder for the navigation so far: the drive opens
    // the navigation page of its own, so that its route, detours and spoken guidance run.
    ui::Navigator::instance().push(ui::NavigationScreen::pageSource(), {{QStringLiteral("stop"), QVariant::fromValue(stop)}});
    std::printf("drive: %zu fixes from Ayton to Beeford, a wrong turn at 12 km\n", m_fixes.size());
    std::fflush(stdout);
}

void DemoDrive::next()
{
    if (m_next >= m_fixes.size()) {
        m_timer.stop();
        return;
    }
    m_geo.send(m_fixes[m_next++]);
}

} // namespace corvane::demo
