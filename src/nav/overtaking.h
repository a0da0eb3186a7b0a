#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "nav/window_loader.h"
#include "nav/route_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::nav {

// A window of the day in which a ban holds, on some weekdays or on all of them.
struct TimeRule {
    std::optional<std::vector<int>> days; // ISO weekdays, 1 Monday .. 7 Sunday; none: every day
    int fromMin = 0;                      // minute of the day where the window starts
    int toMin = 0;                        // and ends; below fromMin the window crosses midnight

    // Reads one element of "times"; raises json::JsonError for a missing or malformed "from"/"to"
    // (the text must be HH:MM in decimal digits).
    static TimeRule fromJson(const Json &j);
    // Whether the window holds at `time`, taken as its own hour, minute and weekday. The morning
    // part of a window that crosses midnight belongs to the weekday before.
    bool covers(const QDateTime &time) const;

    bool operator==(const TimeRule &) const = default;
};

// A stretch of road where overtaking is banned, by along-distance on the route.
struct NoOvertaking {
    double fromM = 0;
    double toM = 0;
    bool hgv = false; // the ban is for heavy goods vehicles
    std::optional<QString> when;
    std::optional<double> minWeightT;
    std::vector<TimeRule> times; // empty: always in force

    // Reads one element of "zones"; raises json::JsonError for a missing "from_m"/"to_m" or a bad rule.
    static NoOvertaking fromJson(const Json &j);
    bool activeAt(const QDateTime &time) const;

    bool operator==(const NoOvertaking &) const = default;
};

// The zone the vehicle is in (inside) or is approaching.
struct ZoneAt {
    NoOvertaking zone;
    bool inside = false;
};

// The no-overtaking zones of one route, loaded window by window (80 km) as the vehicle drives on.
// One request at a time; after a failed request it waits 120 s on the clock before asking again.
// A store belongs to one route: a new route or a splice makes a new store, and an answer that
// arrives for a store already dropped is ignored. Event-loop thread only.
class OvertakingAhead {
public:
    // Asks for the zones along a window of the route: the points are [lat, lng, along] rows; the
    // answer is the list of zone objects (an object's "zones" is taken as that list). Null, which
    // a refused session call gives, counts as a failed request.
    using Fetch = std::function<QCoro::Task<Json>(Json points)>;

    static constexpr double kWindowM = 80'000;
    static constexpr double kOverlapM = 500;
    static constexpr double kSameZoneM = 50;
    static constexpr std::chrono::seconds kBackOff{120};

    OvertakingAhead(Fetch fetch, RoutePtr route, Clock &clock = Clock::instance());
    OvertakingAhead(const OvertakingAhead &) = delete;
    OvertakingAhead &operator=(const OvertakingAhead &) = delete;

    const RoutePtr &route() const { return m_route; }
    const std::vector<NoOvertaking> &zones() const { return m_zones; }
    double loadedTo() const { return m_window.loadedTo(); }
    bool busy() const { return m_window.busy(); }
    const std::optional<QDateTime> &failedAt() const { return m_window.failedAt(); }

    // Loads the next window when the vehicle at `along` has come near the end of what is loaded;
    // true when a window was loaded. A failure is logged and gives false.
    QCoro::Task<bool> update(double along);

    // The first zone not yet passed at `along` that `skip` does not reject: inside it, or starting
    // at most `within` metres ahead; none otherwise.
    std::optional<ZoneAt> at(const std::function<bool(const NoOvertaking &)> &skip, double along, double within) const;

    // A store for the route spliced at the old route's `along`: the zones beyond the join, moved by
    // `shift` (a zone cut by the join starts at it); nothing counts as loaded.
    std::unique_ptr<OvertakingAhead> rejoined(RoutePtr route, double along, double shift) const;

private:
    QCoro::Task<void> load(double start, double end);

    Fetch m_fetch;
    RoutePtr m_route;
    Clock &m_clock;
    std::vector<NoOvertaking> m_zones;
    WindowLoader m_window;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The window points as the along-route requests send them: [[lat, lng, along], ...].
Json alongPointsJson(const std::vector<AlongPoint> &points);

} // namespace corvane::nav
