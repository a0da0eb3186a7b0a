#pragma once

#include "drive_streams.h"
#include "nav/route_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace corvane::nav::navtest {

// `count` vertices due east from (lat, lng), `stepM` metres apart.
inline std::vector<Point> straightLine(int count, double stepM = 20.0, Point start = {45.0, 10.0})
{
    std::vector<Point> line{start};
    for (int i = 1; i < count; ++i)
        line.push_back(streams::offset(line.back(), stepM, 0));
    return line;
}

// A route over `line` whose route metres are `scale` times its geometric length (rounded).
inline RoutePtr routeOver(std::vector<Point> line, double scale = 1.0, int durationS = 0)
{
    RouteDraft d;
    const auto cum = streams::lengths(line);
    d.distanceM = int(std::lround((cum.empty() ? 0.0 : cum.back()) * scale));
    d.durationS = durationS;
    d.polyline = std::move(line);
    return RouteData::build(std::move(d));
}

// A route of the given length without a line, for the along-distance look-ups.
inline RoutePtr routeOfLength(int distanceM, int durationS)
{
    RouteDraft d;
    d.distanceM = distanceM;
    d.durationS = durationS;
    return RouteData::build(std::move(d));
}

// The same position up to rounding of the last digits.
inline void expectSamePoint(const Point &a, const Point &b, double tolDeg = 1e-9)
{
    EXPECT_NEAR(a.lat, b.lat, tolDeg);
    EXPECT_NEAR(a.lng, b.lng, tolDeg);
}

} // namespace corvane::nav::navtest
