/*
 * Computes the demo's roads as points and lists the places beside them. The motorway is laid out
 * first, step by step along a changing bearing; the slip road and the road leading away are then
 * derived from its vertices, so they meet it at exactly the same points. Distances along the
 * motorway become vertex indexes through DemoRoads::index(), and roadside places are located
 * through the same vertices. Roads and places are built once, on first use, and shared by
 * reference.
 */
#include "demo_roads.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::mapgen {

namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// `p` moved by metres east and north.
nav::Point moved(nav::Point p, double eastM, double northM)
{
    // Flat approximation, good for short moves. At latitude 42.5 a degree of longitude is about 82
    // km, so 20 m east adds roughly 0.00024 degrees. It fails near the poles, where the cosine
    // nears zero.
    return {p.lat + northM / 110540.0, p.lng + eastM / (111320.0 * std::cos(p.lat * kRad))};
}

// `p` moved `metres` to the right of the direction `bearingDeg`.
nav::Point rightOf(nav::Point p, double bearingDeg, double metres)
{
    // Bearings run clockwise from north, so the sine gives east and the cosine north. Bearing 0
    // with 30 m moves 30 m east; negative metres go left.
    const double h = (bearingDeg + 90) * kRad;
    return moved(p, std::sin(h) * metres, std::cos(h) * metres);
}

DemoRoads make()
{
    using R = DemoRoads;
    DemoRoads r;
    // Gentle curves north-east from Ayton.
    r.motorway = {{42.5, 23.3}};
    // 1000 steps of 20 m give 1001 vertices, indexes 0 to 1000.
    for (double s = 0; s < R::kMotorwayM; s += R::kStepM) {
        const double at = s + R::kStepM / 2;
        // Taken at the middle of the step. The bearing stays between 15 and 105 degrees, so the
        // road keeps heading east and cannot loop.
        const double h = (60.0 + 35.0 * std::sin(2 * std::numbers::pi * at / 9000.0) + 10.0 * std::sin(at / 2300.0)) * kRad;
        r.motorway.push_back(moved(r.motorway.back(), std::sin(h) * R::kStepM, std::cos(h) * R::kStepM));
    }
    const auto &m = r.motorway;
    // Direction from the previous vertex to the next, so `i` must not be the first or last vertex.
    const auto bearingAt = [&m](int i) { return nav::bearingDeg(m[std::size_t(i - 1)], m[std::size_t(i + 1)]); };

    // The slip road, eased in and out.
    const int s0 = R::index(R::kSlipFromM), s1 = R::index(R::kSlipToM);
    r.slip.push_back(m[std::size_t(s0)]);
    for (int i = s0 + 1; i < s1; ++i) {
        // The offset grows over ten vertices and shrinks over the last ten: vertex 251 lies 6 m
        // aside, 260 to 315 the full 60 m, 324 again 6 m.
        const double ease = std::min({1.0, (i - s0) / 10.0, (s1 - i) / 10.0});
        r.slip.push_back(rightOf(m[std::size_t(i)], bearingAt(i), 60 * ease));
    }
    r.slip.push_back(m[std::size_t(s1)]);

    // The road leading away: straight out to the left, a turn, and back beside itself.
    const int a = R::index(R::kAwayAtM);
    const nav::Point junction = m[std::size_t(a)];
    const double out = bearingAt(a) - 90;
    const int steps = int(std::lround(R::kAwayM / R::kStepM));
    r.awayOut.push_back(junction);
    for (int k = 1; k <= steps; ++k)
        r.awayOut.push_back(moved(junction, std::sin(out * kRad) * k * R::kStepM, std::cos(out * kRad) * k * R::kStepM));
    r.awayBack.push_back(r.awayOut.back());
    // Walks from vertex 149 back to 1. The full 40 m hold down to k = 5, then shrink to 8 m at k =
    // 1 to meet the junction.
    for (int k = steps - 1; k >= 1; --k) {
        const double ease = std::min(1.0, k / 5.0);
        // Facing back, minus 40 m to the right is the left, which is the right-hand side of the
        // way out.
        r.awayBack.push_back(rightOf(r.awayOut[std::size_t(k)], out + 180, -40 * ease));
    }
    r.awayBack.push_back(junction);
    return r;
}

} // namespace

// Rounds to the nearest vertex, so 11'800 m gives 590. It does not clamp; the callers do.
int DemoRoads::index(double alongM) { return int(std::lround(alongM / kStepM)); }

nav::Point DemoRoads::onMotorway(double alongM) const
{
    return motorway[std::size_t(std::clamp(index(alongM), 0, int(motorway.size()) - 1))];
}

nav::Point DemoRoads::beside(double alongM, double metres) const
{
    // Kept one vertex away from both ends, because the bearing needs a neighbour on each side.
    const int i = std::clamp(index(alongM), 1, int(motorway.size()) - 2);
    return rightOf(motorway[std::size_t(i)], nav::bearingDeg(motorway[std::size_t(i - 1)], motorway[std::size_t(i + 1)]),
                   metres);
}

const DemoRoads &demoRoads()
{
    static const DemoRoads roads = make();
    return roads;
}

const std::vector<DemoRoadside> &demoRoadside()
{
    static const std::vector<DemoRoadside> places{
        {"s3", "fuel_station", "Петрол Ейтън", "Petrol Ayton", 3'000, 0},
        {"s7", "rest_parking", "Хан Примерно", "Primerno Inn", 7'500, 0},
        {"s10", "truck_parking", "Паркинг Сейдж", "Sage Parking", 10'000, 30},
        {"s16", "rest_area", "Почивка Тилбъри", "Tilbury Rest Area", 16'000, 30},
        {"s18", "truck_stop", "Аутохоф Бийфорд", "Autohof Beeford", 18'500, 0},
        {"c3", "speed_camera", "Камера 90 км/ч", "Speed camera 90 km/h", 3'000, 0, 90},
        {"c9", "speed_camera", "Камера 80 км/ч", "Speed camera 80 km/h", 9'000, 0, 80},
        {"c11", "red_light_camera", "Камера на светофар", "Red-light camera", 11'800, 0},
    };
    return places;
}

const DemoRoadside &demoRoadside(const char *id)
{
    // Compares the text, as equal ids need not share an address.
    for (const DemoRoadside &p : demoRoadside())
        if (std::string_view(p.id) == id)
            return p;
    throw std::out_of_range(std::string("no roadside place ") + id);
}

nav::Point placeOf(const DemoRoadside &place)
{
    const DemoRoads &roads = demoRoads();
    // With no offset the place is exactly a motorway vertex, the ends included. "s10" lies 30 m to
    // the right of vertex 500.
    return place.asideM == 0 ? roads.onMotorway(place.alongM) : roads.beside(place.alongM, place.asideM);
}

} // namespace corvane::mapgen
