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
    // The vehicle has driven against the matched segment's direction at speed for a few seconds.
    bool wrongWay = false;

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
//
// A fix that comes with its motion is matched by cost, not by distance alone, so that a road
// driven out and back, or two carriageways a few metres apart, keep the leg the vehicle is on:
// a segment against the heading costs up to kAgainstM more, a jump beyond what the vehicle can
// have driven since the last fix costs kJumpAheadM (kJumpBackM backwards). After a gap in fixes the
// search also covers the stretch around where the distance driven puts the vehicle.
class RouteFollower {
public:
    // What a fix tells beyond its position.
    struct Motion {
        TimePoint at;                     // when the fix was taken
        std::optional<double> headingDeg; // course over ground, clockwise from north
        std::optional<double> speedMps;
        // Metres driven since the previous fix when known better than from its speed (the
        // tachograph's odometer); none: the previous fix's speed times the time between them.
        std::optional<double> drivenM;
    };

    explicit RouteFollower(RoutePtr route);

    const RoutePtr &route() const { return m_route; }
    int seg() const { return m_seg; }
    int cursor() const { return m_cursor; }

    // Starts the matching anew at an along-distance, as if the last fix had matched there.
    void seek(double along);
    // Snaps a position fix to the nearest segment from 30 behind to 199 ahead of the last match.
    Progress update(double lat, double lng);
    // The same for a fix with its motion: the cheapest segment of that window (and of the stretch
    // the distance driven points to, when that lies beyond it); also judges the wrong way.
    Progress update(double lat, double lng, const Motion &motion);
    // The progress at an along-distance (route metres).
    Progress progressAt(double along, double offRouteM = 0) const;
    // The point and bearing at an along-distance; moves the cursor.
    RoutePoint pointAt(double along);
    // The same without moving the cursor.
    RoutePoint peek(double along) const;

    static constexpr int kBehind = 30;
    static constexpr int kAhead = 200;
    static constexpr double kFreshSearchM = 5000;

    // Matching by cost (fixes with motion).
    static constexpr double kHeadingFromMps = 2.5;  // above walking pace the heading counts
    static constexpr double kAgainstM = 30;         // the cost of a segment driven against
    static constexpr double kFreeTurnDeg = 30;      // a heading this close to the segment costs nothing
    static constexpr double kReachM = 20;           // along-distance a fix may move without cost (moving),
    static constexpr double kStillReachM = 5;       // (standing, below the heading's pace), plus
    static constexpr double kReachFactor = 1.5;     // this much of the distance driven since the last fix
    static constexpr double kJumpAheadM = 25;
    static constexpr double kJumpBackM = 40;
    static constexpr double kLongestGapS = 1200;    // distance driven is never counted beyond this
    static constexpr double kSeedSpreadM = 1000;    // the stretch searched around the seed, at least,
    static constexpr double kSeedSpreadFactor = 0.25; // or this part of the distance driven
    // The wrong way: a heading more than this far from the matched segment's, at this speed, this long.
    static constexpr double kWrongWayDeg = 120;
    static constexpr double kWrongWayMps = 15 / 3.6;
    static constexpr double kWrongWayForS = 4;

private:
    friend class RouteFollowerProbe; // tests

    RoutePoint pointFrom(double along, int &cursor) const;
    Progress match(double lat, double lng, const Motion *motion);
    // The segment of a line of 2 or more vertices where geometric metres g lie.
    int segmentAt(double g) const;

    RoutePtr m_route;
    int m_seg = 0;
    int m_cursor = 0;

    // The last fix matched with its motion.
    struct Last {
        TimePoint at;
        double geomM = 0; // geometric metres along the line
        double speedMps = 0;
    };
    std::optional<Last> m_last;
    std::optional<TimePoint> m_againstSince;
    bool m_wrongWay = false;
};

} // namespace corvane::nav
