/*
 * Builds route lines from headings and offsets in metres, then drives along them to produce noisy
 * fixes a second apart together with the true positions. A scenario lays out or receives its line
 * and hands it to replay with a speed that depends on distance. Distances in the results are
 * metres on the scale of lengths, measured along the path driven. That path is the line itself
 * except in unplannedUTurn, where the vehicle leaves its road.
 */
#include "drive_streams.h"

#include "location/distance.h"

#include <cmath>
#include <numbers>

namespace corvane::nav::streams {

namespace {
constexpr double kRad = std::numbers::pi / 180.0;
}

// Flat approximation: a degree of latitude counts as 110540 m, and a degree of longitude as 111320
// m times the cosine of the latitude of `p`, not of the result. It suits short moves away from the
// poles, where that cosine would reach zero.
Point offset(const Point &p, double eastM, double northM)
{
    return {p.lat + northM / 110540.0, p.lng + eastM / (111320.0 * std::cos(p.lat * kRad))};
}

std::vector<double> lengths(const std::vector<Point> &line)
{
    std::vector<double> cum(line.size(), 0.0);
    for (std::size_t i = 1; i < line.size(); ++i)
        cum[i] = cum[i - 1] + corvane::distanceM(line[i - 1].lat, line[i - 1].lng, line[i].lat, line[i].lng);
    return cum;
}

std::vector<Point> walkLine(Point start, double lengthM, double stepM, const std::function<double(double)> &heading)
{
    std::vector<Point> line{start};
    // The heading is sampled at the middle of each step, and a last partial step is taken whole:
    // 1000 m in steps of 20 gives 50 steps and 51 vertices, 1010 m gives 51 steps. stepM has to be
    // positive for the loop to end.
    for (double s = 0; s < lengthM; s += stepM) {
        const double h = heading(s + stepM / 2) * kRad;
        line.push_back(offset(line.back(), std::sin(h) * stepM, std::cos(h) * stepM));
    }
    return line;
}

// Needs a line of at least two vertices and a speed above zero everywhere, since distance grows by
// the speed once a second until it passes the end.
std::vector<DriveFix> replay(const std::vector<Point> &line, const std::function<double(double)> &speedAt,
                             double noiseM, std::uint32_t seed, const std::function<bool(double)> &skip)
{
    const auto cum = lengths(line);
    Noise noise(seed);
    std::vector<DriveFix> fixes;
    std::size_t i = 0;
    double t = 0;
    for (double s = 0; s <= cum.back(); t += 1.0) {
        // i only moves forward, which works because s never falls. A position exactly on a vertex
        // stays on the segment that ends there, and the i + 2 test keeps line[i + 1] in range.
        while (i + 2 < line.size() && cum[i + 1] < s)
            ++i;
        const double len = cum[i + 1] - cum[i];
        const double f = len > 0 ? std::min((s - cum[i]) / len, 1.0) : 0.0;
        const Point truth = lerp(line[i], line[i + 1], f);
        const double speed = speedAt(s);
        // Draw the noise for every second, so a skipped stretch leaves the rest of the drive as it was.
        const double east = noise.next(noiseM), north = noise.next(noiseM);
        if (!skip || !skip(s)) {
            DriveFix fix;
            fix.pos = offset(truth, east, north);
            fix.speedMps = speed;
            fix.headingDeg = bearingDeg(line[i], line[i + 1]);
            fix.timeS = t;
            fix.trueGeomM = s;
            fix.truePos = truth;
            fixes.push_back(fix);
        }
        // Distance and time advance for dropped fixes too: a skipped 20 km at 25 m/s leaves an 800
        // s jump in timeS.
        s += speed;
    }
    return fixes;
}

std::vector<Point> motorwayLine(double lengthM)
{
    // The heading stays between 15 and 105 degrees (60 ± 35 ± 10), so each step goes east and the
    // line cannot come back to itself.
    return walkLine({42.5, 23.3}, lengthM, 20.0, [](double s) {
        return 60.0 + 35.0 * std::sin(2 * std::numbers::pi * s / 9000.0) + 10.0 * std::sin(s / 2300.0);
    });
}

Drive motorway(std::uint32_t seed, double lengthM)
{
    Drive d;
    d.line = motorwayLine(lengthM);
    d.fixes = replay(d.line, [](double) { return 25.0; }, 5.0, seed);
    return d;
}

Drive tunnel(std::uint32_t seed)
{
    Drive d;
    d.line = motorwayLine(120'000);
    d.fixes = replay(
        d.line, [](double) { return 25.0; }, 5.0, seed,
        [](double s) { return s >= kTunnelFromM && s < kTunnelToM; });
    return d;
}

TwinCarriageways twinCarriageways(std::uint32_t seed)
{
    TwinCarriageways d;
    d.outLat = 43.0;
    d.backLat = 43.0 + 15.0 / 65536.0; // about 25.3 m north, exactly representable, as is its half
    const double startLng = 24.5;
    const double stepLng = 20.0 / (111320.0 * std::cos(d.outLat * kRad));
    const int segments = 250; // 5 km
    for (int k = 0; k <= segments; ++k)
        d.line.push_back({d.outLat, startLng + k * stepLng});
    d.outVertices = int(d.line.size());
    // The U-turn: a half circle to the north joining the two carriageways.
    const Point end = d.line.back();
    const double radius = (d.backLat - d.outLat) * 110540.0 / 2;
    // At -90 and 90 degrees the arc would repeat the ends of the carriageways, so only -60 to 60
    // is added, five vertices. The return therefore starts at index 251 + 5 = 256.
    for (int deg = -60; deg <= 60; deg += 30)
        d.line.push_back(offset(end, radius * std::cos(deg * kRad), radius + radius * std::sin(deg * kRad)));
    // The longitudes come from the same expression as on the way out, so they match bit for bit.
    for (int k = segments; k >= 0; --k)
        d.line.push_back({d.backLat, startLng + k * stepLng});

    const auto cum = lengths(d.line);
    d.outEndM = cum[std::size_t(segments)];
    d.backStartM = cum[std::size_t(d.outVertices + 5)];
    const double slowFrom = d.outEndM - 100, slowTo = d.backStartM + 50;
    d.fixes = replay(
        d.line, [=](double s) { return s >= slowFrom && s < slowTo ? 5.0 : 25.0; }, 8.0, seed);
    return d;
}

Drive hairpins(std::uint32_t seed, int legs)
{
    Drive d;
    const Point origin{46.2, 7.1};
    const double legM = 73 * 20.0, gapM = 30.0, radius = gapM / 2;
    const auto at = [&](double x, double y) { return offset(origin, x, y); };
    for (int leg = 0; leg < legs; ++leg) {
        const bool east = leg % 2 == 0;
        const double y = leg * gapM;
        // 74 vertices a leg and three on the turn: vertex 77 opens the second leg at the far end,
        // and vertex 150 closes it beside vertex 0.
        for (int k = 0; k <= 73; ++k) {
            const double x = east ? k * 20.0 : legM - k * 20.0;
            d.line.push_back(at(x, y));
        }
        if (leg + 1 == legs)
            break;
        // Three vertices on the half circle to the next leg.
        for (int deg = -45; deg <= 45; deg += 45) {
            // The turn bulges beyond the end just reached: to x = 1475 after an eastward leg, to x
            // = -15 after a westward one.
            const double cx = east ? legM : 0.0, dir = east ? 1.0 : -1.0;
            d.line.push_back(at(cx + dir * radius * std::cos(deg * kRad), y + radius + radius * std::sin(deg * kRad)));
        }
    }
    d.fixes = replay(d.line, [](double) { return 15.0; }, 5.0, seed);
    return d;
}

namespace {
// The points of a half circle from `from` to the point `apartM` to its left, turning left from
// `bearing`, without its ends.
std::vector<Point> halfCircleLeft(Point from, double bearing, double apartM)
{
    std::vector<Point> out;
    if (apartM <= 0)
        return out;
    const double r = apartM / 2;
    const double left = (bearing - 90) * kRad, ahead = bearing * kRad;
    for (int deg = 30; deg < 180; deg += 30) {
        // From the start the centre lies r to the left; the arc bulges ahead.
        const double a = deg * kRad;
        const double side = r - r * std::cos(a), fwd = r * std::sin(a);
        out.push_back(offset(from, std::sin(left) * side + std::sin(ahead) * fwd,
                             std::cos(left) * side + std::cos(ahead) * fwd));
    }
    return out;
}

// `line` followed back from its last vertex on a line `apartM` to its left, for `backM` metres.
std::vector<Point> besideBack(const std::vector<Point> &line, double apartM, double backM)
{
    std::vector<Point> out;
    const auto cum = lengths(line);
    for (std::size_t k = line.size(); k-- > 0;) {
        if (cum.back() - cum[k] > backM + 1e-6)
            break;
        // The direction at a vertex is that of the segment arriving there; vertex 0 has none and
        // takes the one leaving it, so `line` needs two vertices.
        const std::size_t a = k == 0 ? 0 : k - 1, b = k == 0 ? 1 : k;
        const double left = (bearingDeg(line[a], line[b]) - 90) * kRad;
        out.push_back(offset(line[k], std::sin(left) * apartM, std::cos(left) * apartM));
    }
    return out;
}

std::function<double(double)> slowAround(double fromM, double toM, double cruise)
{
    return [=](double s) { return s >= fromM && s < toM ? 5.0 : cruise; };
}
} // namespace

Legs outAndBack(double apartM, std::uint32_t seed, double outM, double backM)
{
    Legs d;
    const auto out = walkLine({44.0, 25.0}, outM, 20.0, [](double s) { return 90.0 + 10.0 * std::sin(s / 700.0); });
    d.line = out;
    const double bearing = bearingDeg(out[out.size() - 2], out.back());
    for (const Point &p : halfCircleLeft(out.back(), bearing, apartM))
        d.line.push_back(p);
    auto back = besideBack(out, apartM, backM);
    if (apartM == 0)
        back.erase(back.begin()); // the end vertex is not repeated
    const std::size_t backFrom = d.line.size();
    d.line.insert(d.line.end(), back.begin(), back.end());
    const auto onward = walkLine(d.line.back(), 2000, 20.0, [](double) { return 0.0; });
    const std::size_t onwardFrom = d.line.size();
    d.line.insert(d.line.end(), onward.begin() + 1, onward.end());

    const auto cum = lengths(d.line);
    const double turnFrom = cum[out.size() - 1];
    // With apartM 0 the first return vertex was erased, so backFrom already lies one step into the
    // return. The turn then has no length, and its leg starts where the return does.
    const double backStart = apartM == 0 ? turnFrom : cum[backFrom];
    d.legsFromM = {0, turnFrom, backStart, cum[onwardFrom - 1]};
    d.fixes = replay(d.line, slowAround(turnFrom - 80, backStart + 40, 20.0), 5.0, seed);
    return d;
}

Legs unplannedUTurn(double apartM, std::uint32_t seed, double lengthM, double outM, double backM)
{
    Legs d;
    d.line = walkLine({44.0, 25.0}, lengthM, 20.0, [](double s) { return 90.0 + 10.0 * std::sin(s / 700.0); });
    const auto road = lengths(d.line);
    std::vector<Point> out;
    for (std::size_t k = 0; k < d.line.size() && road[k] <= outM + 1e-6; ++k)
        out.push_back(d.line[k]);
    std::vector<Point> driven = out;
    for (const Point &p : halfCircleLeft(out.back(), bearingDeg(out[out.size() - 2], out.back()), apartM))
        driven.push_back(p);
    const std::size_t backFrom = driven.size();
    for (const Point &p : besideBack(out, apartM, backM))
        driven.push_back(p);
    const auto cum = lengths(driven);
    const double turnFrom = cum[out.size() - 1];
    // These are metres along the driven path, not along d.line, which runs on past the turn.
    d.legsFromM = {0, turnFrom, cum[backFrom]};
    d.fixes = replay(driven, slowAround(turnFrom - 80, cum[backFrom] + 40, 20.0), 5.0, seed);
    return d;
}

Legs standstill(const std::vector<Point> &line, double stopM, double standS, double jitterM, std::uint32_t seed)
{
    Legs d;
    d.line = line;
    const auto moving = replay(line, [](double) { return 15.0; }, 5.0, seed);
    Noise noise(seed + 1000);
    double t = 0;
    for (const DriveFix &f : moving) {
        if (f.trueGeomM >= stopM)
            break;
        d.fixes.push_back(f);
        t = f.timeS;
    }
    const auto cum = lengths(line);
    std::size_t i = 0;
    while (i + 2 < line.size() && cum[i + 1] < stopM)
        ++i;
    const Point at = lerp(line[i], line[i + 1], (stopM - cum[i]) / (cum[i + 1] - cum[i]));
    for (int k = 1; k <= int(standS); ++k) {
        DriveFix f;
        f.pos = offset(at, noise.next(jitterM), noise.next(jitterM));
        f.speedMps = std::abs(noise.next(1.0));
        f.headingDeg = 180.0 + noise.next(180.0);
        f.timeS = t + k;
        f.trueGeomM = stopM;
        f.truePos = at;
        d.fixes.push_back(f);
    }
    // Moves the rest of the drive so that its first fix comes one second after the last standing
    // one. With a stop of 600 s at 985 m, the last fix before it is at 975 m and t = 65, standing
    // lasts from 66 to 665, and the fix at 990 m moves from 66 to 666.
    const double shift = t + standS + 1 - [&] {
        for (const DriveFix &f : moving)
            if (f.trueGeomM >= stopM)
                return f.timeS;
        return 0.0;
    }();
    for (const DriveFix &f : moving)
        if (f.trueGeomM >= stopM) {
            DriveFix g = f;
            g.timeS += shift;
            d.fixes.push_back(g);
        }
    // Standing fixes carry exactly stopM, so a middle leg one millimetre long holds them while the
    // resumed drive falls into the next.
    d.legsFromM = {0, stopM, stopM + 1e-3};
    return d;
}

} // namespace corvane::nav::streams
