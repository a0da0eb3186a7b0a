/*
 * Checks how lanes are picked for a maneuver and how the pick is worded for the driver. A table
 * feeds lanes, maneuver type, direction and bend to chooseLanes, and a resulting choice goes
 * straight on to lanePhrase, so one row covers both steps. The wording is then tried alone on
 * hand-made choices, and last come the two helpers that sort lane names by side and turn a
 * maneuver into the set of names it wants. The functions take their whole input as arguments, so
 * the cases share no state and can stand in any order.
 */
#include "nav/lane_choice.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;

namespace {

const std::optional<QString> kLeft = QStringLiteral("left"), kRight = QStringLiteral("right"), kNone;

// A choice holds three lists with one entry per lane: the arrow to show, whether the lane fits the
// maneuver, and whether to take it. For a left turn over left, left+through, through and right,
// the first two lanes fit, but only the first is to be taken because it does nothing but turn
// left. A lane that fits shows the matching arrow, so through+right shows "right" on a right turn.
TEST(LaneChoice, PicksTheLanesThatLeadIntoTheManeuver)
{
    struct Case {
        const char *name;
        Lanes lanes;
        const char *type;
        std::optional<QString> direction;
        // Positive bends to the right, negative to the left. A fork without a direction is decided
        // by it: 15.0 takes the slight_right lane, while 1.5 is too little and gives no choice.
        std::optional<double> bend;
        // Empty when there is nothing to advise: a single lane, a lane without arrows, or lanes
        // that all fit, as with two through lanes and a continue.
        std::optional<LaneChoice> choice;
        std::optional<QString> phrase;
    };
    const std::vector<Case> cases{
        {"right turn from the right edge",
         {{"left"}, {"through"}, {"through", "right"}}, "turn", kRight, std::nullopt,
         LaneChoice{{"left", "through", "right"}, {false, false, true}, {false, false, true}},
         QStringLiteral("Задръжте дясната лента")},
        {"left turn: the lane that only turns left",
         {{"left"}, {"left", "through"}, {"through"}, {"right"}}, "turn", kLeft, std::nullopt,
         LaneChoice{{"left", "left", "through", "right"}, {true, true, false, false}, {true, false, false, false}},
         QStringLiteral("Задръжте лявата лента")},
        {"straight on over two through lanes", {{"through"}, {"through"}}, "continue", kNone, std::nullopt,
         std::nullopt, std::nullopt},
        {"continue without a direction takes the middle",
         {{"left"}, {"through"}, {"through"}, {"right"}}, "continue", kNone, std::nullopt,
         LaneChoice{{"left", "through", "through", "right"}, {false, true, true, false}, {false, true, true, false}},
         QStringLiteral("Задръжте средните ленти")},
        {"the middle one of three", {{"left"}, {"through"}, {"right"}}, "continue", kNone, std::nullopt,
         LaneChoice{{"left", "through", "right"}, {false, true, false}, {false, true, false}},
         QStringLiteral("Задръжте средната лента")},
        {"the second of five", {{"left"}, {"through"}, {"left"}, {"right"}, {"right"}}, "turn", kNone, std::nullopt,
         LaneChoice{{"left", "through", "left", "right", "right"}, {false, true, false, false, false},
                    {false, true, false, false, false}},
         QStringLiteral("Задръжте втората лента отляво")},
        {"a fork bending right", {{"slight_left"}, {"slight_right"}}, "fork", kNone, 15.0,
         LaneChoice{{"slight_left", "slight_right"}, {false, true}, {false, true}},
         QStringLiteral("Задръжте дясната лента")},
        {"a fork bending left", {{"slight_left"}, {"slight_right"}}, "fork", kNone, -15.0,
         LaneChoice{{"slight_left", "slight_right"}, {true, false}, {true, false}},
         QStringLiteral("Задръжте лявата лента")},
        {"a bend too small to choose", {{"slight_left"}, {"slight_right"}}, "fork", kNone, 1.5, std::nullopt,
         std::nullopt},
        {"no bend known", {{"slight_left"}, {"slight_right"}}, "fork", kNone, std::nullopt, std::nullopt,
         std::nullopt},
        {"a right turn no lane names: the rightmost through lanes",
         {{"left"}, {"through"}, {"through"}}, "turn", kRight, std::nullopt,
         LaneChoice{{"left", "through", "through"}, {false, true, true}, {false, true, true}},
         QStringLiteral("Задръжте десните две ленти")},
        {"a U-turn wants reverse whatever the side",
         {{"reverse", "left"}, {"left"}, {"through"}}, "uTurn", kRight, std::nullopt,
         LaneChoice{{"reverse", "left", "through"}, {true, false, false}, {true, false, false}},
         QStringLiteral("Задръжте лявата лента")},
        {"an empty lane", {{"left"}, {}, {"right"}}, "turn", kRight, std::nullopt, std::nullopt, std::nullopt},
        {"one lane", {{"right"}}, "turn", kRight, std::nullopt, std::nullopt, std::nullopt},
        {"lanes apart give no phrase", {{"right"}, {"through"}, {"right"}}, "turn", kRight, std::nullopt,
         LaneChoice{{"right", "through", "right"}, {true, false, true}, {true, false, true}}, std::nullopt},
        {"three of four on the left", {{"left"}, {"left"}, {"left"}, {"through"}}, "turn", kLeft, std::nullopt,
         LaneChoice{{"left", "left", "left", "through"}, {true, true, true, false}, {true, true, true, false}},
         QStringLiteral("Задръжте левите 3 ленти")},
    };
    for (const Case &c : cases) {
        const auto choice = chooseLanes(c.lanes, QString::fromUtf8(c.type), c.direction, c.bend);
        EXPECT_EQ(choice, c.choice) << c.name;
        if (choice) {
            // A choice may still have no phrase: taking lanes 1 and 3 of three leaves a gap that
            // one phrase cannot name. The phrase column of a row without a choice is not compared.
            EXPECT_EQ(lanePhrase(*choice), c.phrase) << c.name;
        }
    }
}

TEST(LaneChoice, PhrasesForEveryPlaceOfTheLanesToTake)
{
    // The arrows stay empty because the wording here depends on the flags alone.
    const auto preferred = [](QList<bool> p) { return LaneChoice{{}, p, p}; };
    struct Case {
        QList<bool> p;
        const char *phrase;
    };
    // Naming Case on the first element gives the list its type, which the bare braces after it
    // cannot do. The rows fix the wording rules: two lanes at an edge are written as a word, four
    // as a digit, and a lone inner lane is counted from the left. The third of five is therefore
    // "third from the left", although it is also the middle one.
    for (const Case &c : {
             Case{{true, true, false, false}, "Задръжте левите две ленти"},
             {{false, false, true, true}, "Задръжте десните две ленти"},
             {{false, true, true, true, true}, "Задръжте десните 4 ленти"},
             {{false, false, true, false, false}, "Задръжте третата лента отляво"},
             {{false, false, false, true, false, false}, "Задръжте четвъртата лента отляво"},
             {{false, false, false, false, true, false, false}, "Задръжте петата лента отляво"},
             {{false, false, false, false, false, true, false, false}, "Задръжте шестата лента отляво"},
             {{false, false, false, false, false, false, true, false}, "Задръжте шестата лента отляво"},
         })
        EXPECT_EQ(lanePhrase(preferred(c.p)), QString::fromUtf8(c.phrase));
    // Neither no lane nor every lane is an instruction, so both give no phrase.
    EXPECT_EQ(lanePhrase(preferred({false, false})), std::nullopt);
    EXPECT_EQ(lanePhrase(preferred({true, true})), std::nullopt);
}

TEST(LaneChoice, SidesAndWantedTurns)
{
    // A reverse lane counts as left, so it has a side although its name has none.
    for (const char *w : {"left", "slight_left", "sharp_left", "merge_to_left", "reverse"})
        EXPECT_EQ(laneSide(QString::fromUtf8(w)), -1) << w;
    for (const char *w : {"right", "slight_right", "sharp_right", "merge_to_right"})
        EXPECT_EQ(laneSide(QString::fromUtf8(w)), 1) << w;
    // Matching is case-sensitive: "Left" has no side.
    for (const char *w : {"through", "none", "", "Left"})
        EXPECT_EQ(laneSide(QString::fromUtf8(w)), 0) << w;
    // For a U-turn the direction adds nothing; reverse is the whole set.
    EXPECT_EQ(wantedTurns("uTurnLeft", kLeft), QSet<QString>{"reverse"});
    // One direction widens to the four names of its side, the same four that laneSide puts at 1.
    EXPECT_EQ(wantedTurns("turn", kRight),
              (QSet<QString>{"right", "slight_right", "sharp_right", "merge_to_right"}));
    EXPECT_EQ(wantedTurns("turn", QStringLiteral("straight")), QSet<QString>{"through"});
}

} // namespace
