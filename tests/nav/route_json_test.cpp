/*
 * Checks how a route reply in JSON becomes a RouteData, and which malformed replies are refused.
 * One full sample reply feeds the larger tests: it is read as it stands, or a test first alters
 * its own copy of it. The reading tests compare the resulting route field by field, covering cut
 * fractions, defaults for null and times moved into the clock's zone. The malformed cases each
 * spoil one spot of the sample and expect a JsonError whose text holds the path of the record and,
 * for most, the member.
 */
#include "nav/route_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace corvane;
using namespace corvane::nav;

namespace {

// Parses the text anew on each call, so a test may change or erase members of its copy without
// touching other tests. The values are picked to show conversions: fractions such as 12345.9,
// nulls beside set members, a number among texts in sign_refs, and entries that the reader is
// expected to skip.
Json fullReply()
{
    return Json::parse(R"({
      "distance_m": 12345.9, "duration_s": 600.4, "traffic_delay_s": 30.9,
      "polyline": [[42.0, 23.0], [42.001, 23.0], [42.002, 23.001]],
      "actions": [
        {"type": "depart", "direction": null, "instruction": null, "lat": 42.0, "lng": 23.0,
         "at_m": 0, "length_m": 10.8},
        {"type": "roundaboutExit", "direction": "right", "instruction": "Take the 2nd exit",
         "lat": 42.001, "lng": 23.0, "at_m": 111.9, "length_m": 40, "severity": "light", "exit": "2",
         "signs": "Sofia", "roundabout_exit": 2.7, "sign_refs": ["A1", 7], "sign_to": null}
      ],
      "speed_limits": [{"at_m": 0, "kmh": 90}, {"at_m": 500.5, "kmh": null}],
      "notices": [
        {"severity": "critical", "title": null, "code": "X1"},
        {"severity": "warning", "title": "Slow", "code": "W"},
        {"severity": "critical", "title": "Closed bridge", "code": "B"}
      ],
      "alternatives": [{"distance_m": 13000, "duration_s": 700}],
      "traffic": [
        {"start_m": 100, "end_m": 200.5, "start_s": 10, "end_s": 30.5, "level": "jam",
         "speed_kmh": 12.9, "delay_s": null},
        {"start_m": 300, "end_m": 400, "start_s": 40, "end_s": 50, "level": "slow"}
      ],
      "road_works": [
        {"start_m": 1000, "end_m": 1500, "kind": null, "title": null, "critical": true,
         "until": "2025-03-12T08:30:00Z"},
        {"start_m": 2000, "end_m": 2100, "kind": "roadClosure", "title": "Bridge", "critical": "yes",
         "until": "next week"}
      ],
      "legs": [{"distance_m": 1000.7}, {"distance_m": 2000.2}],
      "vehicle": {"mode": "truck"}
    })");
}

struct SofiaClock {
    // The zone is fixed here so that the expected local times do not depend on the zone of the
    // machine that runs the tests.
    FakeClock clock{TimePoint(std::chrono::seconds(1'735'689'600)), QTimeZone("Europe/Sofia")};
};

TEST(RouteReply, WithOnlyLengthAndDurationGivesAnEmptyRoute)
{
    const auto r = RouteData::fromJson(Json::parse(R"({"distance_m": 12345.9, "duration_s": 600})"));
    // The fraction is cut, not rounded: 12345.9 gives 12345, where rounding would give 12346.
    EXPECT_EQ(r->distanceM, 12345);
    EXPECT_EQ(r->durationS, 600);
    EXPECT_FALSE(r->trafficDelayS);
    EXPECT_TRUE(r->polyline.empty());
    EXPECT_TRUE(r->actions.empty());
    EXPECT_TRUE(r->speedLimits.empty());
    EXPECT_TRUE(r->notices.isEmpty());
    EXPECT_TRUE(r->alternatives.empty());
    EXPECT_TRUE(r->legEnds.empty());
    EXPECT_TRUE(r->cum().empty());
    EXPECT_EQ(r->geomLength(), 0.0);
    // Without a line the geometric length is 0, so no ratio of route metres to line metres can be
    // formed; the scale is then the neutral 1.
    EXPECT_EQ(r->scale(), 1.0);
}

TEST(RouteReply, ReadsEveryRecordOfAFullReply)
{
    SofiaClock sofia;
    const auto r = RouteData::fromJson(fullReply(), sofia.clock);
    EXPECT_EQ(r->distanceM, 12345);
    EXPECT_EQ(r->durationS, 600);
    EXPECT_EQ(r->trafficDelayS, 30);
    ASSERT_EQ(r->polyline.size(), 3u);
    EXPECT_EQ(r->polyline[2], (Point{42.002, 23.001}));
    ASSERT_EQ(r->cum().size(), 3u);
    EXPECT_EQ(r->cum()[0], 0.0);
    // The first two vertices differ by 0.001 degrees of latitude, which is about 111.2 m on the
    // ground.
    EXPECT_NEAR(r->cum()[1], 111.2, 0.1);
    // cum() holds the running length at each vertex, so its last entry is the length of the whole
    // line.
    EXPECT_EQ(r->geomLength(), r->cum()[2]);

    ASSERT_EQ(r->actions.size(), 2u);
    const Maneuver &depart = r->actions[0];
    EXPECT_EQ(depart.type, "depart");
    EXPECT_FALSE(depart.direction);
    // A null instruction turns into an empty text, while a null direction above stays unset;
    // callers have to test the two in different ways.
    EXPECT_EQ(depart.instruction, "");
    EXPECT_EQ(depart.lengthM, 10);
    EXPECT_TRUE(depart.signRefs.isEmpty());
    const Maneuver &exit = r->actions[1];
    EXPECT_EQ(exit.direction, "right");
    EXPECT_EQ(exit.severity, "light");
    EXPECT_EQ(exit.instruction, "Take the 2nd exit");
    EXPECT_EQ(exit.position, (Point{42.001, 23.0}));
    EXPECT_EQ(exit.atM, 111);
    EXPECT_EQ(exit.exit, "2");
    EXPECT_EQ(exit.signs, "Sofia");
    EXPECT_EQ(exit.roundaboutExit, 2);
    // The number 7 in sign_refs is kept as the text "7" instead of being refused or dropped.
    EXPECT_EQ(exit.signRefs, (QStringList{"A1", "7"}));
    EXPECT_TRUE(exit.signTo.isEmpty());

    // The null kmh does not remove the entry. It stays as a change point at 500 (cut from 500.5)
    // without a value, which ends the 90 that applied before it.
    EXPECT_EQ(r->speedLimits, (std::vector<SpeedLimit>{{0, 90}, {500, std::nullopt}}));
    // The warning "Slow" is left out, as just the critical notices are kept. The first one has a
    // null title, so its code X1 stands in for it.
    EXPECT_EQ(r->notices, (QStringList{"X1", "Closed bridge"}));
    // The reply gives the length of each leg, the route keeps where each leg ends: 1000.7 gives
    // 1000, and 1000.7 + 2000.2 = 3000.9 gives 3000.
    EXPECT_EQ(r->legEnds, (std::vector<int>{1000, 3000}));

    ASSERT_EQ(r->alternatives.size(), 1u);
    // An alternative is read as a route of its own, so the same rules and the same required
    // members apply to it.
    EXPECT_EQ(r->alternatives[0]->distanceM, 13000);
    EXPECT_TRUE(r->alternatives[0]->alternatives.empty());

    ASSERT_EQ(r->traffic.size(), 2u);
    // Metres and seconds of a stretch keep their fractions, but the speed is cut from 12.9 to 12
    // and a null delay becomes 0. The level "jam" sets the flag; "slow" in the next stretch does
    // not.
    EXPECT_EQ(r->traffic[0], (TrafficStretch{100, 200.5, 10, 30.5, true, 12, 0}));
    EXPECT_FALSE(r->traffic[1].jam);
    EXPECT_EQ(r->traffic[1].speedKmh, 0);

    ASSERT_EQ(r->roadWorks.size(), 2u);
    const RoadWorks &works = r->roadWorks[0];
    // A null kind falls back to "construction", whereas a kind that is given, as in the second
    // record, is taken over unchanged.
    EXPECT_EQ(works.kind, "construction");
    EXPECT_EQ(works.title, "");
    EXPECT_TRUE(works.critical);
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(works.until);
    EXPECT_EQ(works.until->timeZone(), QTimeZone("Europe/Sofia"));
    // 08:30 UTC is 10:30 in Sofia, which is still on winter time (+02:00) on 12 March.
    EXPECT_EQ(works.until->toString(Qt::ISODate), "2025-03-12T10:30:00+02:00");
    const RoadWorks &closure = r->roadWorks[1];
    EXPECT_EQ(closure.kind, "roadClosure");
    EXPECT_EQ(closure.title, "Bridge");
    EXPECT_FALSE(closure.critical); // only the JSON true counts
    EXPECT_FALSE(closure.until);     // unreadable
}

TEST(RouteReply, ReadsRoadWorksEndWithoutZoneAsLocalTime)
{
    SofiaClock sofia;
    Json j = fullReply();
    // The text has neither zone nor seconds. It is taken as wall time in the clock's zone, so
    // 18:00 stays 18:00 and gets the summer offset +03:00.
    j["road_works"][0]["until"] = "2025-07-01T18:00";
    const auto r = RouteData::fromJson(j, sofia.clock);
    ASSERT_TRUE(r->roadWorks[0].until);
    EXPECT_EQ(r->roadWorks[0].until->toString(Qt::ISODate), "2025-07-01T18:00:00+03:00");
}

TEST(RouteReply, TakesNullListsAsEmpty)
{
    // A null list counts as a missing one. A value of another type is an error instead, as the
    // case "actions not a list" below shows.
    const auto r = RouteData::fromJson(Json::parse(R"({"distance_m": 1, "duration_s": 1, "polyline": null,
        "actions": null, "speed_limits": null, "notices": null, "alternatives": null, "traffic": null,
        "road_works": null, "legs": null, "traffic_delay_s": null})"));
    EXPECT_TRUE(r->polyline.empty());
    EXPECT_TRUE(r->legEnds.empty());
    EXPECT_FALSE(r->trafficDelayS);
}

// One way to break the sample reply. The function alters the reply in place and may even replace
// it as a whole, as the case "not an object" does.
struct BadReply {
    const char *what;
    std::function<void(Json &)> spoil;
    const char *message; // a part of the error
};

class MalformedRouteReply : public ::testing::TestWithParam<BadReply> {};

TEST_P(MalformedRouteReply, FailsNamingRecordAndMember)
{
    Json j = fullReply();
    GetParam().spoil(j);
    try {
        RouteData::fromJson(j);
        // FAIL records the failure and returns from the test body, so the catch below sees just
        // what fromJson throws. Another exception type would escape it and fail the test too.
        FAIL() << "no error for " << GetParam().what;
    } catch (const json::JsonError &e) {
        // Looks for a part of the text, so the wording around it may change, but the path and the
        // member name may not. On a failure the full message is printed.
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// Indexes in the paths count from 0 and follow the order of the lists in fullReply(), so
// reordering the sample breaks these cases. In "critical notice without text" the title is already
// null; erasing the code takes away the fallback as well, and the error names the code.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedRouteReply,
    ::testing::Values(
        BadReply{"no length", [](Json &j) { j.erase("distance_m"); }, "route: member \"distance_m\""},
        BadReply{"length as text", [](Json &j) { j["distance_m"] = "12"; }, "route: member \"distance_m\""},
        BadReply{"duration null", [](Json &j) { j["duration_s"] = nullptr; }, "route: member \"duration_s\""},
        BadReply{"length too large", [](Json &j) { j["distance_m"] = 1e12; }, "\"distance_m\" is out of range"},
        BadReply{"negative length", [](Json &j) { j["distance_m"] = -5; }, "\"distance_m\" must not be negative"},
        BadReply{"delay as text", [](Json &j) { j["traffic_delay_s"] = "30"; }, "route: member \"traffic_delay_s\""},
        BadReply{"short vertex", [](Json &j) { j["polyline"][2] = Json::array({1.0}); }, "route.polyline[2]"},
        BadReply{"vertex of texts", [](Json &j) { j["polyline"][0] = Json::array({"1", "2"}); }, "route.polyline[0]"},
        BadReply{"actions not a list", [](Json &j) { j["actions"] = "none"; }, "route: member \"actions\""},
        BadReply{"action not an object", [](Json &j) { j["actions"][0] = 5; }, "route.actions[0]: must be an object"},
        BadReply{"maneuver without type", [](Json &j) { j["actions"][1].erase("type"); }, "route.actions[1]: member \"type\""},
        BadReply{"maneuver without lat", [](Json &j) { j["actions"][1].erase("lat"); }, "route.actions[1]: member \"lat\""},
        BadReply{"maneuver at text", [](Json &j) { j["actions"][0]["at_m"] = "0"; }, "route.actions[0]: member \"at_m\""},
        BadReply{"exit number as text", [](Json &j) { j["actions"][1]["roundabout_exit"] = "2"; },
                 "route.actions[1]: member \"roundabout_exit\""},
        BadReply{"limit without at", [](Json &j) { j["speed_limits"][1].erase("at_m"); }, "route.speed_limits[1]: member \"at_m\""},
        BadReply{"limit as text", [](Json &j) { j["speed_limits"][0]["kmh"] = "90"; }, "route.speed_limits[0]: member \"kmh\""},
        BadReply{"critical notice without text", [](Json &j) { j["notices"][0].erase("code"); }, "route.notices[0]: member \"code\""},
        BadReply{"stretch without end time", [](Json &j) { j["traffic"][1].erase("end_s"); }, "route.traffic[1]: member \"end_s\""},
        BadReply{"works without start", [](Json &j) { j["road_works"][0]["start_m"] = nullptr; },
                 "route.road_works[0]: member \"start_m\""},
        BadReply{"leg of text", [](Json &j) { j["legs"][1]["distance_m"] = "2000"; }, "route.legs[1]: member \"distance_m\""},
        BadReply{"alternative without duration", [](Json &j) { j["alternatives"][0].erase("duration_s"); },
                 "route.alternatives[0]: member \"duration_s\""},
        BadReply{"not an object", [](Json &j) { j = Json::array(); }, "route: must be an object"}),
    [](const auto &info) {
        std::string name;
        // Test names may hold just letters, digits and underscores, so "no length" becomes
        // no_length. Two texts that differ only in punctuation would collide. The cast is needed
        // because isalnum is undefined for negative char values.
        for (char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
