/*
 * Checks the wording of driving instructions: short texts for maneuvers, ordinals for roundabout
 * exits, and the distances and sentences a voice guide speaks. Most tests are tables of input and
 * expected Bulgarian text, run against plain functions. The language is shared through a single
 * Lang instance, so the one test that switches to English has to switch back for those that
 * follow.
 */
#include "i18n/lang.h"
#include "nav/instructions.h"
#include "nav/voice_guide.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;

namespace {

// The server's own text is always filled in, so a test can tell a composed instruction from the
// fallback to that text.
Maneuver make(const char *type, std::optional<QString> direction = std::nullopt,
              std::optional<QString> severity = std::nullopt)
{
    Maneuver m;
    m.type = QString::fromUtf8(type);
    m.direction = std::move(direction);
    m.severity = std::move(severity);
    m.instruction = QStringLiteral("Server text");
    return m;
}

TEST(ShortInstruction, ReadsEachTypeAndSide)
{
    const QString L = QStringLiteral("left"), R = QStringLiteral("right");
    struct Case {
        Maneuver m;
        const char *text;
    };
    // The exit number is trimmed before use, and one made of spaces counts as none, so the text
    // does not end in an empty "изход".
    Maneuver exitLeft = make("exit", L);
    exitLeft.exit = QStringLiteral(" 12 ");
    Maneuver exitBlank = make("exit", R);
    exitBlank.exit = QStringLiteral("   ");
    Maneuver third = make("roundaboutExit");
    third.roundaboutExit = 3;
    // The exit count decides the wording whichever of the roundabout types carries it. A count of
    // 0 counts as missing and leaves the plain text of the type.
    Maneuver ninth = make("roundaboutEnter");
    ninth.roundaboutExit = 9;
    Maneuver zero = make("roundaboutExit");
    zero.roundaboutExit = 0;
    // Missing details lead to a milder text, not to an error: a turn without a side, or with
    // "straight", says to go on ahead, and a keep without a side means the middle. A side on types
    // that have no use for it, such as arrive, is ignored. Unknown types, including a known one in
    // other letter case, give the server's text.
    const std::vector<Case> cases{
        {make("depart"), "Тръгнете"},
        {make("arrive", L), "Пристигате"},
        {make("continue"), "Продължете напред"},
        {make("continueHighway", R), "Продължете напред"},
        {make("turn", R, QStringLiteral("light")), "Завийте леко надясно"},
        {make("turn", L, QStringLiteral("heavy")), "Завийте рязко наляво"},
        {make("turn", L), "Завийте наляво"},
        {make("turn", R, QStringLiteral("normal")), "Завийте надясно"},
        {make("turn", std::nullopt, QStringLiteral("light")), "Продължете напред"},
        {make("turn", QStringLiteral("straight")), "Продължете напред"},
        {make("keep", L), "Задръжте вляво"},
        {make("keep"), "Задръжте в средата"},
        {exitLeft, "Излезте вляво на изход 12"},
        {exitBlank, "Излезте вдясно"},
        {make("exit"), "Излезте"},
        {make("ramp", R), "Хванете отбивката вдясно"},
        {make("enterHighway"), "Качете се на магистралата"},
        {make("uTurn", L), "Обърнете, ако е възможно и безопасно"},
        {third, "На кръговото вземете третия изход"},
        {ninth, "На кръговото вземете 9-ия изход"},
        {zero, "Излезте от кръговото"},
        {make("roundaboutPass"), "Минете през кръговото"},
        {make("roundaboutEnter"), "Влезте в кръговото"},
        {make("Turn", R), "Server text"}, // types are case-sensitive
        {make("ferry"), "Server text"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shortInstruction(c.m), QString::fromUtf8(c.text)) << c.m.type.toStdString();
}

TEST(ShortInstruction, FollowsTheLanguage)
{
    test::Sandbox sandbox;
    // Changing the language is asynchronous, so it has to be run to its end before the texts are
    // read.
    test::run(Lang::instance().set(QStringLiteral("en")));
    Maneuver exit = make("exit", QStringLiteral("left"));
    exit.exit = QStringLiteral("12");
    Maneuver second = make("roundaboutPass");
    second.roundaboutExit = 2;
    EXPECT_EQ(shortInstruction(exit), "Take the exit on the left at exit 12");
    EXPECT_EQ(shortInstruction(second), "At the roundabout, take the second exit");
    EXPECT_EQ(shortInstruction(make("turn", QStringLiteral("right"))), "Turn right");
    EXPECT_EQ(VoiceGuide::distance(false, 4900), "five kilometres");
    // 3300 m are 2.05 miles and 2500 m are 1.55, each spoken as the nearest half mile.
    EXPECT_EQ(VoiceGuide::distance(true, 3300), "two miles");
    EXPECT_EQ(VoiceGuide::distance(true, 2500), "one and a half miles");
    // The checks above do not stop the test when they fail, so this line still restores Bulgarian
    // for the tests that expect it.
    test::run(Lang::instance().set(QStringLiteral("bg")));
}

TEST(Ordinal, NamesTheFirstEightAndNumbersTheRest)
{
    const QStringList words{"първия", "втория", "третия", "четвъртия", "петия", "шестия", "седмия", "осмия"};
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(ordinal(n), words[n - 1]);
    // Beyond eight the digits get the fixed ending "-ия", and 0 takes the same path instead of
    // reading before the start of the word list.
    EXPECT_EQ(ordinal(9), "9-ия");
    EXPECT_EQ(ordinal(12), "12-ия");
    EXPECT_EQ(ordinal(0), "0-ия");
}

TEST(VoiceDistance, RoundsAsADriverSaysIt)
{
    struct Case {
        bool miles;
        double metres;
        const char *text;
    };
    // The limits sit in the metric pairs: 949 m is still said in hundreds while 950 becomes a
    // kilometre, and 1250 is the first to round up to one and a half. Short distances go to the
    // nearest ten, but never below 10 m, so 0 is spoken as 10. In miles, 80 m are 262 feet and
    // become 250, while 1000 m are 0.62 miles, nearer to a half than to three quarters.
    for (const Case &c : {
             Case{false, 1249, "1 километър"},
             {false, 1250, "километър и половина"},
             {false, 950, "1 километър"},
             {false, 949, "900 метра"},
             {false, 2000, "два километра"},
             {false, 2600, "два километра и половина"},
             {false, 4900, "пет километра"},
             {false, 11000, "11 километра"},
             {false, 930, "900 метра"},
             {false, 260, "250 метра"},
             {false, 99, "100 метра"},
             {false, 94, "90 метра"},
             {false, 4, "10 метра"},
             {false, 0, "10 метра"},
             {true, 160, "500 фута"},
             {true, 60, "200 фута"},
             {true, 80, "250 фута"},
             {true, 500, "четвърт миля"},
             {true, 1000, "половин миля"},
             {true, 1200, "три четвърти миля"},
             {true, 1500, "1 миля"},
             {true, 2500, "миля и половина"},
             {true, 3300, "две мили"},
             {true, 4100, "две мили и половина"},
             {true, 19000, "12 мили"},
         })
        EXPECT_EQ(VoiceGuide::distance(c.miles, c.metres), QString::fromUtf8(c.text))
            << c.metres << (c.miles ? " in miles" : "");
}

TEST(VoiceText, SpeakableDropsAClosingDistanceAndReadsSlashesAsCommas)
{
    struct Case {
        const char *in, *out;
    };
    // The last sentence is dropped if it ends in a number with a distance unit, with or without a
    // full stop. The unit must be a whole word, so "kmh" keeps its sentence, and the point in
    // "1.5" does not split one. A lone sentence stays, since dropping it would leave nothing to
    // say.
    for (const Case &c : {
             Case{"София / Пловдив", "София, Пловдив"},
             {"  A1/E80  ", "A1, E80"},
             {"Take the ferry. Go on for 12 km.", "Take the ferry."},
             {"Take the ferry! Drive 1.5 km", "Take the ferry!"},
             {"Качете се на ферибота. Продължете 300 м", "Качете се на ферибота."},
             {"One. Two. Go 400 yd.", "One. Two."},
             {"Take the ferry. Go on for 12 kmh.", "Take the ferry. Go on for 12 kmh."},
             {"Go on for 12 km.", "Go on for 12 km."}, // a single sentence stays
             {"Line one.\nThen 5 mi", "Line one."},
             {"", ""},
         })
        EXPECT_EQ(VoiceGuide::speakable(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(VoiceText, LowerFirstAndNowDistance)
{
    // Lowering the first letter lets an instruction follow other words in a sentence. It has to
    // work for Cyrillic as well as Latin letters, and to accept an empty text.
    EXPECT_EQ(VoiceGuide::lowerFirst("Завийте надясно"), "завийте надясно");
    EXPECT_EQ(VoiceGuide::lowerFirst("Turn"), "turn");
    EXPECT_EQ(VoiceGuide::lowerFirst(""), "");
    // Standing still gives 25 and not 0. From there growth is not proportional: 25 gives 125, but
    // twice that input gives just 180.
    EXPECT_EQ(VoiceGuide::nowDistance(0), 25);
    EXPECT_EQ(VoiceGuide::nowDistance(25), 125);
    EXPECT_EQ(VoiceGuide::nowDistance(50), 180);
}

} // namespace
