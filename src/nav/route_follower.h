#pragma once

#include "core/clock.h"
#include "nav/route_model.h"

#include <QDateTime>

#include <optional>

namespace corvane::nav {

// Where the vehicle is on a route. A value: made by the follower, never changed.
struct Progress {
    double along = 0;     // route metres
    double offRouteM = 0; // distance of the position from the route; 0 for a progress at an along-distance
    double remainingM = 0;
    int remainingS = 0;
    std::optional<Maneuver> next;
    std::optional<double> nextInM;
    std::optional<int> limitKmh;

    // The local time now plus remainingS.
    QDateTime eta(const Clock &clock = Clock::instance()) const;
};

// A point of the route and the bearing of its segment, degrees 0 .. below 360.
struct RoutePoint {
    Point point;
    double bearing = 0;
};

// Snaps positions onto one route and answers where on it an along-distance lies. Keeps two
// independent indexes: `seg`, the segment the last fix matched (moved by update only), and
// `cursor`, where the last pointAt landed (moved by pointAt only), so look-ahead calls never
// disturb the animation's walk. Event-loop thread only.
class RouteFollower {
public:
    explicit RouteFollower(RoutePtr route);

    const RoutePtr &route() const { return m_route; }
    int seg() const { return m_seg; }
    int cursor() const { return m_cursor; }

    // Snaps a position fix to the nearest segment from 30 behind to 199 ahead of the last match.
    Progress update(double lat, double lng);
    // The progress at an along-distance (route metres).
    Progress progressAt(double along, double offRouteM = 0) const;
    // The point and bearing at an along-distance; moves the cursor.
    RoutePoint pointAt(double along);
    // The same without moving the cursor.
    RoutePoint peek(double along) const;

    static constexpr int kBehind = 30;
    static constexpr int kAhead = 200;
    static constexpr double kFreshSearchM = 5000;

private:
    friend class RouteFollowerProbe; // tests

    RoutePoint pointFrom(double along, int &cursor) const;

    RoutePtr m_route;
    int m_seg = 0;
    int m_cursor = 0;
};

} // namespace corvane::nav
