// The demo is one place: its routes, positions and roadside lie on the generated test country.
#include "demo_roads.h"
#include "fake_router.h"
#include "map/mvt.h"
#include "test_country.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>

namespace corvane::test {
namespace {

using fakes::FakeRouter;

// The country's tiles at the level the map view reads, decoded as they are asked for.
class CountryAt14 {
public:
    static constexpr int kZ = 14;

    // The feature of `layer` nearest to `p` that `keep` accepts, and its distance in metres;
    // none when the tile holds no such feature.
    struct Near {
        // Starts at infinity, so a search that finds nothing fails each "less than" check on the
        // distance instead of passing as zero.
        double metres = std::numeric_limits<double>::infinity();
        // Both pointers are set together and point into the tiles the CountryAt14 keeps, so a Near
        // must not outlive it.
        const map::TileLayer *layer = nullptr;
        const map::TileFeature *feature = nullptr;
        // Gives an empty string when no feature was found, when the feature lacks the key and when
        // the value is not a string.
        std::string text(const char *key) const
        {
            const map::FeatureValue *v = feature ? layer->property(*feature, key) : nullptr;
            return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : std::string();
        }
    };
    // Searches only the tile that contains `p`: a closer feature held by the neighbouring tile
    // alone is not seen. An empty `keep` accepts every feature.
    Near nearest(nav::Point p, const char *layerName,
                 const std::function<bool(const map::TileLayer &, const map::TileFeature &)> &keep = {})
    {
        const double n = std::exp2(kZ);
        const double s = std::sin(p.lat * std::numbers::pi / 180);
        const double ux = (p.lng + 180) / 360 * n;
        // Web Mercator position in fractional tile numbers, with y growing southwards. Latitude 0,
        // longitude 0 gives 0.5 * 16384 = 8192 on both axes. The whole part picks the tile, the
        // rest is the place inside it.
        const double uy = (0.5 - std::log((1 + s) / (1 - s)) / (4 * std::numbers::pi)) * n;
        const int x = int(ux), y = int(uy);
        const map::VectorTile &tile = at(x, y);
        Near best;
        const map::TileLayer *layer = tile.layer(layerName);
        if (!layer)
            return best;
        // Metres per tile unit at this latitude, as Mercator stretches lengths by 1 / cos(lat).
        // With an extent of 4096 a unit is about 0.6 m at the equator and half that at 60 degrees.
        const double unitM = 40'075'016.686 * std::cos(p.lat * std::numbers::pi / 180) / n / layer->extent;
        const QPointF q((ux - x) * layer->extent, (uy - y) * layer->extent);
        for (const map::TileFeature &f : layer->features) {
            if (keep && !keep(*layer, f))
                continue;
            for (const auto &part : f.parts) {
                for (std::size_t i = 0; i < part.size(); ++i) {
                    // The last point is paired with itself, so a part of a single point, such as a
                    // place or a camera, is still measured, as a segment of no length.
                    const QPointF a = part[i], b = i + 1 < part.size() ? part[i + 1] : part[i];
                    const QPointF d = b - a;
                    const double len2 = QPointF::dotProduct(d, d);
                    // Where along the segment the point nearest to `q` lies, held between its
                    // ends. For a = (0, 0), b = (10, 0) and q = (15, 3), t is 1.5 cut to 1, so the
                    // offset is (5, 3) from the end b. A segment of no length takes t = 0, which
                    // avoids dividing by zero.
                    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(q - a, d) / len2, 0.0, 1.0) : 0.0;
                    const QPointF off = q - (a + d * t);
                    const double m = std::hypot(off.x(), off.y()) * unitM;
                    if (m < best.metres)
                        best = {m, layer, &f};
                }
            }
        }
        return best;
    }

private:
    // Generates and decodes a tile on its first use and keeps it, since the many vertices of a
    // route share few tiles. The reference stays valid while later tiles are added, because a
    // std::map does not move its entries.
    const map::VectorTile &at(int x, int y)
    {
        auto it = m_tiles.find({x, y});
        if (it == m_tiles.end())
            it = m_tiles.emplace(std::pair{x, y}, map::decodeVectorTile(mapgen::generateTile(kZ, x, y))).first;
        return it->second;
    }
    std::map<std::pair<int, int>, map::VectorTile> m_tiles;
};

// The router writes each vertex as an array with the latitude first, the order nav::Point takes
// too.
std::vector<nav::Point> polyline(const Json &route)
{
    std::vector<nav::Point> out;
    for (const Json &p : route["polyline"])
        out.push_back({p[0].get<double>(), p[1].get<double>()});
    return out;
}

Json point(nav::Point p) { return Json{{"lat", p.lat}, {"lng", p.lng}}; }

// Every vertex of every drive and route of the demo lies on a road of the country, within the
// rounding of the tiles; the ways off the motorway lie on roads that are not the motorway.
TEST(DemoWorld, EveryVertexOfTheDemoRoutesLiesOnARoad)
{
    FakeRouter router;
    CountryAt14 country;
    const double kWithinM = 3;
    std::vector<std::pair<std::string, std::vector<nav::Point>>> lines{
        {"motorway", router.drive(FakeRouter::Way::motorway)},
        {"slip road", router.drive(FakeRouter::Way::slipRoad)},
        {"road away", router.drive(FakeRouter::Way::roadAway)},
    };
    const Json route = router.answer(Json{{"points", Json::array({point(router.ayton()), point(router.beeford())})},
                                          {"alternatives", 1}});
    // Stops the test here, because the first alternative is indexed below.
    ASSERT_TRUE(route.contains("alternatives"));
    lines.emplace_back("route", polyline(route));
    lines.emplace_back("alternative", polyline(route["alternatives"][0]));
    // The middle point is the far end of the road away, so this answer has to leave the motorway.
    const Json via = router.answer(Json{{"points", Json::array({point(router.ayton()), point(mapgen::demoRoads().awayOut.back()),
                                                                point(router.beeford())})}});
    lines.emplace_back("via the road away", polyline(via));
    for (const auto &[name, line] : lines) {
        SCOPED_TRACE(name);
        // An empty or very short line would pass the loop below with hardly a vertex checked.
        ASSERT_GT(line.size(), 900u);
        int off = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto near = country.nearest(line[i], "roads");
            // `off` counts only the vertices too far from a road, as && skips the increment for
            // the others. The first three are printed, and the check after the loop still fails on
            // the full count.
            if (near.metres > kWithinM && ++off <= 3)
                ADD_FAILURE() << "vertex " << i << " at " << line[i].lat << ", " << line[i].lng << " lies "
                              << near.metres << " m from the nearest road";
        }
        EXPECT_EQ(off, 0);
    }
    // The motorway carries its ref; the slip road and the road leading away are roads of their own.
    const auto onMotorway = [](const map::TileLayer &l, const map::TileFeature &f) {
        const map::FeatureValue *ref = l.property(f, "ref");
        return ref && *ref == map::FeatureValue(std::string("A1"));
    };
    EXPECT_LT(country.nearest(router.onMotorway(8'000), "roads", onMotorway).metres, kWithinM);
    const auto &roads = mapgen::demoRoads();
    // Also accepts roads with no ref at all. Without this filter a nearby motorway could stand in
    // for a missing side road.
    const auto notMotorway = [&](const map::TileLayer &l, const map::TileFeature &f) { return !onMotorway(l, f); };
    EXPECT_LT(country.nearest(roads.slip[roads.slip.size() / 2], "roads", notMotorway).metres, kWithinM);
    EXPECT_LT(country.nearest(roads.awayOut[100], "roads", notMotorway).metres, kWithinM);
    EXPECT_LT(country.nearest(roads.awayBack[100], "roads", notMotorway).metres, kWithinM);
    EXPECT_EQ(country.nearest(roads.awayOut[100], "roads", notMotorway).text("name:en"), "Primerno Road");
}

// The towns the routes start and end in carry their names in both languages; the road stops and
// cameras the demo's server announces stand in the country where it announces them.
TEST(DemoWorld, TownsRoadStopsAndCamerasStandWhereTheServerSaysTheyAre)
{
    FakeRouter router;
    CountryAt14 country;
    const struct {
        nav::Point at;
        const char *bg, *en;
    } towns[] = {{router.ayton(), "Ейтън", "Ayton"}, {router.beeford(), "Бийфорд", "Beeford"}};
    for (const auto &t : towns) {
        const auto place = country.nearest(t.at, "places");
        EXPECT_LT(place.metres, 500) << t.en;
        EXPECT_EQ(place.text("name"), t.bg);
        EXPECT_EQ(place.text("name:en"), t.en);
    }

    const auto text = [](const map::TileLayer &l, const map::TileFeature &f, const char *key) {
        const map::FeatureValue *v = l.property(f, key);
        return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : std::string();
    };
    std::vector<Json> stops;
    for (const Json &stop : router.stopsAlong())
        stops.push_back(stop);
    // These three join the checks against the map's points of interest, but not the lay-by check
    // at the end, which goes through stopsAlong() alone.
    for (const char *id : {"s3", "s7", "s18"})
        stops.push_back(FakeRouter::stopJson(mapgen::demoRoadside(id)));
    for (const Json &stop : stops) {
        const std::string name = stop["name"].get<std::string>();
        SCOPED_TRACE(name);
        // Filtering by name measures the distance to this very stop. If the tile lacks it, the
        // distance is infinite and the kind is empty, so both checks fail.
        const auto poi = country.nearest({stop["lat"].get<double>(), stop["lng"].get<double>()}, "pois",
                                         [&](const map::TileLayer &l, const map::TileFeature &f) { return text(l, f, "name") == name; });
        EXPECT_LT(poi.metres, 1);
        EXPECT_EQ(poi.text("kind"), stop["kind"].get<std::string>());
        EXPECT_FALSE(poi.text("name:en").empty());
    }
    // The cameras as the router tells them along its motorway.
    Json rows = Json::array();
    const auto &line = router.motorway();
    // Each row is latitude, longitude and metres from the start. Vertex i lies i steps along,
    // which holds only while the motorway's vertices are evenly spaced.
    for (std::size_t i = 0; i < line.size(); ++i)
        rows.push_back(Json::array({line[i].lat, line[i].lng, double(i) * mapgen::DemoRoads::kStepM}));
    const Json cameras = router.camerasAlong(rows)["cameras"];
    // With fewer cameras the loop below would check less and still pass.
    ASSERT_EQ(cameras.size(), 3u);
    for (const Json &c : cameras) {
        const std::string kind = c["kind"] == "speed" ? "speed_camera" : "red_light_camera";
        SCOPED_TRACE(kind);
        // Turns the camera's distance along the road back into a position, so a wrong distance
        // shows up as a camera away from its place on the map.
        const auto poi = country.nearest(router.onMotorway(c["along_m"].get<double>()), "pois",
                                         [&](const map::TileLayer &l, const map::TileFeature &f) { return text(l, f, "kind") == kind; });
        EXPECT_LT(poi.metres, 1);
        if (c.contains("maxspeed")) {
            const map::FeatureValue *maxspeed = poi.feature ? poi.layer->property(*poi.feature, "maxspeed") : nullptr;
            // The values are equal only if the tile holds the limit as a double too; the same
            // number stored as another type does not match.
            EXPECT_TRUE(maxspeed && *maxspeed == map::FeatureValue(c["maxspeed"].get<double>()));
        }
    }
    // The parkings beside the motorway have a lay-by.
    for (const Json &stop : router.stopsAlong()) {
        const nav::Point at{stop["lat"].get<double>(), stop["lng"].get<double>()};
        // No filter here: the lay-by itself must be the road nearest to the stop, nearer than the
        // motorway beside it.
        EXPECT_EQ(country.nearest(at, "roads").text("name"), stop["name"].get<std::string>());
    }
}

} // namespace
} // namespace corvane::test
