#pragma once

namespace corvane {

// Great-circle distance in metres between two points given in degrees (haversine on a sphere of
// 12,742,000 m diameter). Lengths along a route and between two positions use this.
double distanceM(double lat1, double lng1, double lat2, double lng2);

} // namespace corvane
