/*
 * Checks how the language code is loaded, set, announced and stored, and that translation follows
 * it. Each test opens a Sandbox before it touches a Lang, because the code is kept in preferences
 * under the key "lang", and the sandbox's preferences are where the tests plant it and look for
 * it.
 */
#include "i18n/lang.h"
#include "i18n/tr.h"
#include "test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

struct StoredCase {
    // No value means the key is not written at all, a different case from a stored empty string.
    std::optional<QString> stored;
    QString expected;
};

class LangLoad : public ::testing::TestWithParam<StoredCase> {};

TEST_P(LangLoad, TakesOnlyAnExactKnownCodeAndAnnouncesNothing)
{
    test::Sandbox sandbox;
    if (GetParam().stored)
        sandbox.prefs->setString("lang", *GetParam().stored);
    Lang lang;
    // Watching starts before load() runs, so a signal sent during it would be counted; the count
    // must stay 0 even where "en" replaces the starting "bg".
    QSignalSpy spy(&lang, &Lang::changed);
    test::run(lang.load());
    EXPECT_EQ(lang.locale(), GetParam().expected);
    EXPECT_EQ(spy.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stored, LangLoad,
                         ::testing::Values(StoredCase{std::nullopt, "bg"}, StoredCase{"en", "en"},
                                           StoredCase{"bg", "bg"}, StoredCase{"EN", "bg"},
                                           StoredCase{"English", "bg"}, StoredCase{"", "bg"},
                                           StoredCase{" en", "bg"}, StoredCase{"de", "bg"}));

TEST(Lang, StartsInBulgarian)
{
    test::Sandbox sandbox;
    EXPECT_EQ(Lang().locale(), "bg");
}

TEST(Lang, SetAnnouncesAtOnceAndStoresTheCode)
{
    test::Sandbox sandbox;
    Lang lang;
    QString seen;
    // Reads the locale from inside the signal, so "en" here shows that the new language is in
    // place before changed goes out.
    QObject::connect(&lang, &Lang::changed, [&] { seen = lang.locale(); });
    test::run(lang.set("en"));
    EXPECT_EQ(seen, "en");
    EXPECT_EQ(sandbox.prefs->getString("lang"), QString("en"));

    Lang reloaded;
    test::run(reloaded.load());
    EXPECT_EQ(reloaded.locale(), "en");
}

TEST(Lang, SetIgnoresUnknownCodesAndTheCurrentOne)
{
    test::Sandbox sandbox;
    Lang lang;
    QSignalSpy spy(&lang, &Lang::changed);
    for (const char *code : {"bg", "EN", "fr", "", "english"})
        test::run(lang.set(QString::fromLatin1(code)));
    EXPECT_EQ(lang.locale(), "bg");
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(sandbox.prefs->contains("lang"));

    test::run(lang.set("en"));
    test::run(lang.set("en"));
    EXPECT_EQ(spy.count(), 1);
}

TEST(Lang, TrFollowsTheProcessWideLanguage)
{
    test::Sandbox sandbox;
    Lang &lang = Lang::instance();
    test::run(lang.set("en"));
    EXPECT_EQ(i18n::tr("Караш {vehicle}", {{"vehicle", "CA 1234 AB"}}), "Driving CA 1234 AB");
    EXPECT_EQ(i18n::tr(i18n::Sense::Number, "пет"), "five");
    // The instance is shared by the process, so without this step later tests that use it would
    // start in English.
    test::run(lang.set("bg"));
    EXPECT_EQ(i18n::tr("Караш {vehicle}", {{"vehicle", "CA 1234 AB"}}), "Караш CA 1234 AB");
}

} // namespace
