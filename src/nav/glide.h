#pragma once

#include "core/clock.h"
#include "nav/geo.h"

#include <optional>

namespace corvane::nav {

// Predicts where the vehicle is between position fixes, so that its marker and the following camera
// move on every animation frame: dead reckoning along the last heading with a turn that fades with a
// time constant of 4 s, for at most 1.5 fix intervals (3 to 12 s). Event-loop thread only.
class Glide {
public:
    struct Pose {
        Point point;
        double heading = 0; // degrees, 0 .. below 360
    };

    // Records a fix; `speed` in m/s (0 when the fix has none). A fix within 50 ms of the previous
    // one is ignored.
    void fix(Point p, TimePoint t, std::optional<double> heading, double speed);
    // The predicted position and heading at t; nullopt before the first fix.
    std::optional<Pose> at(TimePoint t) const;

    std::optional<Point> position;
    std::optional<TimePoint> recordedAt;
    double speed = 0;    // m/s
    double heading = 0;  // degrees, the last heading given while moving
    double turnRate = 0; // degrees per second
    double interval = 1; // seconds, the smoothed time between fixes
};

} // namespace corvane::nav
