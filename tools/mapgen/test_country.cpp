/*
 * Builds an invented country in memory and cuts it into encoded vector tiles. The first call of
 * world fills one list of features in Web Mercator unit coordinates, and later calls only read it.
 * generateTile walks that list, drops what the zoom or bounding box rules out, clips the rest to
 * the tile plus a small buffer, rounds it to the tile's grid and encodes it by layer. The provider
 * serves single tiles this way, while generateTestCountry loops over the country's box. Random
 * shapes share one seeded generator, so the order in which features are made decides their look.
 */
#include "test_country.h"

#include "demo_roads.h"
#include "map/mvt_writer.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace corvane::mapgen {

using map::FeatureValue;
using map::GeometryType;
using Props = std::vector<std::pair<std::string, FeatureValue>>;
using Part = std::vector<QPointF>;

namespace {

constexpr double kPi = std::numbers::pi;

// Web Mercator unit coordinates (0..1 across the world, y down).
QPointF unit(double lon, double lat)
{
    // Longitude 0 and latitude 0 land on (0.5, 0.5), and larger latitudes give smaller y. At the
    // poles s is 1 or -1 and the logarithm is no longer finite, so latitudes must stay well short
    // of 90 degrees.
    const double s = std::sin(lat * kPi / 180);
    return {(lon + 180) / 360, 0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi)};
}

// One map object before tiling. For polygons the first part is the outline and the later ones are
// its holes; generateTile depends on that order.
struct Feature {
    std::string layer;
    GeometryType type;
    std::vector<Part> parts; // unit coordinates
    Props props;
    // The feature is left out of every tile below this level; 0 shows it everywhere.
    int minZoom = 0;
    // Bounds of all parts in unit coordinates, filled by World::add. Points and straight
    // north-south or east-west lines give it no width or no height.
    QRectF box;
};

// Turns the literal into a std::string first, so that the property holds text of its own and not a
// pointer.
FeatureValue text(const char *s) { return std::string(s); }

// Takes the properties by value and appends both names after those already given, so callers can
// pass a braced list and keep nothing.
Props named(const std::string &bg, const std::string &en, Props more = {})
{
    more.emplace_back("name", bg);
    more.emplace_back("name:en", en);
    return more;
}

struct World {
    std::vector<Feature> features;

    // The zoom is only a lower limit; a feature stays visible at all higher levels. The strings
    // and lists are taken over by moving.
    void add(std::string layer, GeometryType type, std::vector<Part> parts, Props props, int minZoom = 0)
    {
        Feature f{std::move(layer), type, std::move(parts), std::move(props), minZoom, {}};
        // Starts inside out, far beyond the 0..1 range, so the first point sets all four sides. A
        // feature without points keeps its left side at 1e9 and therefore fails the box test in
        // generateTile.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const Part &p : f.parts) {
            for (const QPointF &q : p) {
                x0 = std::min(x0, q.x());
                y0 = std::min(y0, q.y());
                x1 = std::max(x1, q.x());
                y1 = std::max(y1, q.y());
            }
        }
        f.box = QRectF(QPointF(x0, y0), QPointF(x1, y1));
        features.push_back(std::move(f));
    }
    // A ring in lon/lat turned into an outline that turns clockwise on screen.
    static Part ring(std::vector<std::pair<double, double>> lonLat)
    {
        // Converts first and measures afterwards, because the conversion flips the vertical axis
        // and with it the turning direction.
        Part p;
        for (auto [lon, lat] : lonLat)
            p.push_back(unit(lon, lat));
        // Shoelace sum, twice the signed area. With y pointing down a positive sum means clockwise
        // on screen: (0,0), (1,0), (1,1), (0,1) gives 2. A negative sum reverses the points, so
        // callers may list corners either way round. The last point is not repeated; the sum joins
        // it to the first.
        double a = 0;
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
            a += p[j].x() * p[i].y() - p[i].x() * p[j].y();
        if (a < 0)
            std::reverse(p.begin(), p.end());
        return p;
    }
    // Keeps the points in the order given and does not close them, so a closed line has to repeat
    // its first point itself.
    static Part line(std::vector<std::pair<double, double>> lonLat)
    {
        Part p;
        for (auto [lon, lat] : lonLat)
            p.push_back(unit(lon, lat));
        return p;
    }
    static Part hole(std::vector<std::pair<double, double>> lonLat)
    {
        // Lets ring settle the direction and then turns it round. Vector tiles tell a hole from a
        // new outline by its opposite winding.
        Part p = ring(std::move(lonLat));
        std::reverse(p.begin(), p.end());
        return p;
    }
};

// A blob round a centre: `n` points at radii varied by the generator.
std::vector<std::pair<double, double>> blob(double lon, double lat, double rLon, double rLat, int n, std::mt19937 &rng)
{
    // One draw per point, so a blob uses up `n` draws and changing `n` shifts all shapes made
    // after it with the same generator.
    std::uniform_real_distribution<double> wobble(0.75, 1.2);
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        const double w = wobble(rng);
        // The same factor scales both axes, so a point moves along its own ray from the centre.
        // The angles keep rising, hence the outline cannot cross itself.
        out.emplace_back(lon + std::cos(a) * rLon * w, lat + std::sin(a) * rLat * w);
    }
    return out;
}

// Swaps the order on the way: nav::Point is built with latitude first, while the pairs used here
// hold longitude first.
std::vector<std::pair<double, double>> lonLat(const std::vector<nav::Point> &line)
{
    std::vector<std::pair<double, double>> out;
    out.reserve(line.size());
    for (const nav::Point &p : line)
        out.emplace_back(p.lng, p.lat);
    return out;
}

// A small town round `centre`: its built-up area, a grid of streets named "<bg> n" and
// "<en> n" (every third a wider one), and its name.
void addTown(World &w, nav::Point centre, const char *bg, const char *en, const char *streetBg, const char *streetEn)
{
    // Half the town's width and height in degrees. The residential box and the street grid below
    // are fractions of these, so the town scales as a whole.
    const double rLon = 0.012, rLat = 0.008;
    std::vector<std::pair<double, double>> area;
    for (int i = 0; i < 24; ++i) {
        const double a = 2 * kPi * i / 24;
        // The sine of three times the angle bulges the outline in three places, by up to 15
        // percent and in longitude only. No random numbers are used, so both towns have the same
        // shape.
        area.emplace_back(centre.lng + std::cos(a) * rLon * (1 + 0.15 * std::sin(3 * a)), centre.lat + std::sin(a) * rLat);
    }
    w.add("landcover", GeometryType::Polygon, {World::ring(area)}, {{"kind", text("urban_area")}});
    w.add("landuse", GeometryType::Polygon,
          {World::ring({{centre.lng - rLon * 0.6, centre.lat - rLat * 0.6}, {centre.lng + rLon * 0.6, centre.lat - rLat * 0.6},
                        {centre.lng + rLon * 0.6, centre.lat + rLat * 0.6}, {centre.lng - rLon * 0.6, centre.lat + rLat * 0.6}})},
          {{"kind", text("residential")}}, 9);
    const int cols = 6, rows = 5;
    // The grid spans 1.4 radii, 0.7 to each side of the centre: 0.012 * 1.4 / 6 gives columns
    // 0.0028 degrees apart.
    const double stepLon = rLon * 1.4 / cols, stepLat = rLat * 1.4 / rows;
    const double lon0 = centre.lng - stepLon * cols / 2, lat0 = centre.lat - stepLat * rows / 2;
    // Runs on through both loops, so each street has its own number: 1 to 7 for the seven running
    // north-south, 8 to 13 for the six running east-west.
    int n = 0;
    const auto street = [&](std::vector<std::pair<double, double>> pts, bool wide) {
        ++n;
        w.add("roads", GeometryType::LineString, {World::line(std::move(pts))},
              named(std::string(streetBg) + " " + std::to_string(n), std::string(streetEn) + " " + std::to_string(n),
                    {{"kind", text(wide ? "medium_road" : "minor_road")}}),
              wide ? 10 : 12);
    };
    // Both ends are included, since six columns of blocks need seven streets. Streets 0, 3 and 6
    // are wide and show from level 10, the others from 12.
    for (int i = 0; i <= cols; ++i)
        street({{lon0 + i * stepLon, lat0}, {lon0 + i * stepLon, lat0 + rows * stepLat}}, i % 3 == 0);
    for (int j = 0; j <= rows; ++j)
        street({{lon0, lat0 + j * stepLat}, {lon0 + cols * stepLon, lat0 + j * stepLat}}, j % 3 == 0);
    w.add("places", GeometryType::Point, {{unit(centre.lng, centre.lat)}},
          named(bg, en, {{"kind", text("locality")}, {"kind_detail", text("town")}}), 5);
}

// The roads of the demo's drive and what its server announces along them: the A1 from Ayton to
// Beeford and on north to the A1 of the capital, its slip road, the road leading away to
// Primerno, the two towns and three villages, the lay-bys of the parkings, and the road stops and
// cameras as points of interest.
void addDemoRoads(World &w)
{
    const DemoRoads &roads = demoRoads();
    const auto road = [&](std::vector<std::pair<double, double>> pts, Props props, int minZoom) {
        w.add("roads", GeometryType::LineString, {World::line(std::move(pts))}, std::move(props), minZoom);
    };
    addTown(w, roads.motorway.front(), "Ейтън", "Ayton", "ул. Явор", "Yavor Street");
    addTown(w, roads.motorway.back(), "Бийфорд", "Beeford", "ул. Бор", "Bor Street");
    road(lonLat(roads.motorway), {{"kind", text("highway")}, {"ref", text("A1")}}, 0);
    // Carries the motorway on from the town at its far end. The last point, 23.5, 42.66, is also a
    // corner of the capital's motorway in world, so the two meet there; move both together.
    const nav::Point beeford = roads.motorway.back();
    road({{beeford.lng, beeford.lat}, {23.504, 42.60}, {23.503, 42.63}, {23.5, 42.66}},
         {{"kind", text("highway")}, {"ref", text("A1")}}, 0);
    road(lonLat(roads.slip), {{"kind", text("highway")}, {"is_link", true}}, 10);
    for (const auto *away : {&roads.awayOut, &roads.awayBack})
        road(lonLat(*away),
             named("път Примерно", "Primerno Road", {{"kind", text("major_road")}, {"kind_detail", text("secondary")}}), 8);
    // The villages beside the motorway and at the end of the road leading away.
    const nav::Point turn = roads.awayOut.back(), before = roads.awayOut[roads.awayOut.size() - 2];
    // Follows the direction of the road's last segment for another 20 times its length. If that
    // segment runs 0.001 degrees east, the village lies 0.02 degrees further east.
    const nav::Point primerno{turn.lat + (turn.lat - before.lat) * 20, turn.lng + (turn.lng - before.lng) * 20};
    struct Village {
        const char *bg, *en;
        nav::Point at;
    };
    for (const Village &v : {Village{"Сейдж", "Sage", roads.beside(10'000, 700)},
                             Village{"Тилбъри", "Tilbury", roads.beside(16'000, 700)},
                             Village{"Примерно", "Primerno", primerno}})
        w.add("places", GeometryType::Point, {{unit(v.at.lng, v.at.lat)}},
              named(v.bg, v.en, {{"kind", text("neighbourhood")}, {"kind_detail", text("village")}}), 9);
    // The roadside: a lay-by to each place beside the motorway, and every place as a point.
    for (const DemoRoadside &place : demoRoadside()) {
        const nav::Point at = placeOf(place);
        // A place with no sideways offset lies on the motorway itself and gets no lay-by.
        if (place.asideM != 0) {
            // The lay-by leaves the motorway 200 before the place and rejoins it 200 after,
            // reaching its full offset 100 before and after. A place at 5000 gives 4800, 4900,
            // 5000, 5100 and 5200.
            const nav::Point in = roads.onMotorway(place.alongM - 200), out = roads.onMotorway(place.alongM + 200);
            const nav::Point a = roads.beside(place.alongM - 100, place.asideM), b = roads.beside(place.alongM + 100, place.asideM);
            road({{in.lng, in.lat}, {a.lng, a.lat}, {at.lng, at.lat}, {b.lng, b.lat}, {out.lng, out.lat}},
                 named(place.nameBg, place.nameEn, {{"kind", text("minor_road")}, {"kind_detail", text("service")}}), 12);
        }
        Props props = named(place.nameBg, place.nameEn, {{"kind", text(place.kind)}, {"id", text(place.id)}});
        // The property is left out when there is no limit, so a reader of the tile never meets a
        // limit of zero.
        if (place.maxspeed > 0)
            props.emplace_back("maxspeed", double(place.maxspeed));
        w.add("pois", GeometryType::Point, {{unit(at.lng, at.lat)}}, std::move(props), 12);
    }
}

const World &world()
{
    // A function-local static is initialised once, even when several threads arrive together. The
    // first tile asked for pays for building everything.
    static const World w = [] {
        World w;
        // The fixed seed makes every run draw the same numbers. An added or removed draw changes
        // all random shapes that follow it.
        std::mt19937 rng(29);
        using TC = TestCountry;
        // Middle of the box, 23.45 and 42.725, which is not the capital's position.
        const double cLon = (TC::kWest + TC::kEast) / 2, cLat = (TC::kSouth + TC::kNorth) / 2;
        // The country and its border.
        auto outline = blob(cLon, cLat, (TC::kEast - TC::kWest) / 2 * 0.85, (TC::kNorth - TC::kSouth) / 2 * 0.85, 48, rng);
        // The south reaches down round the demo's roads.
        for (auto &[lon, lat] : outline)
            if (lon > 23.15 && lon < 23.65 && lat < cLat)
                lat = std::min(lat, 42.47);
        w.add("earth", GeometryType::Polygon, {World::ring(outline)}, {{"kind", text("earth")}});
        // The polygon above joins its last point to the first by itself, but a line does not.
        // Without the repeated point the border would have a gap.
        auto closed = outline;
        closed.push_back(outline.front());
        w.add("boundaries", GeometryType::LineString, {World::line(closed)}, {{"kind", text("country")}, {"kind_detail", 2.0}});
        w.add("places", GeometryType::Point, {{unit(cLon + 0.15, cLat + 0.12)}},
              named("Тестия", "Testia", {{"kind", text("country")}}));
        // Forests, farmland and the capital's urban area.
        for (int i = 0; i < 7; ++i) {
            std::uniform_real_distribution<double> lon(TC::kWest + 0.15, TC::kEast - 0.15), lat(TC::kSouth + 0.1, TC::kNorth - 0.1);
            const double fx = lon(rng), fy = lat(rng);
            // Too close to the capital, so no blob is made. The counter still advances, which
            // means that fewer than seven may result.
            if (std::abs(fx - TC::kCityLon) < 0.08 && std::abs(fy - TC::kCityLat) < 0.06)
                continue;
            // Rounds 2 and 5 become farmland, the others forest.
            w.add("landcover", GeometryType::Polygon, {World::ring(blob(fx, fy, 0.06, 0.04, 24, rng))},
                  {{"kind", text(i % 3 == 2 ? "farmland" : "forest")}});
        }
        w.add("landcover", GeometryType::Polygon, {World::ring(blob(TC::kCityLon, TC::kCityLat, 0.07, 0.05, 32, rng))},
              {{"kind", text("urban_area")}});
        // Land use in and round the capital.
        w.add("landuse", GeometryType::Polygon, {World::ring(blob(TC::kCityLon + 0.045, TC::kCityLat + 0.03, 0.015, 0.01, 16, rng))},
              {{"kind", text("park")}}, 9);
        w.add("landuse", GeometryType::Polygon, {World::ring(blob(TC::kCityLon - 0.05, TC::kCityLat - 0.035, 0.02, 0.012, 12, rng))},
              {{"kind", text("industrial")}}, 9);
        w.add("landuse", GeometryType::Polygon,
              {World::ring({{TC::kCityLon - 0.035, TC::kCityLat - 0.025}, {TC::kCityLon + 0.035, TC::kCityLat - 0.025},
                            {TC::kCityLon + 0.035, TC::kCityLat + 0.025}, {TC::kCityLon - 0.035, TC::kCityLat + 0.025}})},
              {{"kind", text("residential")}}, 9);
        // A lake with an island, and a river through the capital.
        w.add("water", GeometryType::Polygon,
              {World::ring(blob(23.62, 42.58, 0.05, 0.03, 28, rng)), World::hole(blob(23.63, 42.585, 0.01, 0.006, 8, rng))},
              named("Бистро езеро", "Lake Bistro", {{"kind", text("lake")}}));
        // A single point carries the lake's name once, whereas the polygon is cut into a piece for
        // every tile it crosses.
        w.add("water", GeometryType::Point, {{unit(23.60, 42.575)}}, named("Бистро езеро", "Lake Bistro", {{"kind", text("lake")}}), 11);
        std::vector<std::pair<double, double>> river;
        for (int i = 0; i <= 40; ++i) {
            const double t = i / 40.0;
            // A straight course from west to east with a sine swing of 0.02 degrees to either
            // side. Over the whole length the angle reaches 12 radians, just under two full waves.
            river.emplace_back(23.05 + 0.55 * t, 42.62 + 0.1 * t + 0.02 * std::sin(t * 12));
        }
        w.add("water", GeometryType::LineString, {World::line(river)}, named("Искра", "Iskra", {{"kind", text("river")}}));
        // Towns and villages.
        struct Place {
            const char *bg, *en, *detail;
            double lon, lat;
        };
        const Place places[] = {
            {"Тестоград", "Testograd", "city", TC::kCityLon, TC::kCityLat},
            {"Северен", "Severen", "town", 23.55, 42.88},
            {"Южна", "Yuzhna", "town", 23.70, 42.55},
            {"Западно", "Zapadno", "town", 23.12, 42.80},
            {"Брезово", "Brezovo", "village", 23.40, 42.82},
            {"Липница", "Lipnitsa", "village", 23.25, 42.58},
            {"Камен дол", "Kamen Dol", "village", 23.78, 42.76},
            {"Ручей", "Ruchey", "village", 23.48, 42.64},
            {"Център", "Tsentar", "suburb", TC::kCityLon + 0.004, TC::kCityLat + 0.002},
            {"Изток", "Iztok", "suburb", TC::kCityLon + 0.03, TC::kCityLat + 0.01},
            {"Запад", "Zapad", "suburb", TC::kCityLon - 0.03, TC::kCityLat - 0.008},
        };
        for (const Place &p : places) {
            const std::string d = p.detail;
            // Villages and suburbs share the last case and appear from level 9.
            const int minZoom = d == "city" ? 0 : d == "town" ? 5 : 9;
            w.add("places", GeometryType::Point, {{unit(p.lon, p.lat)}},
                  named(p.bg, p.en, {{"kind", text(d == "city" || d == "town" ? "locality" : "neighbourhood")}, {"kind_detail", d}}),
                  minZoom);
        }
        // Motorway west to east with a tunnel, trunk and secondary roads to the towns, a railway.
        const auto road = [&](std::vector<std::pair<double, double>> pts, Props props, int minZoom) {
            w.add("roads", GeometryType::LineString, {World::line(std::move(pts))}, std::move(props), minZoom);
        };
        // The motorway is three features because properties such as the tunnel flag hold for a
        // whole feature. Each piece starts at the point where the one before it ends, so no gap
        // shows.
        road({{23.02, 42.66}, {23.2, 42.68}, {TC::kCityLon - 0.02, TC::kCityLat - 0.015}}, {{"kind", text("highway")}, {"ref", text("A1")}}, 0);
        road({{TC::kCityLon - 0.02, TC::kCityLat - 0.015}, {TC::kCityLon + 0.03, TC::kCityLat - 0.02}},
             {{"kind", text("highway")}, {"ref", text("A1")}, {"is_tunnel", true}}, 0);
        road({{TC::kCityLon + 0.03, TC::kCityLat - 0.02}, {23.5, 42.66}, {23.7, 42.58}, {23.88, 42.56}},
             {{"kind", text("highway")}, {"ref", text("A1")}}, 0);
        road({{TC::kCityLon, TC::kCityLat}, {23.4, 42.76}, {23.55, 42.88}},
             named("бул. Северен", "Severen Boulevard", {{"kind", text("major_road")}, {"kind_detail", text("trunk")}, {"ref", text("I-1")}}), 4);
        road({{TC::kCityLon, TC::kCityLat}, {23.2, 42.75}, {23.12, 42.80}},
             named("бул. Западен", "Zapaden Boulevard", {{"kind", text("major_road")}, {"kind_detail", text("primary")}, {"ref", text("I-6")}}), 4);
        // The corners repeat the coordinates of towns and villages in the list above. Moving a
        // place there means moving it here as well.
        road({{23.55, 42.88}, {23.78, 42.76}, {23.70, 42.55}},
             named("път Планински", "Planinski Road", {{"kind", text("major_road")}, {"kind_detail", text("secondary")}, {"ref", text("II-81")}}), 6);
        road({{23.12, 42.80}, {23.25, 42.58}, {23.48, 42.64}},
             named("път Равнинен", "Ravninen Road", {{"kind", text("major_road")}, {"kind_detail", text("tertiary")}}), 6);
        road({{23.05, 42.70}, {TC::kCityLon, TC::kCityLat + 0.012}, {23.6, 42.75}, {23.85, 42.9}}, {{"kind", text("rail")}}, 8);
        // The capital: a street grid with named streets, a path through the park, and blocks of buildings.
        const double stepLon = 0.0019, stepLat = 0.0014;
        const int cols = 36, rows = 30;
        // South-west corner of the grid, which is centred on the capital: 36 steps of 0.0019 make
        // it 0.0684 degrees wide.
        const double lon0 = TC::kCityLon - stepLon * cols / 2, lat0 = TC::kCityLat - stepLat * rows / 2;
        for (int i = 0; i <= cols; ++i) {
            const double lon = lon0 + i * stepLon;
            // Every sixth street is a main one. The names count from 1, so index 6 is main and is
            // called number 7.
            const bool main = i % 6 == 0;
            const std::string bg = "ул. Липа " + std::to_string(i + 1), en = "Lipa Street " + std::to_string(i + 1);
            road({{lon, lat0}, {lon, lat0 + rows * stepLat}},
                 named(bg, en, {{"kind", text(main ? "medium_road" : "minor_road")}}), main ? 10 : 12);
        }
        for (int j = 0; j <= rows; ++j) {
            const double lat = lat0 + j * stepLat;
            const bool main = j % 6 == 0;
            const std::string bg = "ул. Бреза " + std::to_string(j + 1), en = "Breza Street " + std::to_string(j + 1);
            road({{lon0, lat}, {lon0 + cols * stepLon, lat}}, named(bg, en, {{"kind", text(main ? "medium_road" : "minor_road")}}),
                 main ? 10 : 12);
        }
        road({{TC::kCityLon + 0.03, TC::kCityLat + 0.02}, {TC::kCityLon + 0.045, TC::kCityLat + 0.032}, {TC::kCityLon + 0.06, TC::kCityLat + 0.035}},
             {{"kind", text("path")}}, 14);
        std::uniform_real_distribution<double> jitter(0.0, 1.0);
        for (int i = 0; i < cols; ++i) {
            for (int j = 0; j < rows; ++j) {
                const double bx = lon0 + i * stepLon, by = lat0 + j * stepLat;
                // Denser near the centre.
                const double d = std::hypot((i - cols / 2.0) / cols, (j - rows / 2.0) / rows);
                const int per = d < 0.2 ? 3 : d < 0.35 ? 2 : 1;
                // Buildings share the middle 80 percent of the block; the tenth left on each side
                // keeps them off the streets.
                const double cw = (stepLon * 0.8) / per, ch = (stepLat * 0.8) / per;
                for (int a = 0; a < per; ++a) {
                    for (int b = 0; b < per; ++b) {
                        // Each cell keeps 8 percent free on every side, and 0.08 + 0.84 + 0.08
                        // fills it exactly, so neighbours never touch.
                        const double x0 = bx + stepLon * 0.1 + a * cw + cw * 0.08, y0 = by + stepLat * 0.1 + b * ch + ch * 0.08;
                        const double w0 = cw * 0.84, h0 = ch * 0.84;
                        // One draw per building, cut down to 0..3. The last branch takes 3 and
                        // anything else.
                        const int shape = int(jitter(rng) * 4);
                        std::vector<Part> parts;
                        // Maps a shape drawn in a 1 by 1 square onto the building's rectangle, so
                        // the four shapes fit any size.
                        const auto at = [&](double u, double v) { return std::pair{x0 + u * w0, y0 + v * h0}; };
                        if (shape == 0) { // courtyard, corners cut
                            parts = {World::ring({at(0.1, 0), at(0.9, 0), at(1, 0.1), at(1, 0.9), at(0.9, 1), at(0.1, 1),
                                                  at(0, 0.9), at(0, 0.1)}),
                                     World::hole({at(0.3, 0.3), at(0.7, 0.3), at(0.7, 0.7), at(0.3, 0.7)})};
                        } else if (shape == 1) { // stairs
                            parts = {World::ring({at(0, 0), at(1, 0), at(1, 0.4), at(0.8, 0.4), at(0.8, 0.7), at(0.5, 0.7),
                                                  at(0.5, 1), at(0.2, 1), at(0.2, 0.8), at(0, 0.8)})};
                        } else if (shape == 2) { // U
                            parts = {World::ring({at(0, 0), at(1, 0), at(1, 1), at(0.7, 1), at(0.7, 0.4), at(0.3, 0.4),
                                                  at(0.3, 1), at(0, 1)})};
                        } else { // plus
                            parts = {World::ring({at(0.3, 0), at(0.7, 0), at(0.7, 0.3), at(1, 0.3), at(1, 0.7), at(0.7, 0.7),
                                                  at(0.7, 1), at(0.3, 1), at(0.3, 0.7), at(0, 0.7), at(0, 0.3), at(0.3, 0.3)})};
                        }
                        w.add("buildings", GeometryType::Polygon, std::move(parts), {{"kind", text("building")}}, 14);
                    }
                }
            }
        }
        // Draws nothing from the generator, so changes to the demo's roads leave the random shapes
        // as they are.
        addDemoRoads(w);
        return w;
    }();
    return w;
}

// Sutherland-Hodgman against one edge of the box.
Part clipRing(const Part &ring, const QRectF &box)
{
    Part out = ring;
    // Each pass cuts the result of the previous one by a single side of the box. A ring wholly
    // beyond one side becomes empty and ends the loop early.
    for (int edge = 0; edge < 4 && !out.empty(); ++edge) {
        const auto inside = [&](QPointF p) {
            switch (edge) {
            case 0: return p.x() >= box.left();
            case 1: return p.x() <= box.right();
            case 2: return p.y() >= box.top();
            default: return p.y() <= box.bottom();
            }
        };
        // Only called when one point is inside the side and the other is not, so the two differ on
        // that axis and the divisor is not zero. From x 2 to x 6 with the left side at 3, t is
        // 0.25.
        const auto cross = [&](QPointF a, QPointF b) {
            double t;
            switch (edge) {
            case 0: t = (box.left() - a.x()) / (b.x() - a.x()); break;
            case 1: t = (box.right() - a.x()) / (b.x() - a.x()); break;
            case 2: t = (box.top() - a.y()) / (b.y() - a.y()); break;
            default: t = (box.bottom() - a.y()) / (b.y() - a.y()); break;
            }
            return a + (b - a) * t;
        };
        Part in = std::move(out);
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            // The remainder joins the last point to the first, so the closing side of the ring is
            // clipped too.
            const QPointF a = in[i], b = in[(i + 1) % in.size()];
            // Keeps inside points and adds a crossing wherever the ring passes the side. A ring
            // that leaves and returns stays one ring, joined along the box's edge.
            if (inside(a)) {
                out.push_back(a);
                if (!inside(b))
                    out.push_back(cross(a, b));
            } else if (inside(b)) {
                out.push_back(cross(a, b));
            }
        }
    }
    return out;
}

// The pieces of a line inside the box.
std::vector<Part> clipLine(const Part &line, const QRectF &box)
{
    std::vector<Part> out;
    Part current;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        QPointF a = line[i], b = line[i + 1];
        // Liang-Barsky.
        double t0 = 0, t1 = 1;
        const QPointF d = b - a;
        bool visible = true;
        // Narrows the visible stretch t0..t1 of the segment by one side; false means nothing is
        // left. Negative p means the segment enters across this side, positive that it leaves.
        // From x 0 to x 10 in a box from 2 to 6, the left side raises t0 to 0.2 and the right side
        // lowers t1 to 0.6.
        const auto edge = [&](double p, double q) {
            // Parallel to this side, so there is no crossing and a division by zero is avoided;
            // only the side on which it lies counts.
            if (p == 0)
                return q >= 0;
            const double r = q / p;
            if (p < 0) {
                if (r > t1)
                    return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0)
                    return false;
                t1 = std::min(t1, r);
            }
            return true;
        };
        visible = edge(-d.x(), a.x() - box.left()) && edge(d.x(), box.right() - a.x()) && edge(-d.y(), a.y() - box.top())
            && edge(d.y(), box.bottom() - a.y());
        if (!visible) {
            if (current.size() > 1)
                out.push_back(std::move(current));
            // A moved-from vector has no promised content, so it is emptied before it is used
            // again.
            current.clear();
            continue;
        }
        const QPointF p0 = a + d * t0, p1 = a + d * t1;
        // Joins on to the current piece when the segment starts where the last one ended;
        // otherwise a new piece begins. The comparison of QPointF is approximate, which absorbs
        // rounding in the computed end point.
        if (current.empty() || current.back() != p0) {
            if (current.size() > 1)
                out.push_back(std::move(current));
            current = {p0};
        }
        current.push_back(p1);
        // The segment ends at the box's edge, so the piece is finished even if a later segment
        // comes back in.
        if (t1 < 1) {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    if (current.size() > 1)
        out.push_back(std::move(current));
    return out;
}

} // namespace

void cityTile(int z, int &x, int &y)
{
    // At level z the world is 2^z tiles wide, and the whole part of the scaled position is the
    // tile's number. At level 14, x is 9253.32 and gives tile 9253.
    const QPointF u = unit(TestCountry::kCityLon, TestCountry::kCityLat) * std::exp2(z);
    x = int(u.x());
    y = int(u.y());
}

std::string generateTile(int z, int x, int y)
{
    const double n = std::exp2(z);
    constexpr double kExtent = 4096, kBuffer = 64;
    const QRectF tileBox(x / n, y / n, 1 / n, 1 / n);
    // The buffer of 64 grid units in unit coordinates, 1/64 of a tile. Lines and areas run on that
    // far past the edge, so that strokes and outlines made by the cut do not show at the seams.
    const double pad = kBuffer / kExtent / n;
    const QRectF clipBox = tileBox.adjusted(-pad, -pad, pad, pad);
    std::vector<map::TileLayerBuilder> layers;
    // Finds the layer by name or starts it on first use. The reference holds only until another
    // layer is added, as the vector may then move, so use it at once.
    const auto builder = [&](const std::string &name) -> map::TileLayerBuilder & {
        for (auto &b : layers) {
            if (b.name() == name)
                return b;
        }
        layers.emplace_back(name);
        return layers.back();
    };
    // Moves unit coordinates to whole grid units counted from the tile's corner: halfway across is
    // 2048, and the buffer reaches from -64 to 4160. Neighbouring points that round to the same
    // place are merged, so a tiny shape can come out with too few points and the callers must
    // check.
    const auto toTile = [&](const Part &p) {
        Part out;
        out.reserve(p.size());
        for (const QPointF &q : p) {
            const QPointF t((q.x() * n - x) * kExtent, (q.y() * n - y) * kExtent);
            const QPointF r(std::round(t.x()), std::round(t.y()));
            if (out.empty() || out.back() != r)
                out.push_back(r);
        }
        return out;
    };
    for (const Feature &f : world().features) {
        // Boxes of straight lines have no width or height: compared edge to edge.
        if (f.minZoom > z || f.box.left() > clipBox.right() || f.box.right() < clipBox.left() || f.box.top() > clipBox.bottom()
            || f.box.bottom() < clipBox.top())
            continue;
        std::vector<Part> parts;
        if (f.type == GeometryType::Point) {
            // Tests the bare tile, not the buffered box, so the buffer does not repeat a place in
            // the neighbouring tiles. Point features hold exactly one point.
            if (tileBox.contains(f.parts[0][0]))
                parts.push_back(toTile(f.parts[0]));
        } else if (f.type == GeometryType::LineString) {
            for (const Part &p : f.parts) {
                for (const Part &piece : clipLine(p, clipBox)) {
                    Part t = toTile(piece);
                    // A piece that only touches a corner or is shorter than a grid unit shrinks to
                    // one point and is dropped.
                    if (t.size() > 1)
                        parts.push_back(std::move(t));
                }
            }
        } else {
            for (const Part &p : f.parts) {
                Part t = toTile(clipRing(p, clipBox));
                // An area needs three points. A hole that fails this is merely skipped, so the
                // building or lake is drawn solid.
                if (t.size() > 2)
                    parts.push_back(std::move(t));
                else if (&p == &f.parts.front())
                    break; // an outline outside the tile takes its holes with it
            }
        }
        if (!parts.empty())
            builder(f.layer).add(f.type, std::move(parts), f.props);
    }
    // The empty string is the sign for a tile without content, on which provide and
    // generateTestCountry both rely.
    if (layers.empty())
        return {};
    map::VectorTile tile;
    for (auto &b : layers)
        tile.layers.push_back(b.take());
    return map::encodeVectorTile(tile);
}

QCoro::Task<QByteArray> TestCountryProvider::provide(int z, int x, int y)
{
    // Awaits nothing, so the tile is made in one go without handing control back to the event
    // loop.
    const std::string bytes = generateTile(z, x, y);
    if (bytes.empty())
        throw map::TileProviderError("no tile", 404);
    // Copies the bytes, since the string ends with this coroutine. The length is passed because
    // encoded data can contain zero bytes.
    co_return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

std::vector<GeneratedTile> generateTestCountry(int minZoom, int maxZoom)
{
    std::vector<GeneratedTile> out;
    // The north-west corner has the smallest x and y because y grows southwards, so both loops
    // count upwards from it.
    const QPointF nw = unit(TestCountry::kWest, TestCountry::kNorth), se = unit(TestCountry::kEast, TestCountry::kSouth);
    for (int z = minZoom; z <= maxZoom; ++z) {
        const double n = std::exp2(z);
        // Both end tiles are included, as the box usually ends inside them; level 14 runs from
        // column 9238 to 9279. Only tiles touching the box are tried, so new features belong
        // inside it.
        for (int x = int(nw.x() * n); x <= int(se.x() * n); ++x) {
            for (int y = int(nw.y() * n); y <= int(se.y() * n); ++y) {
                std::string bytes = generateTile(z, x, y);
                if (!bytes.empty())
                    out.push_back({z, x, y, std::move(bytes)});
            }
        }
    }
    return out;
}

} // namespace corvane::mapgen
