#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "nav/geo.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace corvane::nav {

// Two kinds of distance run along a route. Route metres are the server's own unit ("distance_m",
// "at_m"): every along-distance handed in or out of the navigation code is in route metres.
// Geometric metres are great-circle lengths along the route's line. Geometric metres times
// RouteData::scale() give route metres.

// One maneuver of a route.
struct Maneuver {
    QString type; // "depart", "arrive", "continue", "turn", "roundaboutExit"...
    std::optional<QString> direction;
    std::optional<QString> severity;
    QString instruction;
    Point position;
    int atM = 0; // route metres
    int lengthM = 0;
    std::optional<QString> exit;
    std::optional<QString> signs;
    std::optional<int> roundaboutExit;
    QStringList signRefs;
    QStringList signTo;

    bool operator==(const Maneuver &) const = default;
};

// A change of the speed limit: `kmh` holds from `atM` on; none means no known limit.
struct SpeedLimit {
    int atM = 0;
    std::optional<int> kmh;

    bool operator==(const SpeedLimit &) const = default;
};

// A stretch of traffic, with the planned travel seconds from the route's start at both ends.
struct TrafficStretch {
    double startM = 0;
    double endM = 0;
    double startS = 0;
    double endS = 0;
    bool jam = false;
    int speedKmh = 0;
    int delayS = 0;

    bool operator==(const TrafficStretch &) const = default;
};

struct RoadWorks {
    double startM = 0;
    double endM = 0;
    QString kind = QStringLiteral("construction");
    QString title;
    bool critical = false;
    std::optional<QDateTime> until; // local time

    bool operator==(const RoadWorks &) const = default;
};

// One simplified window point: position and along-distance in whole route metres.
struct AlongPoint {
    double lat = 0;
    double lng = 0;
    double along = 0;

    bool operator==(const AlongPoint &) const = default;
};

// Named arguments of RouteData::alongPoints.
struct AlongOptions {
    double toleranceM = 8;
    int maxPoints = 1200;
};

// alongPoints with the tolerance it ended at and how many times it was doubled.
struct AlongWindow {
    std::vector<AlongPoint> points;
    double toleranceM = 0;
    int doublings = 0;
};

class RouteData;
using RoutePtr = std::shared_ptr<const RouteData>;

// The fields of a route before its line is measured.
struct RouteDraft {
    int distanceM = 0; // route metres
    int durationS = 0;
    std::optional<int> trafficDelayS;
    std::vector<Point> polyline;
    std::vector<Maneuver> actions;      // route order
    std::vector<SpeedLimit> speedLimits; // route order
    QStringList notices;                 // titles (else codes) of the critical notices
    std::vector<RoutePtr> alternatives;
    std::vector<int> legEnds; // route metres at the end of each leg, cumulative
    std::vector<TrafficStretch> traffic;
    std::vector<RoadWorks> roadWorks;
};

// A truck route as the company server computed it, with the cumulative geometric length at every
// vertex of its line. Immutable once built and shared as RoutePtr; a reroute or a splice is a new
// route. Safe to read from any thread.
class RouteData final : public RouteDraft {
public:
    // Reads the route reply. A missing or mistyped required member raises json::JsonError naming
    // the record and the member; no partial route is made. Road works' end times are read into
    // the clock's local zone.
    static RoutePtr fromJson(const Json &reply, const Clock &clock = Clock::instance());
    // Measures the draft's line.
    static RoutePtr build(RouteDraft draft);

    RouteData(const RouteData &) = delete;
    RouteData &operator=(const RouteData &) = delete;

    // Cumulative geometric metres, one per vertex of `polyline`, the first 0.
    const std::vector<double> &cum() const { return m_cum; }
    // The line's geometric length; 0 for an empty line.
    double geomLength() const { return m_cum.empty() ? 0.0 : m_cum.back(); }
    // Route metres per geometric metre: distanceM / geomLength, or 1 for a line without length.
    double scale() const;
    // Route metres x as geometric metres along the line; distanceM is exactly geomLength. A route
    // whose length is 0 in route metres maps x ≤ 0 to the line's start and everything else to its end.
    double toGeom(double x) const;

    // The line between two along-distances: the interpolated point at a, the vertices strictly
    // between, the interpolated point at b. Empty for a line of fewer than 2 vertices.
    std::vector<Point> slice(double a, double b) const;
    // The same line as its ends and the range of `polyline` between them, nothing copied.
    struct Stretch {
        Point head;
        std::size_t first = 0, last = 0; // the vertices strictly between
        Point tail;
    };
    std::optional<Stretch> stretch(double a, double b) const;
    // Planned seconds of travel from the start to x, through the traffic stretches.
    double timeAt(double x) const;
    // The simplified line of the window a .. b (route metres), for the along-route requests.
    std::vector<AlongPoint> alongPoints(double a, double b, AlongOptions options = {}) const;
    AlongWindow alongWindow(double a, double b, AlongOptions options = {}) const;
    // `fresh` (which runs from the vehicle to this route's point at x) followed by this route
    // beyond x, everything beyond moved by the splice's shift.
    RoutePtr rejoin(const RouteData &fresh, double x) const;
    // Whether this candidate, starting where `other` is at a, follows `other` from a to b.
    bool keepsTo(const RouteData &other, double a, double b) const;

    // The point at geometric metres g along the line (clamped to the line's ends).
    Point pointAtGeom(double g) const;
    // Whether `actions` and `speedLimits` are sorted by atM, which lets look-ups search.
    bool actionsSorted() const { return m_actionsSorted; }
    bool limitsSorted() const { return m_limitsSorted; }

private:
    explicit RouteData(RouteDraft draft);

    std::vector<double> m_cum;
    bool m_actionsSorted = true;
    bool m_limitsSorted = true;
};

} // namespace corvane::nav

// A route travels in a QVariant to the screens that take one (the ban banner, the guidance panel).
Q_DECLARE_METATYPE(corvane::nav::RoutePtr)
