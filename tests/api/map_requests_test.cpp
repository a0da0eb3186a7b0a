/*
 * Checks the functions that turn positions, options and tachograph rows into query paths and JSON,
 * mostly compared as exact text, so that the form of numbers and the order of members count too.
 */
#include "api/map_requests.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::maprequest;

TEST(MapRequests, LaneBearingRoundsHalvesAwayAndWraps)
{
    // The result fits rounding first and wrapping after: 359.6 becomes 360 and then 0, -45.5
    // becomes -46 and then 314.
    const std::pair<double, int> cases[] = {
        {-0.4, 0}, {359.6, 0}, {-90, 270}, {0.5, 1}, {-0.5, 359}, {359.4, 359}, {720.2, 0}, {45.5, 46}, {-45.5, 314},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(laneBearing(in), out) << in;
}

TEST(MapRequests, NumberForms)
{
    EXPECT_EQ(sixDecimals(42.1), "42.100000");
    EXPECT_EQ(sixDecimals(-0.0000004), "-0.000000");
    // The fewest digits that read back as the same double, with at least one decimal and no
    // exponent: 0.1 + 0.2 needs seventeen digits.
    const std::pair<double, const char *> shortest[] = {
        {42.0, "42.0"}, {42.6977, "42.6977"}, {-23.5, "-23.5"}, {0.1, "0.1"}, {0.00001, "0.00001"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (auto [v, text] : shortest)
        EXPECT_EQ(shortestDecimal(v), QString(text)) << text;
}

TEST(MapRequests, QueryTexts)
{
    // Lanes take six decimals, geocode and reverse the shortest form.
    EXPECT_EQ(lanesPath(-90, 42.1, 23.25), "/maps/lanes?lat=42.100000&lng=23.250000&bearing=270");
    EXPECT_EQ(geocodePath("Sofia Ring Mall", 42.0, 23.5), "/maps/geocode?q=Sofia+Ring+Mall&lat=42.0&lng=23.5");
    EXPECT_EQ(geocodePath(QString::fromUtf8("ул. Витоша 1&2=3"), std::nullopt, std::nullopt),
              "/maps/geocode?q=%D1%83%D0%BB.+%D0%92%D0%B8%D1%82%D0%BE%D1%88%D0%B0+1%262%3D3");
    EXPECT_EQ(reversePath(42.0, -8.25), "/maps/reverse?lat=42.0&lng=-8.25");
    EXPECT_EQ(occupancyPath({12, 7, 300}), "/maps/parkings/occupancy?ids=12,7,300");
}

TEST(MapRequests, RouteBodyOrderAndOptionalMembers)
{
    RouteOptions opts;
    opts.vias = {{42.5, 24.0}};
    // Vias go between start and end, and options without a value are left out of the body.
    EXPECT_EQ(json::dump(routeBody({42.1, 23.3}, {43.2, 27.9}, 90.5, "start", opts, 7, 9)),
              R"({"points":[{"lat":42.1,"lng":23.3},{"lat":42.5,"lng":24},{"lat":43.2,"lng":27.9}],)"
              R"("vehicle_id":7,"trailer_id":9,"navigation":true,"heading":90.5,"purpose":"start"})");
    RouteOptions ahead;
    ahead.alternatives = 1;
    ahead.endHeading = 180;
    EXPECT_EQ(json::dump(routeBody({1, 2}, {3, 4}, std::nullopt, "ahead", ahead, std::nullopt, std::nullopt)),
              R"({"points":[{"lat":1,"lng":2},{"lat":3,"lng":4}],"navigation":true,"alternatives":1,)"
              R"("end_heading":180,"purpose":"ahead"})");
}

TEST(MapRequests, TachoRowsSplitIntoSnapshotsAndEvents)
{
    const auto up = splitTachoRows(Json::parse(R"([
        {"at": "t1", "speed": 80, "event": null},
        {"at": "t2", "event": "connected", "tachograph": "DTCO", "reason": null, "extra": 1},
        {"at": "t3", "rpm": 1200},
        {"event": "lost", "reason": "timeout", "at": "t4"}])"));
    // Only a row whose "event" holds a value is an event: t1 with null stays a snapshot,
    // unchanged. In an event "at" moves to the front, "event" becomes "kind", and the null
    // "reason" and the "extra" of t2 are dropped.
    EXPECT_EQ(json::dump(up.snapshots), R"([{"at":"t1","speed":80,"event":null},{"at":"t3","rpm":1200}])");
    EXPECT_EQ(json::dump(up.events), R"([{"at":"t2","kind":"connected","tachograph":"DTCO"},)"
                                     R"({"at":"t4","kind":"lost","reason":"timeout"}])");
}
