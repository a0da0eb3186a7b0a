/*
 * Checks zones where overtaking is forbidden: reading them with their time rules, and
 * OvertakingAhead, which loads them in windows along the route as the vehicle advances. A
 * hand-driven fetch holds an answer back until the test gives it, so the store can be examined
 * while a request is open. The usual path is update, a recorded request, an answer or a failure,
 * and then the awaited result together with loadedTo, failedAt and zones. The wait after a failure
 * runs on the sandbox's clock, so it has to be advanced by hand.
 */
#include "core/completer.h"
#include "nav/overtaking.h"
#include "nav_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;
using namespace corvane::nav::navtest;
using namespace std::chrono_literals;

namespace {

QDateTime local(int year, int month, int day, int h, int m)
{
    return QDateTime(QDate(year, month, day), QTime(h, m), Qt::LocalTime);
}

TimeRule rule(const char *json)
{
    return TimeRule::fromJson(Json::parse(json));
}

// A window takes in its start and leaves out its end, so one that starts and ends at the same
// minute covers nothing. Days run from 1 for Monday to 7 for Sunday, and missing or null days mean
// every day. A weekday of 2.9 is cut to 2, so it covers Tuesday.
TEST(TimeRule, CoversItsWindowOnItsDays)
{
    // 2026-12-11 is a Friday.
    struct Case {
        const char *rule;
        QDateTime time;
        bool covers;
    };
    // A window past midnight belongs to the day on which it begins. Saturday 05:00 comes before
    // 06:00, so it is the day before that is looked up, and Friday is listed; Friday 05:00 would
    // need Thursday.
    const char *nights = R"({"days": [5], "from": "22:00", "to": "06:00"})";
    const char *days = R"({"from": "08:00", "to": "20:00"})";
    for (const Case &c : {
             Case{nights, local(2026, 12, 11, 23, 0), true},   // Friday evening
             {nights, local(2026, 12, 12, 5, 0), true},        // Saturday morning is Friday's night
             {nights, local(2026, 12, 11, 5, 0), false},       // Friday morning is Thursday's night
             {nights, local(2026, 12, 11, 21, 59), false},
             {nights, local(2026, 12, 12, 6, 0), false},
             {nights, local(2026, 12, 12, 22, 0), false},      // Saturday evening
             {R"({"days": [7], "from": "22:00", "to": "06:00"})", local(2026, 12, 14, 1, 0), true}, // Monday 01:00
             {R"({"from": "22:00", "to": "06:00"})", local(2026, 12, 9, 3, 0), true},
             {days, local(2026, 12, 11, 19, 59), true},
             {days, local(2026, 12, 11, 20, 0), false},
             {days, local(2026, 12, 11, 8, 0), true},
             {days, local(2026, 12, 11, 7, 59), false},
             {R"({"days": [1, 2.9], "from": "08:00", "to": "20:00"})", local(2026, 12, 8, 12, 0), true}, // Tuesday
             {R"({"days": [1, 2], "from": "08:00", "to": "20:00"})", local(2026, 12, 9, 12, 0), false},
             {R"({"days": null, "from": "8:5", "to": "08:06"})", local(2026, 12, 9, 8, 5), true},
             {R"({"from": "10:00", "to": "10:00"})", local(2026, 12, 9, 10, 0), false},
         })
        EXPECT_EQ(rule(c.rule).covers(c.time), c.covers) << c.rule << " " << c.time.toString().toStdString();
}

TEST(NoOvertaking, ReadsAZone)
{
    const auto z = NoOvertaking::fromJson(Json::parse(R"({"from_m": 1200.5, "to_m": 3400, "hgv": true,
        "when": "Mo-Fr 06:00-22:00", "min_weight_t": 7.5, "times": [{"days": [1,2,3,4,5], "from": "06:00", "to": "22:00"}]})"));
    EXPECT_EQ(z.fromM, 1200.5);
    EXPECT_EQ(z.toM, 3400);
    EXPECT_TRUE(z.hgv);
    EXPECT_EQ(z.when, "Mo-Fr 06:00-22:00");
    EXPECT_EQ(z.minWeightT, 7.5);
    ASSERT_EQ(z.times.size(), 1u);
    // Times are kept as minutes since midnight: 6 * 60 = 360 and 22 * 60 = 1320.
    EXPECT_EQ(z.times[0], (TimeRule{std::vector<int>{1, 2, 3, 4, 5}, 360, 1320}));
    EXPECT_TRUE(z.activeAt(local(2026, 12, 11, 12, 0)));
    EXPECT_FALSE(z.activeAt(local(2026, 12, 12, 12, 0)));

    // An hgv that is no boolean reads as false instead of being refused, and null times count as
    // none.
    const auto plain = NoOvertaking::fromJson(Json::parse(R"({"from_m": 1, "to_m": 2, "hgv": "yes", "times": null})"));
    EXPECT_FALSE(plain.hgv);
    EXPECT_TRUE(plain.times.empty());
    EXPECT_TRUE(plain.activeAt(local(2026, 12, 12, 3, 0))); // always in force
}

// A time needs digits on both sides of a colon, though one digit will do. A bad rule has to refuse
// the zone: if it were skipped, the list of times would be empty, and that means in force at all
// hours.
TEST(NoOvertaking, RefusesWhatItCannotRead)
{
    for (const char *bad : {R"({"to_m": 2})", R"({"from_m": "1", "to_m": 2})", R"([1, 2])",
                            R"({"from_m": 1, "to_m": 2, "times": [{"from": "6h00", "to": "07:00"}]})",
                            R"({"from_m": 1, "to_m": 2, "times": [{"from": "06:00"}]})",
                            R"({"from_m": 1, "to_m": 2, "times": [{"from": "06:00", "to": "0700"}]})",
                            R"({"from_m": 1, "to_m": 2, "times": [{"from": "-6:00", "to": "07:00"}]})",
                            R"({"from_m": 1, "to_m": 2, "times": [{"from": "06: 00", "to": "07:00"}]})",
                            R"({"from_m": 1, "to_m": 2, "times": [{"from": ":00", "to": "07:00"}]})",
                            R"({"from_m": 1, "to_m": 2, "times": "always"})"})
        EXPECT_THROW(NoOvertaking::fromJson(Json::parse(bad)), json::JsonError) << bad;
}

// A fetch that records its requests and is answered by the test.
struct Server {
    // Requests and answers grow together, so the same index belongs to the same call.
    std::vector<Json> requests;
    std::vector<Completer<Json>> answers;

    OvertakingAhead::Fetch fetch()
    {
        // The captured pointer lives in the lambda, not in the coroutine's frame, and the store
        // holding the lambda may be gone when the answer comes. After the wait nothing but the
        // local answer is used.
        return [this](Json points) -> QCoro::Task<Json> {
            requests.push_back(points);
            answers.emplace_back();
            // A copy, because a later request can make the vector move its elements. It shares its
            // state with the stored one, through which the test completes it.
            Completer<Json> answer = answers.back();
            co_return co_await answer;
        };
    }
    // Goes to the latest request, so there must have been one.
    void answer(const char *json) { answers.back().complete(Json::parse(json)); }
    void fail() { answers.back().fail(std::make_exception_ptr(std::runtime_error("no connection"))); }
    // The third item of a point is its distance along the route in metres.
    double firstAlong() const { return requests.back().front()[2].get<double>(); }
    double lastAlong() const { return requests.back().back()[2].get<double>(); }
};

class Overtaking : public ::testing::Test {
protected:
    corvane::test::Sandbox sandbox;
    Server server;
    // 200 km straight, 100 m between vertices.
    RoutePtr route = routeOver(straightLine(2001, 100.0));

    // Waits for the result, so it suits updates that ask nothing; one that sends a request would
    // wait for an answer nobody gives. Those are started with update, answered, and only then run.
    bool update(OvertakingAhead &a, double along) { return corvane::test::run(a.update(along)); }
};

// A window is 80 km long, and the next is asked for when less than a third of that, 26,667 m, is
// left. With the first ending at 81,000, 54,300 leaves 26,700 and asks nothing, while 54,400
// leaves 26,600 and does.
TEST_F(Overtaking, LoadsWindowsAsTheVehicleComesNearTheirEnd)
{
    OvertakingAhead ahead(server.fetch(), route);
    EXPECT_EQ(ahead.loadedTo(), -1);
    // The task runs up to its first wait as soon as it is called, so the request is already
    // recorded before the task is awaited.
    auto first = ahead.update(1000);
    ASSERT_EQ(server.requests.size(), 1u);
    // Window points are the line's vertices (100 m apart) within the window.
    EXPECT_NEAR(server.firstAlong(), 1000, 100);
    EXPECT_NEAR(server.lastAlong(), 81'000, 100);
    EXPECT_TRUE(ahead.busy());
    EXPECT_FALSE(update(ahead, 1000)); // one request at a time
    EXPECT_EQ(server.requests.size(), 1u);
    server.answer(R"({"zones": [{"from_m": 5000, "to_m": 6000}]})");
    EXPECT_TRUE(corvane::test::run(std::move(first)));
    // The end of the window itself, not the distance of the last vertex sent.
    EXPECT_EQ(ahead.loadedTo(), 81'000);
    EXPECT_FALSE(ahead.busy());

    // Until the vehicle is within a third of the window of its end, nothing is asked.
    EXPECT_FALSE(update(ahead, 54'300));
    EXPECT_EQ(server.requests.size(), 1u);
    auto second = ahead.update(54'400);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_NEAR(server.firstAlong(), 80'500, 100); // 500 m of overlap
    EXPECT_NEAR(server.lastAlong(), 160'500, 100);
    // A bare list is accepted as well as an object with zones. The windows overlap, so a zone can
    // come twice with a slightly different start: 5020 against 5000 counts as the same, while 5010
    // differs in hgv and stays.
    server.answer(R"([{"from_m": 5020, "to_m": 6000}, {"from_m": 5010, "to_m": 6000, "hgv": true},
                      {"from_m": 90000, "to_m": 91000}, {"from_m": 85000, "to_m": 86000}])");
    EXPECT_TRUE(corvane::test::run(std::move(second)));
    // The repeat of the first zone is dropped, the one for trucks at the same place kept, all in order.
    std::vector<std::pair<double, bool>> got;
    for (const auto &z : ahead.zones())
        got.push_back({z.fromM, z.hgv});
    EXPECT_EQ(got, (std::vector<std::pair<double, bool>>{{5000, false}, {5010, true}, {85000, false}, {90000, false}}));

    // The last window is cut at the route's end; after it nothing more is asked.
    auto third = ahead.update(134'000);
    ASSERT_EQ(server.requests.size(), 3u);
    EXPECT_NEAR(server.lastAlong(), route->distanceM, 1);
    // An object without zones is a valid answer with nothing in it, and the window counts as
    // loaded.
    server.answer(R"({})");
    EXPECT_TRUE(corvane::test::run(std::move(third)));
    EXPECT_EQ(ahead.loadedTo(), route->distanceM);
    EXPECT_FALSE(update(ahead, 199'000));
    EXPECT_EQ(server.requests.size(), 3u);
}

TEST_F(Overtaking, AFailureWaitsTwoMinutesOnTheClock)
{
    OvertakingAhead ahead(server.fetch(), route);
    auto first = ahead.update(0);
    // The exception from the fetch ends inside update, which gives false; the caller sees no
    // throw.
    server.fail();
    EXPECT_FALSE(corvane::test::run(std::move(first)));
    EXPECT_EQ(ahead.loadedTo(), -1);
    EXPECT_FALSE(ahead.busy());
    EXPECT_EQ(ahead.failedAt(), sandbox.clock.nowLocal());

    sandbox.clock.advance(119s);
    EXPECT_FALSE(update(ahead, 0));
    EXPECT_EQ(server.requests.size(), 1u);
    // Exactly 120 s after the failure the request is allowed again.
    sandbox.clock.advance(1s);
    auto again = ahead.update(0);
    EXPECT_EQ(server.requests.size(), 2u);
    server.answer("[]");
    EXPECT_TRUE(corvane::test::run(std::move(again)));
    EXPECT_EQ(ahead.failedAt(), std::nullopt);
}

TEST_F(Overtaking, ABadTimeOrNoAnswerFailsTheWindowAndKeepsWhatWasLoaded)
{
    OvertakingAhead ahead(server.fetch(), route);
    auto first = ahead.update(0);
    server.answer(R"([{"from_m": 5000, "to_m": 6000}])");
    ASSERT_TRUE(corvane::test::run(std::move(first)));
    const double loaded = ahead.loadedTo();

    for (const char *answer : {R"([{"from_m": 60000, "to_m": 61000, "times": [{"from": "6h00", "to": "07:00"}]}])",
                               "null", R"("zones")"}) {
        // Takes each round past the two-minute wait left by the failure before it; otherwise
        // update would ask nothing.
        sandbox.clock.advance(121s);
        // 20 km before the loaded end at 80,000, close enough for the next window to be due.
        auto next = ahead.update(60'000);
        ASSERT_TRUE(ahead.busy());
        server.answer(answer);
        EXPECT_FALSE(corvane::test::run(std::move(next))) << answer;
        EXPECT_EQ(ahead.loadedTo(), loaded) << answer;
        EXPECT_EQ(ahead.failedAt(), sandbox.clock.nowLocal()) << answer;
        EXPECT_FALSE(ahead.busy());
        EXPECT_EQ(ahead.zones().size(), 1u);
    }
}

TEST_F(Overtaking, AnAnswerThatFailsPartWayKeepsWhatWasReadInOrder)
{
    OvertakingAhead ahead(server.fetch(), route);
    auto first = ahead.update(0);
    server.answer(R"([{"from_m": 9000, "to_m": 9500}, {"from_m": 3000, "to_m": 3500},
                      {"from_m": 4000, "to_m": 4500, "times": [{"from": "6h00", "to": "07:00"}]},
                      {"from_m": 1000, "to_m": 1500}])");
    // Zones are stored one by one as they are read, so the two before the bad one stay, sorted,
    // and the one after it is not reached. The window still counts as not loaded and will be asked
    // for again.
    EXPECT_FALSE(corvane::test::run(std::move(first)));
    EXPECT_EQ(ahead.loadedTo(), -1);
    ASSERT_EQ(ahead.zones().size(), 2u);
    EXPECT_EQ(ahead.zones()[0].fromM, 3000);
    EXPECT_EQ(ahead.zones()[1].fromM, 9000);
    ASSERT_TRUE(ahead.failedAt());
}

TEST_F(Overtaking, ALateAnswerNeverTouchesADroppedStore)
{
    auto ahead = std::make_unique<OvertakingAhead>(server.fetch(), route);
    auto pending = ahead->update(0);
    // The store goes while its request is open. The task must then end with false without touching
    // the members, both when an answer comes and, below, when the fetch throws.
    ahead.reset();
    server.answer(R"([{"from_m": 1000, "to_m": 1500}])");
    EXPECT_FALSE(corvane::test::run(std::move(pending)));

    auto other = std::make_unique<OvertakingAhead>(server.fetch(), route);
    auto failing = other->update(0);
    other.reset();
    server.fail();
    EXPECT_FALSE(corvane::test::run(std::move(failing)));
}

TEST_F(Overtaking, ARouteTooShortForAWindowAsksNothing)
{
    OvertakingAhead ahead(server.fetch(), routeOver(straightLine(1)));
    // A single vertex makes a route of length 0. Here update gives true without a request, unlike
    // the other updates that ask nothing, which give false.
    EXPECT_TRUE(update(ahead, 0));
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(Overtaking, AtGivesTheZoneAheadThatConcernsTheVehicle)
{
    OvertakingAhead ahead(server.fetch(), route);
    auto load = ahead.update(0);
    server.answer(R"([{"from_m": 1000, "to_m": 2000, "hgv": true}, {"from_m": 1500, "to_m": 2500},
                      {"from_m": 4000, "to_m": 5000}])");
    ASSERT_TRUE(corvane::test::run(std::move(load)));
    const auto onlyHgv = [](const NoOvertaking &z) { return !z.hgv; };
    const auto notHgv = [](const NoOvertaking &z) { return z.hgv; };
    struct Case {
        // Gives true for zones to pass over; an empty function passes over none.
        std::function<bool(const NoOvertaking &)> skip;
        double along, within;
        std::optional<double> from;
        bool inside;
    };
    // The first zone in order that is neither passed nor skipped wins, if it starts within the
    // given distance. From 500 with 500 to look ahead, a start at 1000 is just reached; from 400
    // it is not. A zone ends at its to_m, so at 2000 the next one, from 1500, takes over and the
    // vehicle is already inside it.
    for (const Case &c : {
             Case{{}, 400, 500, std::nullopt, false}, // 600 m ahead
             {{}, 500, 500, 1000, false},
             {{}, 1000, 500, 1000, true},
             {{}, 1999, 500, 1000, true},
             {{}, 2000, 500, 1500, true},            // the first is passed at its end
             {notHgv, 1200, 500, 1500, false},       // a rejected zone hides nothing
             {onlyHgv, 2100, 5000, std::nullopt, false},
             {{}, 3600, 500, 4000, false},
             {{}, 5000, 1e9, std::nullopt, false},
         }) {
        const auto at = ahead.at(c.skip, c.along, c.within);
        EXPECT_EQ(at ? std::optional<double>(at->zone.fromM) : std::nullopt, c.from) << c.along;
        if (at) {
            EXPECT_EQ(at->inside, c.inside) << c.along;
        }
    }
}

TEST_F(Overtaking, RejoinedKeepsTheZonesBeyondTheJoinMoved)
{
    OvertakingAhead ahead(server.fetch(), route);
    auto load = ahead.update(0);
    server.answer(R"([{"from_m": 1000, "to_m": 2000}, {"from_m": 3000, "to_m": 4000, "when": "22-6"},
                      {"from_m": 6000, "to_m": 7000}])");
    ASSERT_TRUE(corvane::test::run(std::move(load)));
    // The join is at 3500 and distances beyond it grow by 120. The zone from 3000 to 4000 is cut
    // to 3500 and becomes 3620 to 4120, and the one that ended at 2000 is dropped.
    const auto spliced = ahead.rejoined(route, 3500, 120);
    // Nothing counts as loaded in the new store, so the zones carried over only bridge the time
    // until its own first window arrives.
    EXPECT_EQ(spliced->loadedTo(), -1);
    ASSERT_EQ(spliced->zones().size(), 2u);
    EXPECT_EQ(spliced->zones()[0].fromM, 3620); // cut by the join
    EXPECT_EQ(spliced->zones()[0].toM, 4120);
    EXPECT_EQ(spliced->zones()[0].when, "22-6");
    EXPECT_EQ(spliced->zones()[1].fromM, 6120);
    // The same fetch serves the new store.
    auto next = spliced->update(3500);
    EXPECT_EQ(server.requests.size(), 2u);
    server.answer("[]");
    EXPECT_TRUE(corvane::test::run(std::move(next)));
}

} // namespace
