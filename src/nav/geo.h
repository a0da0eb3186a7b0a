#pragma once

#include <vector>

namespace corvane::nav {

// Radians in a degree (pi / 180; moc cannot read <numbers>, which headers it scans must not include).
inline constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;

// A position in degrees.
struct Point {
    double lat = 0;
    double lng = 0;

    bool operator==(const Point &) const = default;
};

// Local flat-earth metres around one latitude: good for the few kilometres that snapping a fix,
// simplifying a window or comparing two routes look at, and much cheaper than great circles.
class FlatFrame {
public:
    explicit FlatFrame(double latDeg);

    double x(double lngDeg) const { return lngDeg * m_kx; }
    static double y(double latDeg) { return latDeg * kMetresPerDegLat; }

    static constexpr double kMetresPerDegLat = 110540.0;
    static constexpr double kMetresPerDegLngAtEquator = 111320.0;

private:
    double m_kx;
};

// The nearest point of segment a–b to p, all in flat metres: its distance from p and its
// parameter t along the segment (0 at a, 1 at b; 0 for a segment of zero length).
struct SegmentHit {
    double distanceM;
    double t;
};
SegmentHit toSegment(double px, double py, double ax, double ay, double bx, double by);

// The smallest flat distance from `p` to any segment of `line` (flat metres around p's latitude);
// infinite for a line of fewer than 2 points.
double toLineM(const Point &p, const std::vector<Point> &line);

// The initial great-circle bearing from a to b, in degrees 0 .. below 360.
double bearingDeg(const Point &a, const Point &b);

// Linear interpolation of latitude and longitude.
Point lerp(const Point &a, const Point &b, double t);

} // namespace corvane::nav
