/*
 * Checks which text is shown for a Bulgarian key. translate() picks the wording for a locale and
 * puts arguments into {name} placeholders, fill() takes no locale and does only the placeholder
 * step, and orNull() turns an optional value into an argument. The locale is passed in, so these
 * tests neither read nor change the process-wide language themselves.
 */
#include "i18n/tr.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane;
using namespace corvane::i18n;

namespace {

struct TrCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique there and hold only letters, digits or underscores.
    const char *name;
    const char *locale;
    QString text;
    // Order matters, since arguments are applied one after another to the whole text. For "{a}
    // {b}" with a = "x{b}" and then b = "y", the text becomes "x{b} {b}" and then "xy y". A value
    // put in later is not searched again for earlier names.
    Args args;
    QString expected;
};

class TrTable : public ::testing::TestWithParam<TrCase> {};

TEST_P(TrTable, GivesTheTextToShow)
{
    const TrCase &c = GetParam();
    EXPECT_EQ(translate(QString::fromLatin1(c.locale), c.text, c.args), c.expected);
}

// Two pairs of cases are easy to confuse. A row with empty English gives empty text, while a key
// without a row falls back to the Bulgarian; a null argument empties its placeholder, while an
// absent argument leaves {n} standing.
INSTANTIATE_TEST_SUITE_P(
    Translate, TrTable,
    ::testing::Values(
        TrCase{"BulgarianKeepsTheKeyEvenWithARow", "bg", "Обнови", {}, "Обнови"},
        TrCase{"EnglishUsesTheLastRowOfARepeatedKey", "en", "Обнови", {}, "Refresh"},
        TrCase{"PieceUnitIsDroppedInEnglish", "en", "бр", {}, ""},
        TrCase{"SameTextInBothLanguages", "en", "Wi-Fi", {}, "Wi-Fi"},
        TrCase{"UnknownTextStaysBulgarianUnderEnglish", "en", "Няма такъв ред", {}, "Няма такъв ред"},
        TrCase{"UnknownLocaleReadsAsBulgarian", "de", "Обнови", {}, "Обнови"},
        TrCase{"NullArgumentEmptiesItsPlaceholderBg", "bg", "Караш {vehicle}", {{"vehicle", QVariant()}},
               "Караш "},
        TrCase{"NullArgumentEmptiesItsPlaceholderEn", "en", "Караш {vehicle}", {{"vehicle", QVariant()}},
               "Driving "},
        TrCase{"PlaceholderWithoutArgumentStays", "en", "Глас {n}", {}, "Voice {n}"},
        TrCase{"OtherArgumentsDoNotTouchAForeignPlaceholder", "en", "Глас {n}", {{"m", 3}}, "Voice {n}"},
        TrCase{"ArgumentsFillEveryOccurrence", "bg", "{a}-{a}", {{"a", "x"}}, "x-x"},
        TrCase{"EnglishKeepsThePlaceholdersByName", "en", "Ще влезеш {at} · чакаш {until}{local}",
               {{"at", "14:05"}, {"until", "до 22:00"}, {"local", " (местно време)"}},
               "You get there 14:05 · wait до 22:00 (местно време)"},
        TrCase{"VersionRow", "en", "Версия {version} ({build})", {{"version", "1.4.2"}, {"build", 87}},
               "Version 1.4.2 (87)"},
        TrCase{"LaterArgumentReplacesInsideAnEarlierValue", "bg", "{a} {b}", {{"a", "x{b}"}, {"b", "y"}},
               "xy y"},
        TrCase{"EarlierArgumentDoesNotSeeALaterValue", "bg", "{a} {b}", {{"b", "y{a}"}, {"a", "x"}},
               "x yx"},
        TrCase{"ArgumentsApplyInTheirOwnOrder", "bg", "{b}{a}", {{"a", "{b}"}, {"b", "1"}}, "11"},
        TrCase{"WholeNumberAsDecimalDigits", "bg", "{n} дни", {{"n", 1234567}}, "1234567 дни"},
        TrCase{"NegativeWholeNumber", "bg", "{n}", {{"n", -7}}, "-7"},
        TrCase{"LargeWholeNumber", "bg", "{n}", {{"n", std::numeric_limits<qint64>::max()}},
               "9223372036854775807"},
        TrCase{"RealNumberWithAPoint", "bg", "{n}", {{"n", 2.5}}, "2.5"},
        TrCase{"TruthValueAsAWord", "bg", "{n}", {{"n", true}}, "true"},
        TrCase{"TwoLineKey", "en",
               "Натисни стрелката 4 пъти, докато се покаже „Водач 1 Bluetooth“, и натисни OK.\n"
               "Можеш да натискаш стрелката и тук на екрана – за упражнение.",
               {},
               "Press the arrow 4 times until “Driver 1 Bluetooth” shows, then press OK.\n"
               "You can press the arrow here on the screen too – for practice."}),
    [](const auto &info) { return std::string(info.param.name); });

// One key has two meanings here, and the weekday wins when no sense is given. Under "bg" the sense
// changes nothing, because the key itself is the text.
TEST(Tr, FiveIsFridayUnlessTheCallerMeansTheNumber)
{
    EXPECT_EQ(translate("en", "пет", {}), "Fri");
    EXPECT_EQ(translate("en", "пет", {}, Sense::Number), "five");
    EXPECT_EQ(translate("bg", "пет", {}, Sense::Number), "пет");
    // Number words with one meaning read the same either way.
    EXPECT_EQ(translate("en", "шест", {}, Sense::Number), "six");
    EXPECT_EQ(translate("en", "две", {}, Sense::Number), "two");
    // The weekday abbreviation of the tachograph screens is its own key.
    EXPECT_EQ(translate("en", "пт", {}, Sense::Number), "Fri");
}

TEST(Tr, OrNullGivesEmptyTextForAMissingValue)
{
    // A null argument is still an argument, so the placeholder goes away; leaving the entry out
    // would keep {vehicle} in the text.
    EXPECT_EQ(fill("Караш {vehicle}", {{"vehicle", orNull(std::nullopt)}}), "Караш ");
    EXPECT_EQ(fill("Караш {vehicle}", {{"vehicle", orNull(QString("CA 1234 AB"))}}), "Караш CA 1234 AB");
}

} // namespace
