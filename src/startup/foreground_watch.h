#pragma once

#include "core/clock.h"
#include "platform/app_lifecycle.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

class Notifier;
class ScreenCare;
class Session;

// What the app does as it leaves and comes back to the front. Pop-ups show only while resumed;
// the first leaving state stamps the time (a sleep of the machine stamps the last look before it)
// and every one reports the map usage; on return the screen-care count restarts, a session
// away more than 72 h is locked and a release check runs after more than 1 h away.
// Event-loop thread only.
class ForegroundWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds lockAfter{259'200};
    static constexpr std::chrono::seconds checkAfter{3'600};

    struct Services {
        Session *session = nullptr;
        ScreenCare *screenCare = nullptr;
        Notifier *notifier = nullptr;
        // Runs the release check; nobody waits for it.
        std::function<void()> checkRelease;
        // Tells the offline maps the app is back in front.
        std::function<void()> resumeMaps;
        // Reports the map tiles counted so far; nobody waits for it.
        std::function<void()> flushUsage;
    };

    ForegroundWatch(AppLifecycle &lifecycle, Clock &clock, Services services, QObject *parent = nullptr);

    std::optional<TimePoint> leftAt() const { return m_leftAt; }

private:
    void onState(AppState state);

    Clock &m_clock;
    Services m_services;
    std::optional<TimePoint> m_leftAt;
};

} // namespace corvane
