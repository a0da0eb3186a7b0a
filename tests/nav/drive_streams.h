#pragma once

// Seeded generators of route lines and the drives along them, fix by fix, for the follower's
// tests and benchmarks. Vertices lie about 20 m apart; noise is uniform per axis and the same on
// every platform for a given seed.

#include "nav/geo.h"

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace corvane::nav::streams {

// One position fix of a drive, with the truth it was made from.
struct DriveFix {
    Point pos;          // with noise
    double speedMps = 0;
    double headingDeg = 0;
    double timeS = 0;
    double trueGeomM = 0; // geometric metres along the line of the noiseless position
    Point truePos;        // the noiseless position
};

struct Drive {
    std::vector<Point> line;
    std::vector<DriveFix> fixes;
};

// Uniform noise in [-half, half], reproducible from its seed.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : m_gen(seed) {}
    double next(double half) { return (double(m_gen()) / 4294967295.0 * 2.0 - 1.0) * half; }

private:
    std::mt19937 m_gen;
};

// A point moved by metres east and north.
Point offset(const Point &p, double eastM, double northM);

// Great-circle cumulative lengths of a line.
std::vector<double> lengths(const std::vector<Point> &line);

// A line of `lengthM` metres in steps of `stepM`, each step in the direction heading(s) (degrees)
// at its distance s from the start.
std::vector<Point> walkLine(Point start, double lengthM, double stepM, const std::function<double(double)> &heading);

// Replays a drive along `line`: one fix every second at speedAt(s) m/s, noise of ±noiseM east and
// north; fixes for which skip(s) is true are dropped (a tunnel).
std::vector<DriveFix> replay(const std::vector<Point> &line, const std::function<double(double)> &speedAt,
                             double noiseM, std::uint32_t seed, const std::function<bool(double)> &skip = {});

// Gentle curves at 25 m/s, ±5 m of noise.
std::vector<Point> motorwayLine(double lengthM);
Drive motorway(std::uint32_t seed, double lengthM = 120'000);
// The motorway with no fixes from 50 km to 70 km.
Drive tunnel(std::uint32_t seed);
constexpr double kTunnelFromM = 50'000;
constexpr double kTunnelToM = 70'000;

// 5 km east, a U-turn at a junction, 5 km back on a carriageway about 25 m to the north; ±8 m of
// noise. Both carriageways share their vertices' longitudes, so a position halfway between lies
// exactly as far from either.
struct TwinCarriageways : Drive {
    double outEndM = 0;    // geometric metres where the outbound carriageway ends
    double backStartM = 0; // and where the return one starts
    double outLat = 0;
    double backLat = 0;
    int outVertices = 0; // vertices of the outbound carriageway
};
TwinCarriageways twinCarriageways(std::uint32_t seed);

// Switchbacks: legs of 73 segments, 30 m apart, joined by tight turns, so that vertex i and
// vertex i + 150 lie 30 m apart. 15 m/s, ±5 m of noise.
Drive hairpins(std::uint32_t seed, int legs = 8);

// A drive in legs: the geometric metres of its line where each leg begins (the first at 0).
struct Legs : Drive {
    std::vector<double> legsFromM;
};

// Out along a road, back along it on a return `apartM` to its left (0: the line turns back on one
// vertex, as a route with a U-turn does), and after `backM` of the return on to the north: a
// dead-end customer, or a "uTurn" mid-route. 20 m/s, 5 m/s through the turn, ±5 m of noise. Legs:
// out, turn, back, onward.
Legs outAndBack(double apartM, std::uint32_t seed, double outM = 3000, double backM = 3000);

// A road of `lengthM` driven for `outM`, where the vehicle turns round unplanned (a half circle to
// the left) and drives `backM` back on a carriageway `apartM` beside it. 20 m/s, 5 m/s through the
// turn, ±5 m of noise. Legs: out, turn, back.
Legs unplannedUTurn(double apartM, std::uint32_t seed, double lengthM = 8000, double outM = 4000,
                    double backM = 3000);

// `line` driven at 15 m/s with ±5 m of noise, standing at `stopM` for `standS` seconds with fixes of
// ±`jitterM` of noise, below walking pace and headed anywhere. Legs: to the stop, standing, on.
Legs standstill(const std::vector<Point> &line, double stopM, double standS, double jitterM, std::uint32_t seed);

} // namespace corvane::nav::streams
