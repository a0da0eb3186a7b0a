// Replayed drives: the follower fed fix by fix and the voice guide asked once a second with what
// the navigation screen hands it; the phrases go to the speech port and are checked as spoken.
#include "drive_streams.h"
#include "fake_tts.h"
#include "i18n/lang.h"
#include "nav/overtaking.h"
#include "nav/route_follower.h"
#include "nav/voice_guide.h"
#include "nav_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;
using namespace corvane::nav::navtest;

namespace {

// At this remaining distance or less, the guide is told that the vehicle has arrived.
constexpr double kArrivalRadiusM = 300;
constexpr double kOffRouteM = 50;

Maneuver maneuver(const char *type, int atM, std::optional<QString> direction = std::nullopt)
{
    Maneuver m;
    m.type = QString::fromUtf8(type);
    m.atM = atM;
    m.direction = std::move(direction);
    return m;
}

// 7 km due east: depart, a right turn at 4 km, arrival at the end.
RoutePtr turnRoute(std::vector<SpeedLimit> limits = {})
{
    RouteDraft d;
    d.polyline = straightLine(351);
    d.distanceM = 7000;
    d.durationS = 400;
    d.actions = {maneuver("depart", 0), maneuver("turn", 4000, QStringLiteral("right")), maneuver("arrive", 7000)};
    d.speedLimits = std::move(limits);
    return RouteData::build(std::move(d));
}

// The last entry that starts at or before `along` wins, so the limits must be sorted by atM. Empty
// before the first entry; an entry without a value is still returned, which is not the same as no
// entry.
std::optional<SpeedLimit> limitAt(const RouteData &route, double along)
{
    std::optional<SpeedLimit> in;
    for (const SpeedLimit &l : route.speedLimits)
        if (l.atM <= along)
            in = l;
    return in;
}

// What the navigation screen does every second of a drive.
struct Drive {
    RoutePtr route;
    bool miles = false;
    // Not owned; null drives without any overtaking bans.
    OvertakingAhead *ahead = nullptr;
    // Called before each update with the fix's index; may reset or shift the guide.
    std::function<void(std::size_t, VoiceGuide &)> before = {};

    // Each fix goes through the follower, whose progress then feeds the ban lookup, the hook and
    // the guide, in that order. Follower and guide are made anew for each run and both carry state
    // from fix to fix, so the fixes must come in driving order.
    QStringList run(const std::vector<streams::DriveFix> &fixes, fakes::FakeTts &tts)
    {
        // The speech port is shared by the whole process, so it is set back to null after the
        // loop; otherwise it would go on pointing at a fake that ends with its test.
        Tts::setInstance(&tts);
        RouteFollower follower(route);
        VoiceGuide guide;
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            const Progress p = follower.update(fixes[i].pos.lat, fixes[i].pos.lng);
            std::optional<NoOvertaking> zone;
            if (ahead) {
                // Run to its end before the lookup below, so that the lookup sees the zones for
                // this position.
                corvane::test::run(ahead->update(p.along));
                // A ban outside its hours is dropped here, by the sandbox's clock, and the guide
                // sees no zone at all.
                if (auto at = ahead->at({}, p.along, 300); at && at->zone.activeAt(Clock::instance().nowLocal()))
                    zone = at->zone;
            }
            // Called before the guide's update: a reset made here already shapes the phrases of
            // fix i, while what the hook reads from the guide dates from fix i - 1.
            if (before)
                before(i, guide);
            const QStringList phrases =
                guide.update(miles, limitAt(*route, p.along), p.remainingM <= kArrivalRadiusM, p.next, zone, p.along,
                             p.remainingM, fixes[i].speedMps * 3.6, p.offRouteM > kOffRouteM);
            for (const QString &phrase : phrases)
                corvane::test::run(Tts::instance().speak(phrase));
        }
        Tts::setInstance(nullptr);
        return tts.spoken();
    }
};

// Constant speed, handed to the replay in m/s: 90 km/h is 25 m/s, so fixes a second apart lie
// about 25 m apart and index 100 is some 2.5 km in. `northM` moves the driven track only, not the
// route.
std::vector<streams::DriveFix> fixesAt(double kmh, std::uint32_t seed = 1, double northM = 0)
{
    auto line = straightLine(351);
    if (northM != 0)
        for (Point &p : line)
            p = streams::offset(p, 0, northM);
    return streams::replay(line, [kmh](double) { return kmh / 3.6; }, 5.0, seed);
}

// The turn and the arrival at 90 km/h, as spoken on the 7 km route.
const QStringList kTurnAt90{"След два километра, завийте надясно", "След 1 километър, завийте надясно",
                            "След 400 метра, завийте надясно", "Завийте надясно"};
// The turn is at 4 km and the end at 7 km, so the first of these falls at about 5 km, after the
// turn is done, and the two lists can simply be joined.
const QStringList kArrivalAt90{"След два километра – целта", "След 1 километър – целта", "След 400 метра – целта",
                               "Пристигнахте"};

class VoiceDrive : public ::testing::Test {
protected:
    corvane::test::Sandbox sandbox;
    fakes::FakeTts tts;
};

TEST_F(VoiceDrive, AtNinetyATurnIsAnnouncedThreeTimesAndAtTheTurn)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        fakes::FakeTts fresh;
        EXPECT_EQ(Drive{turnRoute()}.run(fixesAt(90, seed), fresh), kTurnAt90 + kArrivalAt90) << "seed " << seed;
    }
}

// The slower drive swaps the 2 km and 1 km stages for one at 150 m. That the destination's 150 m
// phrase still comes shows that, on the route, being inside the 300 m arrival radius does not by
// itself bring the arrival phrase.
TEST_F(VoiceDrive, AtFiftyOnlyTheNearStagesAreUsed)
{
    const QStringList expected{"След 400 метра, завийте надясно", "След 150 метра, завийте надясно",
                               "Завийте надясно", "След 400 метра – целта", "След 150 метра – целта",
                               "Пристигнахте"};
    EXPECT_EQ(Drive{turnRoute()}.run(fixesAt(50), tts), expected);
}

TEST_F(VoiceDrive, ALimitDropIsSaidOnceAndARiseNever)
{
    // The drop to 70 at 1000 m is spoken. The stretch without a limit does not make the guide
    // forget it, so 70 at 2000 m is no news, and the rise to 90 stays silent.
    const std::vector<SpeedLimit> limits{{0, 90}, {1000, 70}, {1500, std::nullopt}, {2000, 70}, {2500, 90}};
    EXPECT_EQ(Drive{turnRoute(limits)}.run(fixesAt(90), tts),
              QStringList{"Ограничение 70 километра в час"} + kTurnAt90 + kArrivalAt90);

    fakes::FakeTts miles;
    const QStringList spoken = Drive{turnRoute(limits), true, nullptr, {}}.run(fixesAt(90), miles);
    // 70 km/h is about 43.5 mph and is spoken as 44.
    EXPECT_EQ(spoken.count("Ограничение 44 мили в час"), 1) << spoken.join(" | ").toStdString();
    EXPECT_EQ(spoken.filter("Ограничение").size(), 1);
    EXPECT_EQ(spoken.first(), "Ограничение 44 мили в час");
    EXPECT_EQ(spoken[1], "След миля и половина, завийте надясно"); // 2020 m, 1.26 mi
}

TEST_F(VoiceDrive, BackToBackBansAreOneBan)
{
    // The 100 m between the first two bans is bridged: one start near 1000 m and one end after
    // 2600 m. The turn's 2 km phrase falls between them, its 1 km phrase at 3000 m after both.
    const Json zones = Json::parse(R"([{"from_m": 1000, "to_m": 2000}, {"from_m": 2100, "to_m": 2600},
                                       {"from_m": 5000, "to_m": 5600, "hgv": true,
                                        "times": [{"from": "08:00", "to": "20:00"}]}])");
    OvertakingAhead ahead([zones](Json) -> QCoro::Task<Json> { co_return zones; }, turnRoute());
    // The clock stands at midnight: the timed ban for trucks is not in force.
    const QStringList expected = QStringList{"Забрана за изпреварване", kTurnAt90[0],
                                             "Край на забраната за изпреварване"} +
                                 kTurnAt90.mid(1) + kArrivalAt90;
    const QStringList spoken = Drive{turnRoute(), false, &ahead, {}}.run(fixesAt(90), tts);
    EXPECT_EQ(spoken, expected);
}

TEST_F(VoiceDrive, ATimedBanInForceIsAnnouncedForTrucks)
{
    // Must come before the drive, which compares the ban's hours with this clock at each fix.
    sandbox.clock.setNow(sandbox.clock.now() + std::chrono::hours(10)); // Wednesday 10:00
    const Json zones = Json::parse(R"([{"from_m": 5000, "to_m": 5600, "hgv": true,
                                        "times": [{"days": [3], "from": "08:00", "to": "20:00"}]}])");
    OvertakingAhead ahead([zones](Json) -> QCoro::Task<Json> { co_return zones; }, turnRoute());
    // The ban is announced shortly before its start at 5000 m, just ahead of the destination's 2
    // km phrase; its end at 5600 m comes before the 1 km phrase at 6000 m.
    const QStringList expected = kTurnAt90 +
                                 QStringList{"Забрана за изпреварване за камиони", kArrivalAt90[0],
                                             "Край на забраната за изпреварване"} +
                                 kArrivalAt90.mid(1);
    const QStringList spoken = Drive{turnRoute(), false, &ahead, {}}.run(fixesAt(90), tts);
    EXPECT_EQ(spoken, expected);
}

TEST_F(VoiceDrive, AfterARerouteTheChangeIsSaidFirstAndTheTurnAgain)
{
    Drive drive{turnRoute()};
    drive.before = [](std::size_t i, VoiceGuide &g) {
        if (i == 100) // about 2.5 km in: the turn was announced once
            g.reset(true);
    };
    const QStringList spoken = drive.run(fixesAt(90), tts);
    // What was said is forgotten: the turn is announced afresh from where the vehicle is.
    const QStringList expected{"След два километра, завийте надясно", "Маршрутът е променен",
                               "След километър и половина, завийте надясно", "След 1 километър, завийте надясно",
                               "След 400 метра, завийте надясно", "Завийте надясно"};
    // Only the phrases up to the turn are compared in order; of the rest, just the arrival is
    // counted.
    EXPECT_EQ(spoken.mid(0, 6), expected);
    EXPECT_EQ(spoken.count("Пристигнахте"), 1);
}

TEST_F(VoiceDrive, ArrivalIsSaidOnceEvenAfterAReset)
{
    Drive drive{turnRoute()};
    drive.before = [](std::size_t i, VoiceGuide &g) {
        // The arrived flag is already true at this fix, so the notice of a changed route, asked
        // for by `true`, finds no update in which it may be spoken.
        if (i == 272) // 225 m before the end, inside the arrival radius
            g.reset(true);
    };
    const QStringList spoken = drive.run(fixesAt(90), tts);
    EXPECT_EQ(spoken.count("Пристигнахте"), 1);
    EXPECT_EQ(spoken.count("Маршрутът е променен"), 0); // only said while not arrived
}

TEST_F(VoiceDrive, OffTheRouteOnlyArrivalIsSaidAndOnlyWithinTheRadius)
{
    const Json zones = Json::parse(R"([{"from_m": 1000, "to_m": 2000}])");
    OvertakingAhead ahead([zones](Json) -> QCoro::Task<Json> { co_return zones; }, turnRoute());
    // The limit drop, the ban and the turn would each be spoken on the route, so their silence
    // here comes from being 200 m off it, beyond the 50 m bound.
    const std::vector<SpeedLimit> limits{{0, 90}, {1000, 70}};
    const auto fixes = fixesAt(90, 1, 200); // 200 m north of the road all the way
    std::size_t saidAt = 0;
    Drive drive{turnRoute(limits), false, &ahead};
    drive.before = [&](std::size_t i, VoiceGuide &g) {
        // The hook runs ahead of the update, so the phrase was spoken at fix saidAt - 1. Zero
        // stands for not seen yet.
        if (!saidAt && g.arrivedSaid())
            saidAt = i;
    };
    EXPECT_EQ(drive.run(fixes, tts), QStringList{"Пристигнахте"});
    ASSERT_GT(saidAt, 0u);
    // Said at the first fix within 300 m of the end, not earlier.
    RouteFollower f(turnRoute());
    // A second follower gets the same fixes from the start, as its progress builds on earlier
    // ones. The last entry belongs to the fix that spoke, the one before it to the fix that was
    // still too far away.
    std::vector<double> remaining;
    for (std::size_t i = 0; i < saidAt; ++i)
        remaining.push_back(f.update(fixes[i].pos.lat, fixes[i].pos.lng).remainingM);
    EXPECT_LE(remaining[saidAt - 1], kArrivalRadiusM);
    EXPECT_GT(remaining[saidAt - 2], kArrivalRadiusM);
}

TEST_F(VoiceDrive, InEnglish)
{
    corvane::test::run(Lang::instance().set(QStringLiteral("en")));
    const std::vector<SpeedLimit> limits{{0, 90}, {1000, 70}};
    const QStringList expected{"Speed limit 70 kilometres per hour", "In two kilometres, turn right",
                               "In 1 kilometre, turn right",         "In 400 metres, turn right",
                               "Turn right",                         "In two kilometres, your destination",
                               "In 1 kilometre, your destination",   "In 400 metres, your destination",
                               "You have arrived"};
    const QStringList spoken = Drive{turnRoute(limits)}.run(fixesAt(90), tts);
    // The language is shared by the whole process; later tests expect Bulgarian phrases.
    corvane::test::run(Lang::instance().set(QStringLiteral("bg")));
    EXPECT_EQ(spoken, expected);
}

} // namespace
