/*
 * Replays a fixed route as geolocation fixes and sends them to the app one a second. The
 * constructor converts the whole replay into a list first; begin() sends the first fix, starts the
 * timer and opens the navigation page, and next() walks the list until it runs out.
 */
#include "demo_drive.h"

#include "api/records.h"
#include "demo_speech.h"
#include "drive_streams.h"
#include "ui/navigation_hooks.h"

#include <cstdio>

namespace corvane::demo {

namespace {

std::vector<nav::streams::DriveFix> driveFixes(const fakes::FakeRouter &router)
{
    return nav::streams::replay(router.drive(fakes::FakeRouter::Way::roadAway), [](double) { return 25.0; }, 3.0, 11);
}

} // namespace

// Replays the same fixes as the constructor, so the result is in the same metres as the fromM that
// cuts off the start of the drive.
double DemoDrive::lengthM()
{
    const auto fixes = driveFixes(fakes::FakeRouter());
    return fixes.empty() ? 0 : fixes.back().trueGeomM;
}

DemoDrive::DemoDrive(Clock &clock, QtTts &voice, double fromM, QObject *parent)
    : QObject(parent), m_geo(clock), m_voice(voice)
{
    logSaid(voice);
    for (const auto &f : driveFixes(m_router)) {
        if (f.trueGeomM < fromM)
            continue;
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

void DemoDrive::begin(PositionService &position, Session &session)
{
    if (m_begun)
        return;
    m_begun = true;
    // The timer first fires after a second, so this sends a position before the page opens.
    next();
    m_timer.start();
    StopModel stop;
    stop.name = QStringLiteral("Бийфорд");
    stop.lat = m_router.beeford().lat;
    stop.lng = m_router.beeford().lng;
    TaskModel task;
    task.title = QStringLiteral("Свободна навигация");
    task.stops = {stop};
    ui::NavigationScreen::open(this, position, session, stop, task);
    std::printf("drive: %zu fixes to Beeford, a wrong turn at 12 km\n", m_fixes.size());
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
