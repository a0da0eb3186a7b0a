#pragma once

#include "nav/geo.h"

#include <vector>

namespace corvane::mapgen {

// The roads the demo drives on, in the south of the test country: a 20 km motorway (the A1) from
// the town of Ayton to Beeford with a vertex every 20 m; a slip road that leaves it at 5 km, runs
// 60 m to its right and comes back at 6.5 km; and at 12 km a road leading away to the left for
// 3 km, which turns and comes back on a carriageway 40 m beside itself to the same junction. The
// test country draws them, the demo's router routes over them.
struct DemoRoads {
    static constexpr double kStepM = 20;
    static constexpr double kMotorwayM = 20'000;
    static constexpr double kSlipFromM = 5'000;
    static constexpr double kSlipToM = 6'500;
    static constexpr double kAwayAtM = 12'000;
    static constexpr double kAwayM = 3'000;

    // Ayton first, Beeford last.
    std::vector<nav::Point> motorway;
    // From the motorway's vertex at 5 km to its vertex at 6.5 km, both included.
    std::vector<nav::Point> slip;
    // From the junction at 12 km out to the turn, the junction included.
    std::vector<nav::Point> awayOut;
    // From the turn (awayOut's last vertex) back to the junction, both included.
    std::vector<nav::Point> awayBack;

    // The index of the motorway's vertex nearest to `alongM` metres from Ayton.
    static int index(double alongM);
    // The motorway's vertex `alongM` metres from Ayton (clamped to its ends).
    nav::Point onMotorway(double alongM) const;
    // The point `metres` to the right of the motorway (facing Beeford) at `alongM`.
    nav::Point beside(double alongM, double metres) const;
};

const DemoRoads &demoRoads();

// A place beside the demo motorway that the demo's server announces: the road stops, the
// parkings among them and the cameras, by metres from Ayton and metres to the right.
struct DemoRoadside {
    const char *id;
    const char *kind; // "truck_parking", "rest_area", "fuel_station", "rest_parking", "truck_stop",
                      // "speed_camera", "red_light_camera"
    const char *nameBg;
    const char *nameEn;
    double alongM;
    double asideM;
    int maxspeed = 0; // of a speed camera
};
const std::vector<DemoRoadside> &demoRoadside();
// The roadside place of an id of demoRoadside(); throws std::out_of_range for another.
const DemoRoadside &demoRoadside(const char *id);
// Where a roadside place lies.
nav::Point placeOf(const DemoRoadside &place);

} // namespace corvane::mapgen
