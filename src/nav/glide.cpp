/*
 * Estimates a moving position between fixes. fix() stores the latest position, speed and heading
 * and derives a turn rate and a smoothed fix interval from the step since the previous fix; at()
 * integrates from that state to the time asked for and changes nothing, so it can be called as
 * often as needed.
 */
#include "nav/glide.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::nav {

namespace {

constexpr double kMovingMps = 1.4;
constexpr double kDegToRad = std::numbers::pi / 180.0;

// Whole milliseconds from a to b, in seconds.
double secondsBetween(TimePoint a, TimePoint b)
{
    return double(std::chrono::duration_cast<Millis>(b - a).count()) / 1000.0;
}

// An angle brought into [lo, lo + 360).
double wrap(double deg, double lo)
{
    double d = std::fmod(deg - lo, 360.0);
    if (d < 0)
        d += 360.0;
    return d + lo;
}

} // namespace

void Glide::fix(Point p, TimePoint t, std::optional<double> h, double v)
{
    const bool moving = v >= kMovingMps;
    if (recordedAt) {
        const double dt = secondsBetween(*recordedAt, t);
        // This also drops a fix older than the stored one, and keeps the division by dt below
        // sound.
        if (dt <= 0.05)
            return;
        interval += (std::clamp(dt, 0.5, 15.0) - interval) * 0.3;
        // Here speed and heading still belong to the previous fix, so they must be overwritten
        // after this. From 350 to 10 degrees in 2 s wraps to +20, a rate of 10.
        if (!h || !moving || speed < kMovingMps || dt > 15)
            turnRate = 0;
        else
            turnRate = std::clamp(wrap(*h - heading, -180.0) / dt, -15.0, 15.0);
    }
    if (h && moving)
        heading = *h;
    position = p;
    speed = v;
    recordedAt = t;
}

std::optional<Glide::Pose> Glide::at(TimePoint t) const
{
    if (!position || !recordedAt)
        return std::nullopt;
    if (speed < kMovingMps)
        return Pose{*position, wrap(heading, 0)};
    const double horizon = std::clamp(1.5 * interval, 3.0, 12.0);
    // A time before the fix gives 0, thus the fix itself; past the horizon the pose stands still.
    const double total = std::clamp(secondsBetween(*recordedAt, t), 0.0, horizon);

    double lat = position->lat, lng = position->lng;
    double h = heading;
    double tau = 0;
    while (total - tau > 1e-9) {
        const double o = std::min(0.25, total - tau);
        const double decay = std::exp(-(tau + o / 2) / 4);
        // The heading at the middle of the step, which follows the curve more closely than the
        // heading at its start.
        const double stepHeading = (h + decay * turnRate * o / 2) * kDegToRad;
        const double cosPhi = std::cos(lat * kDegToRad);
        const double cos2Phi = 2 * cosPhi * cosPhi - 1;
        const double run = speed * o;
        lat += std::cos(stepHeading) * run / (111132.95 - 559.82 * cos2Phi);
        lng += std::sin(stepHeading) * run / (cosPhi * 111412.84);
        h += decay * turnRate * o;
        tau += o;
    }
    return Pose{{lat, lng}, wrap(h, 0)};
}

} // namespace corvane::nav
