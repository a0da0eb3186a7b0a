#include "fake_tts.h"
#include "platform/qt_tts.h"
#include "platform/preferences.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTextToSpeech>

using namespace corvane;

namespace {

class Speech : public ::testing::Test {
protected:
    test::Sandbox sandbox;
};

TEST_F(Speech, VoicePreferencesRoundTrip)
{
    fakes::FakeTts tts;
    EXPECT_TRUE(test::run(tts.loadOn())); // nothing stored: on
    test::run(tts.saveOn(false));
    EXPECT_FALSE(test::run(tts.loadOn()));
    EXPECT_EQ(sandbox.prefs->getBool("voice_on"), false);
    test::run(tts.saveOn(true));
    EXPECT_TRUE(test::run(tts.loadOn()));
    sandbox.prefs->setString("voice_on", "maybe"); // unreadable: on
    EXPECT_TRUE(test::run(tts.loadOn()));

    EXPECT_EQ(test::run(tts.chosen("bg")), std::nullopt);
    test::run(tts.choose("bg", "bg-voice-2"));
    EXPECT_EQ(test::run(tts.chosen("bg")), "bg-voice-2");
    EXPECT_EQ(sandbox.prefs->getString("voice_id_bg"), "bg-voice-2");
    EXPECT_EQ(test::run(tts.chosen("en")), std::nullopt);

    // Another instance over the same preferences reads the same.
    SilentTts silent;
    EXPECT_EQ(test::run(silent.chosen("bg")), "bg-voice-2");
    EXPECT_TRUE(test::run(silent.loadOn()));
}

TEST_F(Speech, TheSilentOneDoesNothingAndIsTheDefault)
{
    SilentTts silent;
    test::run(silent.speak("Завийте надясно"));
    test::run(silent.stop());
    EXPECT_EQ(test::run(silent.prepare()), std::nullopt);
    EXPECT_TRUE(test::run(silent.voices("bg")).isEmpty());
    EXPECT_NE(dynamic_cast<SilentTts *>(&Tts::instance()), nullptr);

    fakes::FakeTts fake;
    Tts::setInstance(&fake);
    EXPECT_EQ(&Tts::instance(), &fake);
    Tts::setInstance(nullptr);
    EXPECT_NE(dynamic_cast<SilentTts *>(&Tts::instance()), nullptr);
}

TEST_F(Speech, TheFakeRecordsCallsAndMarksTheChosenVoice)
{
    fakes::FakeTts fake;
    fake.readiness = TtsReadiness{false, false};
    fake.scriptedVoices = {{"bg-1", true, "bg-BG", "Елена", false, 300, false},
                           {"en-1", true, "en-GB", "Alan", true, 400, false},
                           {"bg-2", false, "bg-BG", "Мария", true, 500, false}};
    test::run(fake.choose("bg", "bg-2"));
    test::run(fake.speak("a"));
    test::run(fake.stop());
    EXPECT_EQ(test::run(fake.prepare()), (TtsReadiness{false, false}));
    const auto voices = test::run(fake.voices("bg"));
    test::run(fake.speak("b"));
    EXPECT_EQ(fake.calls, (QStringList{"speak:a", "stop", "prepare", "voices:bg", "speak:b"}));
    EXPECT_EQ(fake.spoken(), (QStringList{"a", "b"}));
    ASSERT_EQ(voices.size(), 2);
    EXPECT_FALSE(voices[0].selected);
    EXPECT_TRUE(voices[1].selected);
}

// Runs where the flite engine loads (English voices only); skipped elsewhere.
TEST_F(Speech, QtSpeechOnFlite)
{
    if (!QTextToSpeech::availableEngines().contains("flite"))
        GTEST_SKIP() << "no flite speech engine here";
    QString language = "en";
    QtTts tts([&] { return language; }, nullptr, {"no-such-engine", "flite"});
    const auto ready = test::run(tts.prepare());
    if (tts.engineName().isEmpty())
        GTEST_SKIP() << "the flite engine did not load";
    EXPECT_EQ(tts.engineName(), "flite");
    EXPECT_EQ(ready, std::nullopt);
    const auto voices = test::run(tts.voices("en"));
    ASSERT_FALSE(voices.isEmpty());
    QStringList names;
    for (const TtsVoice &v : voices) {
        EXPECT_TRUE(v.locale.startsWith("en")) << v.locale.toStdString();
        EXPECT_FALSE(v.selected);
        names << v.name + " (" + v.locale + ")";
    }
    RecordProperty("voices", names.join(", ").toStdString());

    test::run(tts.choose("en", voices.last().id));
    EXPECT_TRUE(test::run(tts.voices("en")).last().selected);
    // Without a sound device this only logs.
    test::run(tts.speak("Turn right"));
    test::run(tts.speak("You have arrived"));
    test::run(tts.stop());

    // No Bulgarian voice in flite: not ready, and speaking Bulgarian is silently skipped.
    language = "bg";
    EXPECT_EQ(test::run(tts.prepare()), (TtsReadiness{false, false}));
    EXPECT_TRUE(test::run(tts.voices("bg")).isEmpty());
    test::run(tts.speak("Завийте надясно"));
    test::run(tts.stop());
}

TEST_F(Speech, QtSpeechWithoutAnEngineStaysSilent)
{
    QtTts tts([] { return QStringLiteral("bg"); }, nullptr, {"no-such-engine"});
    test::run(tts.speak("Завийте надясно"));
    test::run(tts.stop());
    EXPECT_EQ(test::run(tts.prepare()), (TtsReadiness{false, false}));
    EXPECT_TRUE(test::run(tts.voices("bg")).isEmpty());
    EXPECT_TRUE(tts.engineName().isEmpty());
}

} // namespace
