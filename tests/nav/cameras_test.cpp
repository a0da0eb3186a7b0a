/*
 * Checks how cameras and average-speed sections get from the server to the driver. CamerasAhead
 * sends stretches of the route to a fetch function, keeps the answers in sorted lists and tells
 * what lies next; sectionLimit and SectionRun work out the limit and the average, and CameraVoice
 * puts them into phrases. The server is a fake, so a test starts an update, looks at the request,
 * answers or fails it, and then runs the task for its result. Waiting times follow the sandbox
 * clock, which the tests move by hand.
 */
#include "fake_fetch.h"
#include "nav/cameras.h"
#include "nav_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;
using namespace corvane::nav::navtest;
using namespace std::chrono_literals;

namespace {

RoadCamera camera(const char *json) { return RoadCamera::fromJson(Json::parse(json)); }
SpeedSection section(const char *json) { return SpeedSection::fromJson(Json::parse(json)); }

TEST(CameraRecords, ReadWhatTheServerSends)
{
    // A fractional limit is cut, not rounded: 50.9 becomes 50.
    const auto red = camera(R"({"kind": "red_light", "along_m": 120.5, "maxspeed": 50.9, "restricted": true})");
    EXPECT_EQ(red, (RoadCamera{CameraKind::redLight, 120.5, 50, true}));
    // An unknown kind falls back to a speed camera and a restricted flag that is not a boolean
    // counts as false, while a null limit means none.
    EXPECT_EQ(camera(R"({"along_m": 7, "maxspeed": null, "restricted": "yes", "kind": 3})"),
              (RoadCamera{CameraKind::speed, 7, std::nullopt, false}));

    const auto s = section(R"({"start_m": 1000, "end_m": 3500.5, "road": "A1", "from": "Вакарел",
                               "to": "Ихтиман", "maxspeed": 100, "restricted": false})");
    EXPECT_EQ(s.lengthM, 2501); // half a metre rounds away from zero
    EXPECT_EQ(s.road, "A1");
    EXPECT_EQ(s.from, "Вакарел");
    EXPECT_EQ(s.to, "Ихтиман");
    EXPECT_EQ(s.maxspeed, 100);
    // A length that is sent takes precedence over end minus start, which would be 10, and is cut
    // to 12. A null road is accepted.
    EXPECT_EQ(section(R"({"start_m": 0, "end_m": 10, "length_m": 12.7, "road": null})").lengthM, 12);

    // The position is required and must be a number. A limit of the wrong kind throws too, unlike
    // the kind and restricted members above.
    for (const char *bad : {R"({"kind": "speed"})", R"({"along_m": "7"})", R"({"along_m": 7, "maxspeed": "90"})", "[]"})
        EXPECT_THROW(camera(bad), json::JsonError) << bad;
    // Both ends are required. The length and the texts may be left out, but a wrong kind in any of
    // those tried here throws.
    for (const char *bad : {R"({"start_m": 1})", R"({"start_m": 1, "end_m": 2, "road": 7})",
                            R"({"start_m": 1, "end_m": 2, "length_m": "1"})", R"({"start_m": 1, "end_m": 2, "to": []})"})
        EXPECT_THROW(section(bad), json::JsonError) << bad;
}

class Cameras : public ::testing::Test {
protected:
    corvane::test::Sandbox sandbox;
    FakeFetch server;
    // 300 km due east, 100 m between vertices.
    RoutePtr route = routeOver(straightLine(3001, 100.0));

    // Meant for updates that finish without an answer; a test that expects a request keeps the
    // task and answers before running it.
    bool update(CamerasAhead &a, double along) { return corvane::test::run(a.update(along)); }
    // A request is a list of points whose third number is the distance along the route, so the
    // first and last points show the window asked for. There must have been a request already.
    double firstAlong() const { return server.requests.back().front()[2].get<double>(); }
    double lastAlong() const { return server.requests.back().back()[2].get<double>(); }
    // A store with the given answer loaded from 0.
    std::unique_ptr<CamerasAhead> loaded(const char *answer)
    {
        auto a = std::make_unique<CamerasAhead>(server.fetch(), route);
        // The task starts at once and stops at the fetch, so the request is already there for the
        // answer in the next line.
        auto load = a->update(0);
        server.answer(answer);
        EXPECT_TRUE(corvane::test::run(std::move(load)));
        return a;
    }
};

TEST_F(Cameras, LoadsOverlappingWindowsAsTheVehicleAdvances)
{
    CamerasAhead ahead(server.fetch(), route);
    auto first = ahead.update(0);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_NEAR(firstAlong(), 0, 100);
    EXPECT_NEAR(lastAlong(), 80'000, 100);
    // The first request is still unanswered, so this update returns false straight away and sends
    // nothing.
    EXPECT_FALSE(update(ahead, 0)); // one request at a time
    server.answer(R"({"cameras": null})");
    EXPECT_TRUE(corvane::test::run(std::move(first)));
    EXPECT_EQ(ahead.loadedTo(), 80'000);

    // Loaded to 80000, 19999 leaves 60001 m ahead, which is enough. One metre further leaves
    // exactly 60 km, and that starts the next window.
    EXPECT_FALSE(update(ahead, 19'999)); // 60 km still ahead
    auto second = ahead.update(20'000);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_NEAR(firstAlong(), 40'000, 100); // 40 km before the end of what was loaded
    // The window is 80 km from its own start, not from the vehicle: 40000 + 80000 = 120000.
    EXPECT_NEAR(lastAlong(), 120'000, 100);
    server.answer("{}");
    EXPECT_TRUE(corvane::test::run(std::move(second)));

    // The last window is cut at the route's end; after it nothing more is asked.
    auto last = ahead.update(250'000);
    // Carrying on from 40 km before the loaded end would cover 80..160 km, short of the vehicle at
    // 250. Reaching the route's end shows that the window moved up with it.
    EXPECT_NEAR(lastAlong(), route->distanceM, 1);
    server.answer("{}");
    EXPECT_TRUE(corvane::test::run(std::move(last)));
    EXPECT_EQ(ahead.loadedTo(), route->distanceM);
    // Just about a kilometre is left, but everything up to the route's end counts as loaded, so
    // the distance ahead no longer matters.
    EXPECT_FALSE(update(ahead, 299'000));
    EXPECT_EQ(server.requests.size(), 3u);
}

TEST_F(Cameras, AShortRouteIsAskedOnceAndALinelessOneNotAtAll)
{
    // 51 points at 100 m make 5 km, shorter than one window, so the first request covers the whole
    // route.
    CamerasAhead shortOne(server.fetch(), routeOver(straightLine(51, 100.0)));
    auto load = shortOne.update(0);
    EXPECT_NEAR(lastAlong(), 5000, 100);
    server.answer("{}");
    EXPECT_TRUE(corvane::test::run(std::move(load)));
    EXPECT_FALSE(update(shortOne, 4000));
    EXPECT_EQ(server.requests.size(), 1u);

    // Fewer than two points: nothing is sent, the window still counts as loaded.
    CamerasAhead lineless(server.fetch(), routeOfLength(5000, 300));
    // The update reports success without a request, and the loaded end moves to the route's
    // length, which keeps later updates from trying again.
    EXPECT_TRUE(update(lineless, 0));
    EXPECT_EQ(lineless.loadedTo(), 5000);
    // Both stores share the fake server; the one request is that of the short route.
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(Cameras, AFailureWaitsTwoMinutesAndKeepsWhatWasReadInOrder)
{
    CamerasAhead ahead(server.fetch(), route);
    auto first = ahead.update(0);
    // Reading goes item by item and stops at the bad third camera: 9000 and 3000 are kept and
    // sorted, while 1000 and the sections after it are not reached.
    server.answer(R"({"cameras": [{"along_m": 9000}, {"along_m": 3000}, {"along_m": "x"}, {"along_m": 1000}],
                      "sections": [{"start_m": 100, "end_m": 200}]})");
    EXPECT_FALSE(corvane::test::run(std::move(first)));
    // The loaded end stays at -1 in spite of the two cameras kept, so the same window is asked for
    // again.
    EXPECT_EQ(ahead.loadedTo(), -1);
    EXPECT_FALSE(ahead.busy());
    EXPECT_EQ(ahead.failedAt(), sandbox.clock.nowLocal());
    ASSERT_EQ(ahead.cameras().size(), 2u);
    EXPECT_EQ(ahead.cameras()[0].alongM, 3000);
    EXPECT_EQ(ahead.cameras()[1].alongM, 9000);
    EXPECT_TRUE(ahead.sections().empty());

    // 119 seconds is still within the wait; the next second makes it exactly two minutes, and that
    // is enough.
    sandbox.clock.advance(119s);
    EXPECT_FALSE(update(ahead, 0));
    EXPECT_EQ(server.requests.size(), 1u);
    sandbox.clock.advance(1s);
    auto again = ahead.update(0);
    ASSERT_EQ(server.requests.size(), 2u);
    server.fail();
    EXPECT_FALSE(corvane::test::run(std::move(again)));
    sandbox.clock.advance(120s);
    // Null, a list and a cameras member of the wrong kind are failures, whereas the empty object
    // further down is a good answer with nothing in it.
    for (const char *answer : {"null", "[]", R"({"cameras": {}})"}) {
        auto next = ahead.update(0);
        server.answer(answer);
        EXPECT_FALSE(corvane::test::run(std::move(next))) << answer;
        // Each failure starts the wait anew, so without this step the next update would send
        // nothing.
        sandbox.clock.advance(120s);
    }
    auto good = ahead.update(0);
    server.answer("{}");
    EXPECT_TRUE(corvane::test::run(std::move(good)));
    // A success clears the time of failure, which ends the waiting.
    EXPECT_EQ(ahead.failedAt(), std::nullopt);
}

TEST_F(Cameras, RepeatsFromOverlappingWindowsAreDropped)
{
    auto ahead = loaded(R"({"cameras": [{"along_m": 50000, "kind": "speed"}],
                           "sections": [{"start_m": 60000, "end_m": 65000}]})");
    auto next = ahead->update(20'000);
    // Nearness decides, not content: 50010 is dropped as a repeat of 50000 although its kind
    // differs, while 50030 is far enough away to stay. For sections the starts are compared: 60199
    // is 199 m from 60000 and goes, 59800 is exactly 200 m away and stays, even though it
    // overlaps.
    server.answer(R"({"cameras": [{"along_m": 50010, "kind": "red_light"}, {"along_m": 50030}, {"along_m": 45000}],
                      "sections": [{"start_m": 60199, "end_m": 66000}, {"start_m": 59800, "end_m": 61000}]})");
    ASSERT_TRUE(corvane::test::run(std::move(next)));
    std::vector<double> cameras, starts;
    for (const auto &c : ahead->cameras())
        cameras.push_back(c.alongM);
    for (const auto &s : ahead->sections())
        starts.push_back(s.startM);
    // The camera at 45000 arrived last but stands first, since the merged lists are kept in order
    // along the route.
    EXPECT_EQ(cameras, (std::vector<double>{45000, 50000, 50030}));
    EXPECT_EQ(starts, (std::vector<double>{59800, 60000}));
    // A section's end point is the route's vertex at its end (vertices lie 100 m apart).
    const Point end = ahead->sections()[1].endPoint;
    // The comparison is exact, so the end point has to be one of the route's own vertices and not
    // a point worked out between two; the next line checks that it is the right one.
    EXPECT_NE(std::find(route->polyline.begin(), route->polyline.end(), end), route->polyline.end());
    expectSamePoint(end, route->pointAtGeom(route->toGeom(65'000)), 0.0013);
}

TEST_F(Cameras, ALateAnswerNeverTouchesADroppedStore)
{
    auto ahead = std::make_unique<CamerasAhead>(server.fetch(), route);
    auto pending = ahead->update(0);
    // The store goes while its update still waits at the fetch. The answer then wakes the
    // coroutine, which has to notice this before it uses any member, and it returns false.
    ahead.reset();
    server.answer(R"({"cameras": [{"along_m": 1000}]})");
    EXPECT_FALSE(corvane::test::run(std::move(pending)));
}

TEST_F(Cameras, NextCameraAndSectionSeeOnlyWhatConcernsTheDriver)
{
    auto ahead = loaded(R"({"cameras": [{"along_m": 1000}, {"along_m": 1500, "restricted": true}, {"along_m": 3000}],
                           "sections": [{"start_m": 5000, "end_m": 8000, "restricted": true},
                                        {"start_m": 10000, "end_m": 12000}]})");
    struct CameraCase {
        bool restricted;
        double along;
        std::optional<double> at, ahead;
    };
    for (const CameraCase &c : {
             CameraCase{false, 299, std::nullopt, std::nullopt}, // 701 m ahead
             {false, 300, 1000, 700},
             {false, 1010, 1000, 0},                              // 10 m behind
             {false, 1021, 3000, 1979},                           // the restricted one is hidden
             {true, 1021, 1500, 479},
             {false, 3021, std::nullopt, std::nullopt},
         }) {
        // The range is 700 m except in one case, where 5000 is needed to see the camera 1979 m
        // ahead. The range includes its end, so 300 finds the camera at 1000. A camera 10 m behind
        // is still given, with a distance of 0, and at 21 m behind it is gone.
        const auto got = ahead->nextCamera(c.restricted, c.along, c.along == 1021 && !c.restricted ? 5000 : 700);
        EXPECT_EQ(got ? std::optional(got->camera.alongM) : std::nullopt, c.at) << c.along;
        EXPECT_EQ(got ? std::optional(got->aheadM) : std::nullopt, c.ahead) << c.along;
    }
    struct SectionCase {
        bool restricted;
        double along;
        std::optional<double> start;
        bool inside;
    };
    for (const SectionCase &c : {
             SectionCase{false, 4500, std::nullopt, false}, // the restricted one is hidden, the next too far
             {true, 4500, 5000, false},
             {true, 7999, 5000, true},
             {true, 8000, std::nullopt, false},
             {false, 9000, 10000, false},
             {false, 11000, 10000, true},
             {false, 12000, std::nullopt, false},
         }) {
        // A section starting exactly 1000 m ahead is found, as at 9000. Its end no longer belongs
        // to it: 7999 is inside, 8000 is not.
        const auto got = ahead->section(c.restricted, c.along, 1000);
        EXPECT_EQ(got ? std::optional(got->section.startM) : std::nullopt, c.start) << c.along;
        if (got) {
            EXPECT_EQ(got->inside, c.inside) << c.along;
        }
    }
}

TEST_F(Cameras, RejoinedMovesWhatLiesBeyondTheJoin)
{
    auto ahead = loaded(R"({"cameras": [{"along_m": 1000}, {"along_m": 2000}, {"along_m": 4000}],
                           "sections": [{"start_m": 1500, "end_m": 3000}, {"start_m": 2000, "end_m": 3000},
                                        {"start_m": 5000, "end_m": 6000}]})");
    // Joins at 2000 and adds 250 m to what lies beyond: 4000 becomes 4250 and 5000 becomes 5250.
    // The camera and the section at exactly 2000 are dropped, and so is the section that begins
    // before the join and ends after it.
    const auto spliced = ahead->rejoined(route, 2000, 250);
    // Nothing counts as loaded on the new route, so the next update asks at once even though some
    // entries were carried over.
    EXPECT_EQ(spliced->loadedTo(), -1);
    ASSERT_EQ(spliced->cameras().size(), 1u);
    EXPECT_EQ(spliced->cameras()[0].alongM, 4250);
    ASSERT_EQ(spliced->sections().size(), 1u);
    EXPECT_EQ(spliced->sections()[0].startM, 5250);
    EXPECT_EQ(spliced->sections()[0].endM, 6250);
    // The distances shift, but the place on the map stays the same.
    EXPECT_EQ(spliced->sections()[0].endPoint, ahead->sections()[2].endPoint);
    auto next = spliced->update(2000);
    EXPECT_EQ(server.requests.size(), 2u); // the same fetch
}

TEST(SectionLimit, TheRouteLimitOverMostOfTheSectionOrTheLowerOwn)
{
    const SpeedSection s = section(R"({"start_m": 10000, "end_m": 15000, "maxspeed": 90})");
    SpeedSection own = s;
    own.maxspeed.reset();
    // Each limit holds from its distance to the next entry, so the 130 ends exactly where the
    // section begins and has no share in it.
    const std::vector<SpeedLimit> mixed{{0, 130}, {10000, 80}, {13000, 100}, {20000, std::nullopt}};
    // The change at 12500 splits the section into two halves of 2.5 km.
    const std::vector<SpeedLimit> even{{0, 100}, {12500, 80}};
    const std::vector<SpeedLimit> unknown{{0, std::nullopt}};
    struct Case {
        const SpeedSection *section;
        const std::vector<SpeedLimit> *limits;
        std::optional<int> kmh;
    };
    const std::vector<SpeedLimit> none;
    // The limit covering the most metres is found first, then the lower of it and the section's
    // own limit is taken: 80 against 90 gives 80, 100 against 90 gives 90. If one of the two is
    // missing the other stands, and with neither there is no limit.
    for (const Case &c : {
             Case{&s, &mixed, 80},             // 3 km at 80, 2 km at 100
             {&s, &none, 90},
             {&own, &none, std::nullopt},
             {&own, &mixed, 80},
             {&own, &even, 100},               // equal shares: the first met
             {&s, &even, 90},
             {&own, &unknown, std::nullopt},
         })
        EXPECT_EQ(sectionLimit(*c.section, *c.limits), c.kmh);
}

TEST(SectionRun, AveragesAndTheSpeedLeftForTheRest)
{
    SectionRun run{section(R"({"start_m": 0, "end_m": 10000})"), 100, 3000, 100};
    // 10 km at 100 km/h take 360 s, of which 100 are used; 7000 m in 260 s is 26.92 m/s, or 96.92
    // km/h.
    EXPECT_NEAR(*run.maxForRest(), 96.92, 0.01); // 7 km in the 260 s left
    // 3000 m in 100 s is 30 m/s, times 3.6.
    EXPECT_NEAR(run.averageKmh(), 108, 1e-9);
    // Each tick adds a second, even when the vehicle stands still or the distance would go
    // backwards; a negative value adds no metres.
    run.tick(-3);
    run.tick(0);
    EXPECT_EQ(run.metres, 3000);
    EXPECT_EQ(run.seconds, 102);
    run.tick(25);
    EXPECT_EQ(run.metres, 3025);

    run.seconds = 360; // the time at the limit is used up
    // With no time left the answer is 0, not a division by zero or a negative speed. Having no
    // limit is a different case and gives no value.
    EXPECT_EQ(run.maxForRest(), 0.0);
    run.limit.reset();
    EXPECT_EQ(run.maxForRest(), std::nullopt);
    // Before the first second has passed there is nothing to divide by, so the average is 0.
    EXPECT_EQ((SectionRun{run.section, 80, 0, 0}).averageKmh(), 0);
}

class CameraPhrases : public ::testing::Test {
protected:
    corvane::test::Sandbox sandbox;
    // The voice remembers what it has said. Each test gets a new one, so phrases from one test do
    // not silence another.
    CameraVoice voice;
};

TEST_F(CameraPhrases, ACameraIsAnnouncedOnceWithinItsBand)
{
    const RoadCamera speed{CameraKind::speed, 12'000, 70, false};
    // A refusal is not remembered: the same camera at the same 500 m is announced in the next
    // line, once the speed is 80.
    EXPECT_EQ(voice.camera(speed, 500, false, 90, 50), std::nullopt); // too far at 50 km/h
    // The limit passed in, 90, takes the place of the camera's own 70.
    EXPECT_EQ(voice.camera(speed, 500, false, 90, 80), "Камера за скорост след 500 метра, ограничение 90");
    EXPECT_EQ(voice.camera(speed, 400, false, 90, 80), std::nullopt);
    // The key is made from the camera's position, so another camera at the same distance along
    // would count as already said.
    EXPECT_TRUE(voice.said().count("c12000"));

    const RoadCamera own{CameraKind::speed, 13'000, 70, false};
    // At 80 km/h, 20 m is too near to announce. This does not use up the phrase either, as the
    // next call shows.
    EXPECT_EQ(voice.camera(own, 20, false, std::nullopt, 80), std::nullopt);
    EXPECT_EQ(voice.camera(own, 300, false, std::nullopt, 30), "Камера за скорост след 300 метра, ограничение 70");
    const RoadCamera bare{CameraKind::speed, 14'000, std::nullopt, false};
    EXPECT_EQ(voice.camera(bare, 300, false, std::nullopt, 30), "Камера за скорост след 300 метра");
    const RoadCamera red{CameraKind::redLight, 15'000, 50, false};
    // A red-light camera is announced without a limit, although both the call and the camera give
    // 50.
    EXPECT_EQ(voice.camera(red, 300, false, 50, 30), "Камера на светофар след 300 метра");
}

TEST_F(CameraPhrases, SectionsAreAnnouncedAheadAtTheStartNearTheEndAndAtTheEnd)
{
    const SpeedSection s = section(R"({"start_m": 20000, "end_m": 25000})");
    EXPECT_EQ(voice.sectionAhead(s, 100, false, 1200), std::nullopt);
    EXPECT_EQ(voice.sectionAhead(s, 100, false, 1000),
              "След 1 километър – контрол на средна скорост, пет километра, ограничение 100");
    EXPECT_EQ(voice.sectionAhead(s, 100, false, 500), std::nullopt);
    // The phrase at the start is remembered apart from the one said ahead, so both are heard once
    // each.
    EXPECT_EQ(voice.entered(s, 100), "Начало на контрола за средна скорост, ограничение 100");
    EXPECT_EQ(voice.entered(s, 100), std::nullopt);

    // 4000 m in 180 s is 22.2 m/s, or 80 km/h, and 1000 of the 5000 m remain. An average equal to
    // the limit gets no remark about exceeding it.
    SectionRun run{s, 80, 4000, 180}; // 80 km/h on average
    EXPECT_EQ(voice.nearEnd(run, false), "Край на контрола след 1 километър, средна скорост 80");
    EXPECT_EQ(voice.nearEnd(run, false), std::nullopt);
    EXPECT_EQ(voice.exited(run), "Край на контрола. Средна скорост за участъка 80");
    EXPECT_EQ(voice.exited(run), std::nullopt);

    // A second section at another position, since the phrases for the first one are used up.
    const SpeedSection other = section(R"({"start_m": 40000, "end_m": 45000})");
    EXPECT_EQ(voice.entered(other, std::nullopt), "Начало на контрола за средна скорост");
    // 4050 m in 180 s is 22.5 m/s, or 81 km/h, one above the limit, which adds the last part of
    // the phrase.
    SectionRun fast{other, 80, 4050, 180}; // 81 km/h
    EXPECT_EQ(voice.exited(fast), "Край на контрола. Средна скорост за участъка 81 – над ограничението 80");
}

} // namespace
