// The voice guide asked update by update, where a drive cannot set the case up.
#include "nav/voice_guide.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;

namespace {

Maneuver turnAt(int atM, const char *type = "turn")
{
    Maneuver m;
    m.type = QString::fromUtf8(type);
    m.atM = atM;
    m.direction = QStringLiteral("right");
    return m;
}

NoOvertaking zone(double from, double to, bool hgv = false)
{
    NoOvertaking z;
    z.fromM = from;
    z.toM = to;
    z.hgv = hgv;
    return z;
}

class Guide : public ::testing::Test {
protected:
    corvane::test::Sandbox sandbox;
    VoiceGuide guide;

    // An update on the route with nothing but a maneuver.
    QStringList at(double along, std::optional<Maneuver> next, double kmh = 90, double remaining = 50'000)
    {
        return guide.update(false, std::nullopt, false, next, std::nullopt, along, remaining, kmh, false);
    }
    QStringList zoneAt(double along, std::optional<NoOvertaking> z, double kmh = 90)
    {
        return guide.update(false, std::nullopt, false, std::nullopt, z, along, 50'000, kmh, false);
    }
};

TEST_F(Guide, AFirstUpdateAt900UsesUpTheFarStagesInOnePhrase)
{
    EXPECT_EQ(at(100, turnAt(1000)), QStringList{"След 900 метра, завийте надясно"});
    EXPECT_EQ(guide.said().at(1000).stages, (std::set<double>{1000, 2000}));
    EXPECT_TRUE(at(120, turnAt(1000)).isEmpty());
    EXPECT_EQ(at(595, turnAt(1000)), QStringList{"След 400 метра, завийте надясно"});
}

TEST_F(Guide, SpeedIsJudgedOnceWhenTheManeuverFirstComesNear)
{
    EXPECT_TRUE(at(0, turnAt(3000), 30).isEmpty()); // beyond 2040 m: not judged yet
    EXPECT_EQ(at(980, turnAt(3000), 90), QStringList{"След два километра, завийте надясно"});
    // Slowing down later keeps the fast stages.
    EXPECT_EQ(at(1985, turnAt(3000), 30), QStringList{"След 1 километър, завийте надясно"});
}

TEST_F(Guide, AStageTooCloseToTheLastPhraseOrToTheTurnIsSkipped)
{
    // 1020 m then 1000 m: the 2000 m stage was used up with the first phrase.
    EXPECT_EQ(at(0, turnAt(1020)), QStringList{"След 1 километър, завийте надясно"});
    // 408 m: the 400 m stage, well before the phrase at the turn.
    EXPECT_EQ(at(612, turnAt(1020)), QStringList{"След 400 метра, завийте надясно"});

    VoiceGuide slow;
    // 50 km/h: d = 69 m, 4 v = 56 m; at 120 m the 150 m stage is within 125 m of "now".
    EXPECT_TRUE(slow.update(false, {}, false, turnAt(120), {}, 0, 9000, 50, false).isEmpty());
    EXPECT_EQ(slow.update(false, {}, false, turnAt(120), {}, 60, 9000, 50, false), QStringList{"Завийте надясно"});
    EXPECT_TRUE(slow.update(false, {}, false, turnAt(120), {}, 70, 9000, 50, false).isEmpty());
}

TEST_F(Guide, ContinueIsSaidOnceAtADistanceAndNeverAtIt)
{
    Maneuver c = turnAt(2000, "continue");
    EXPECT_TRUE(at(1500, c).isEmpty()); // 500 m: the fast stage is 400 m
    EXPECT_EQ(at(1600, c), QStringList{"След 400 метра, продължете напред"});
    EXPECT_TRUE(at(1900, c).isEmpty());
    EXPECT_TRUE(at(1990, c).isEmpty());
}

TEST_F(Guide, DepartAndPassedManeuversAreSilent)
{
    EXPECT_TRUE(at(0, turnAt(100, "depart")).isEmpty());
    EXPECT_TRUE(at(120, turnAt(100)).isEmpty());
}

TEST_F(Guide, ResetForgetsButKeepsTheLimitAndArrival)
{
    guide.update(false, SpeedLimit{0, 90}, false, {}, {}, 0, 5000, 90, false);
    guide.reset(true);
    guide.reset(false); // a pending true stays pending
    const auto out = guide.update(false, SpeedLimit{300, 70}, false, {}, {}, 400, 5000, 90, false);
    EXPECT_EQ(out, (QStringList{"Маршрутът е променен", "Ограничение 70 километра в час"}));
    EXPECT_EQ(guide.lastKmh(), 70);
}

TEST_F(Guide, ShiftedMovesWhatWasSaid)
{
    EXPECT_EQ(at(0, turnAt(1000)), QStringList{"След 1 километър, завийте надясно"});
    guide.update(false, SpeedLimit{0, 90}, false, {}, {}, 0, 5000, 90, false);
    guide.update(false, SpeedLimit{300, 70}, false, {}, {}, 300, 5000, 90, false);
    EXPECT_EQ(zoneAt(310, zone(300, 800)), QStringList{"Забрана за изпреварване"});
    guide.shifted(250.4);
    EXPECT_EQ(guide.said().count(1250), 1u);
    EXPECT_EQ(guide.said().at(1250).lastAt, 1000); // a distance to the maneuver stays
    EXPECT_EQ(guide.limitsSaid(), std::set<int>{550});
    EXPECT_EQ(guide.zonesSaid(), (std::set<std::pair<int, bool>>{{550, false}}));
    EXPECT_DOUBLE_EQ(*guide.zoneEnd(), 1050.4);
    // Nothing is said twice on the spliced route.
    EXPECT_TRUE(at(300, turnAt(1250)).isEmpty());
    EXPECT_TRUE(zoneAt(600, zone(550, 1050)).isEmpty());
    EXPECT_EQ(zoneAt(1051, std::nullopt), QStringList{"Край на забраната за изпреварване"});
}

TEST_F(Guide, ZonesAreSaidNearTheirStartOrNotAtAll)
{
    struct Case {
        double along;
        NoOvertaking z;
        QStringList said;
        std::optional<double> zoneEnd;
    };
    for (const Case &c : {
             Case{0, zone(200, 900), {}, std::nullopt},                                   // 200 m ahead: too early
             {130, zone(200, 900), {"Забрана за изпреварване"}, 900},                    // 70 m ahead at 25 m/s
             {150, zone(200, 900, true), {"Забрана за изпреварване за камиони"}, 900},
             {450, zone(200, 900), {"Забрана за изпреварване"}, 900},                    // 250 m in
             {550, zone(200, 900), {}, 900},                                             // well inside: silent
         }) {
        VoiceGuide g;
        EXPECT_EQ(g.update(false, {}, false, {}, c.z, c.along, 9000, 90, false), c.said) << c.along;
        EXPECT_EQ(g.zoneEnd(), c.zoneEnd) << c.along;
    }
}

TEST_F(Guide, ABanNotInForceCountsAsNone)
{
    NoOvertaking z = zone(100, 500);
    z.times.push_back(TimeRule{std::nullopt, 8 * 60, 20 * 60}); // the clock stands at midnight
    EXPECT_TRUE(zoneAt(100, z).isEmpty());
    EXPECT_TRUE(guide.zonesSaid().empty());
}

TEST_F(Guide, OffTheRouteOnlyArrivalOnceArrived)
{
    EXPECT_TRUE(guide.update(false, SpeedLimit{0, 90}, false, turnAt(100), zone(0, 500), 50, 500, 90, true).isEmpty());
    EXPECT_TRUE(guide.update(false, SpeedLimit{0, 70}, false, turnAt(100), zone(0, 500), 50, 100, 90, true).isEmpty());
    EXPECT_EQ(guide.update(false, {}, true, {}, {}, 50, 100, 90, true), QStringList{"Пристигнахте"});
    EXPECT_TRUE(guide.update(false, {}, true, {}, {}, 50, 0, 0, false).isEmpty());
}

} // namespace
