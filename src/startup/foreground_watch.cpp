/*
 * Turns lifecycle changes into calls on the services it was given, each of which may be missing.
 * Leaving stamps `m_leftAt` once; resuming measures the time away from that stamp, acts on it and
 * clears it.
 */
#include "startup/foreground_watch.h"

#include "api/session.h"
#include "ui/notifier.h"
#include "ui/screen_care.h"

namespace corvane {

ForegroundWatch::ForegroundWatch(AppLifecycle &lifecycle, Clock &clock, Services services, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_services(std::move(services))
{
    connect(&lifecycle, &AppLifecycle::stateChanged, this, &ForegroundWatch::onState);
    // A sleep of the machine counts from the last look before it; the pass through paused that
    // follows keeps that time.
    connect(&lifecycle, &AppLifecycle::awaySince, this, [this](TimePoint since) {
        if (!m_leftAt)
            m_leftAt = since;
    });
    // stateChanged reports later changes only, so the notifier gets the current state here.
    if (m_services.notifier)
        m_services.notifier->setForeground(lifecycle.state() == AppState::resumed);
}

void ForegroundWatch::onState(AppState state)
{
    if (m_services.notifier)
        m_services.notifier->setForeground(state == AppState::resumed);
    switch (state) {
    case AppState::paused:
    case AppState::hidden:
        // Going from hidden to paused keeps the first stamp, so the whole absence is measured.
        if (!m_leftAt)
            m_leftAt = m_clock.now();
        if (m_services.flushUsage)
            m_services.flushUsage();
        break;
    case AppState::resumed: {
        if (m_services.screenCare)
            m_services.screenCare->foreground();
        if (m_services.resumeMaps)
            m_services.resumeMaps();
        if (m_leftAt) {
            // Two hours away is 7,200 s: above checkAfter (3,600), so the release check runs, but
            // below lockAfter (259,200), so the session stays unlocked.
            const Micros away = m_clock.now() - *m_leftAt;
            if (away > lockAfter && m_services.session)
                m_services.session->lock();
            if (away > checkAfter && m_services.checkRelease)
                m_services.checkRelease();
        }
        m_leftAt.reset();
        break;
    }
    // Neither state stamps a time, so going inactive and back to resumed counts as no absence.
    case AppState::inactive:
    case AppState::detached:
        break;
    }
}

} // namespace corvane
