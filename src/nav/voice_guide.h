#pragma once

#include "core/clock.h"
#include "nav/overtaking.h"
#include "nav/route_model.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <utility>

namespace corvane::nav {

// Decides, once a second, which guidance phrases are due: the next maneuver at fixed distances and
// at the maneuver itself, drops of the speed limit, the start and end of no-overtaking zones,
// arrival, and that the route changed. Remembers what it said so nothing is said twice.
// Event-loop thread only.
class VoiceGuide {
public:
    // What was said for one maneuver.
    struct Said {
        std::optional<bool> fast; // at 65 km/h or more when the maneuver first came within 2040 m
        std::set<double> stages;  // announcement distances used up
        std::optional<double> lastAt;
        bool done = false;
    };

    explicit VoiceGuide(const Clock &clock = Clock::instance());

    // The phrases due now, in speaking order.
    //  miles: distances and limits in miles; limit: the limit in force at `along`; arrived: within
    //  the stop's arrival radius; next: the next maneuver; zone: the no-overtaking zone the vehicle
    //  is in or that starts within 300 m and applies to it; along, remainingM: route metres;
    //  speedKmh; offRoute: off the route, or no position on it yet.
    QStringList update(bool miles, const std::optional<SpeedLimit> &limit, bool arrived,
                       const std::optional<Maneuver> &next, const std::optional<NoOvertaking> &zone, double along,
                       double remainingM, double speedKmh, bool offRoute);

    // Forgets maneuvers, limits and zones for a new route; `rerouted` makes the next update begin
    // with "Маршрутът е променен".
    void reset(bool rerouted);
    // Moves every remembered along-distance by delta, for a spliced route.
    void shifted(double delta);

    // A text fit to speak: a closing sentence that only states a distance is dropped, slashes become commas.
    static QString speakable(const QString &text);
    // How close (metres) a maneuver is spoken of as "now" at speed v m/s.
    static double nowDistance(double v);
    // A distance in words, rounded as a driver would say it.
    static QString distance(bool miles, double metres);
    static QString lowerFirst(const QString &text);

    const std::map<int, Said> &said() const { return m_said; }
    const std::set<int> &limitsSaid() const { return m_limitsSaid; }
    const std::set<std::pair<int, bool>> &zonesSaid() const { return m_zonesSaid; }
    std::optional<double> zoneEnd() const { return m_zoneEnd; }
    std::optional<int> lastKmh() const { return m_lastKmh; }
    bool arrivedSaid() const { return m_arrivedSaid; }

private:
    std::optional<QString> maneuver(const Maneuver &m, bool miles, double a, double r, double v, double d);

    const Clock &m_clock;
    std::map<int, Said> m_said;
    std::set<int> m_limitsSaid;
    std::set<std::pair<int, bool>> m_zonesSaid;
    std::optional<double> m_zoneEnd;
    std::optional<int> m_lastKmh;
    bool m_rerouted = false;
    bool m_arrivedSaid = false;
};

} // namespace corvane::nav
