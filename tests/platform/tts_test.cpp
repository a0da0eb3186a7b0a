/*
 * Checks speech output on three kinds of port: a fake that records its calls, the silent default,
 * and QtTts over a real flite engine or a scripted one. The scripted tests hold the engine inside
 * one step, wait in real time until its thread is seen there, then move the fake clock to a chosen
 * side of kAnswerLimit and let the engine go. The outcome is read from the tasks the port returns,
 * the phrases the engine was given and the lines logged meanwhile. The port runs on the sandbox's
 * clock, so its limit passes when a test advances that clock.
 */
#include "fake_server.h"
#include "fake_tts.h"
#include "platform/qt_tts.h"
#include "platform/preferences.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTextToSpeech>

#include <mutex>

using namespace corvane;
using namespace std::chrono_literals;
using Step = fakes::FakeSpeech::Step;

namespace {

// GoogleTest builds a new fixture, and with it a new Sandbox, for each test.
// VoicePreferencesRoundTrip counts on that: it starts with no voice preference stored.
class Speech : public ::testing::Test {
protected:
    test::Sandbox sandbox;
};

// Every line logged while it lives, by any thread.
class Logged {
public:
    Logged()
    {
        // Qt takes a plain function as message handler, so the lambda can capture nothing and
        // finds the list through this static pointer. It is set before the handler goes in, and it
        // allows one Logged at a time.
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            const std::lock_guard lock(s_mutex);
            *s_lines << m;
        });
    }
    ~Logged()
    {
        // The handler comes out before the pointer is cleared; in the other order a line logged in
        // between would be written through null.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines() const
    {
        // The copy is made under the lock because the speech thread may be appending a line at the
        // same moment.
        const std::lock_guard lock(s_mutex);
        return m_lines;
    }
    // Counts lines, not occurrences: a line that holds the text twice counts once. The match is
    // case-sensitive.
    int containing(const QString &part) const { return int(lines().filter(part).size()); }

private:
    static inline std::mutex s_mutex;
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous;
};

// Speech through the port over a fake engine on the speech thread. Answers of that thread come
// in real time; its time limits run on the fake clock.
class QtSpeech : public Speech {
protected:
    QtSpeech() : tts(std::make_unique<QtTts>([] { return QStringLiteral("bg"); }, sandbox.clock, sandbox.prefs.get(), engine.factory())) {}
    ~QtSpeech() override
    {
        // A test that ends early on a failed ASSERT may leave the engine held. Letting it go first
        // frees the speech thread while the port shuts down.
        engine.release();
        tts.reset();
    }

    // Gives false when the time runs out instead of failing by itself, so callers wrap it in
    // ASSERT_TRUE or EXPECT_TRUE.
    static bool eventually(const std::function<bool()> &done) { return fakes::FakeServer::waitUntil(done, 10s); }
    // Lets the speech thread answer every call handed to it.
    void answered() { ASSERT_TRUE(eventually([this] { return tts->unanswered() == 0; })); }

    // Declared before the port, because the constructor passes engine.factory() to it.
    fakes::FakeSpeech engine;
    std::unique_ptr<QtTts> tts;
};

TEST_F(Speech, VoicePreferencesRoundTrip)
{
    // Neither this port nor the silent one below is handed any preferences, yet both work on the
    // sandbox's: the switch and the chosen voice belong to the shared store, not to the object.
    fakes::FakeTts tts;
    EXPECT_TRUE(test::run(tts.loadOn())); // nothing stored: on
    test::run(tts.saveOn(false));
    EXPECT_FALSE(test::run(tts.loadOn()));
    // The stored keys are spelled out here and below, so renaming one, which would lose the
    // drivers' saved choices, fails the test.
    EXPECT_EQ(sandbox.prefs->getBool("voice_on"), false);
    test::run(tts.saveOn(true));
    EXPECT_TRUE(test::run(tts.loadOn()));
    sandbox.prefs->setString("voice_on", "maybe"); // unreadable: on
    EXPECT_TRUE(test::run(tts.loadOn()));

    EXPECT_EQ(test::run(tts.chosen("bg")), std::nullopt);
    test::run(tts.choose("bg", "bg-voice-2"));
    EXPECT_EQ(test::run(tts.chosen("bg")), "bg-voice-2");
    EXPECT_EQ(sandbox.prefs->getString("voice_id_bg"), "bg-voice-2");
    // The choice is kept per language: choosing a Bulgarian voice leaves English without one.
    EXPECT_EQ(test::run(tts.chosen("en")), std::nullopt);

    // Another instance over the same preferences reads the same.
    SilentTts silent;
    EXPECT_EQ(test::run(silent.chosen("bg")), "bg-voice-2");
    // No saveOn has come since "maybe" was stored, so this port too has to fall back to on.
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
    // The fake is a local and setInstance got its bare address. Null brings the silent port back
    // before the fake goes out of scope, so later tests don't reach a dead object.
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
    // The choice is made before voices() is asked. It leaves no entry in calls, which is why the
    // expected list starts with "speak:a".
    test::run(fake.choose("bg", "bg-2"));
    test::run(fake.speak("a"));
    test::run(fake.stop());
    EXPECT_EQ(test::run(fake.prepare()), (TtsReadiness{false, false}));
    const auto voices = test::run(fake.voices("bg"));
    test::run(fake.speak("b"));
    EXPECT_EQ(fake.calls, (QStringList{"speak:a", "stop", "prepare", "voices:bg", "speak:b"}));
    EXPECT_EQ(fake.spoken(), (QStringList{"a", "b"}));
    // The English voice is filtered out and the order kept, so index 0 is bg-1 and index 1 is
    // bg-2, the chosen one.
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
    // Engines are tried in the order given, and the unknown first name must be passed over for
    // flite. The language is captured by reference, so assigning to it later changes what this
    // same port speaks.
    QtTts tts([&] { return language; }, sandbox.clock, nullptr, qtSpeechEngines({"no-such-engine", "flite"}));
    const auto ready = test::run(tts.prepare());
    // An engine can be listed and still not load, which shows only after prepare(). That is a lack
    // of the machine, so the test is skipped and not failed.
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
    // Puts the voices found into the test report, since they differ from machine to machine.
    RecordProperty("voices", names.join(", ").toStdString());

    // This port was given null for preferences, and the choice must still mark the voice in the
    // next list.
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
    QtTts tts([] { return QStringLiteral("bg"); }, sandbox.clock, nullptr, qtSpeechEngines({"no-such-engine"}));
    // Speaking and stopping come before prepare(), so they meet a port that has not yet been asked
    // to get ready; both must finish all the same.
    test::run(tts.speak("Завийте надясно"));
    test::run(tts.stop());
    EXPECT_EQ(test::run(tts.prepare()), (TtsReadiness{false, false}));
    EXPECT_TRUE(test::run(tts.voices("bg")).isEmpty());
    EXPECT_TRUE(tts.engineName().isEmpty());
}

TEST_F(QtSpeech, AServiceThatDoesNotAnswerCostsTheVoiceNotTheCaller)
{
    const struct {
        Step held;
        QStringList said; // in the end
    } cases[] = {
        {Step::open, {"Последно"}},         // the engine does not open
        {Step::say, {"Първо", "Последно"}}, // the engine takes a phrase and keeps the line
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.held));
        // The fixture's port makes way for one built on this pass's own engine, so opens() and
        // said() start from nothing in both cases.
        tts.reset();
        fakes::FakeSpeech speech;
        tts = std::make_unique<QtTts>([] { return QStringLiteral("bg"); }, sandbox.clock, sandbox.prefs.get(), speech.factory());
        Logged log;
        speech.hold(c.held);
        std::optional<QCoro::Task<std::optional<TtsReadiness>>> asked;
        if (c.held == Step::open) {
            // The task is started and kept, not run to its end: with the engine held in open, the
            // answer comes only when the limit passes.
            asked = tts->prepare();
        } else {
            // In this case opening is not held, so the engine is ready before the first phrase
            // blocks it. That phrase has already reached the engine and is therefore among those
            // said in the end.
            EXPECT_EQ(test::run(tts->prepare()), std::nullopt);
            tts->speak("Първо");
        }
        ASSERT_TRUE(eventually([&] { return speech.holding(); })) << "the caller's thread waited for the engine";
        tts->speak("Второ"); // behind the kept call: its moment passes with the limit

        // The limit is inclusive: one millisecond short of it nothing is logged, and at exactly
        // kAnswerLimit the engine is declared stuck.
        sandbox.clock.advance(QtTts::kAnswerLimit - 1ms);
        EXPECT_EQ(log.containing("did not answer"), 0);
        sandbox.clock.advance(1ms);
        EXPECT_EQ(log.containing("did not answer"), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.lines().filter("not said").filter("Второ").size(), 1) << log.lines().join('\n').toStdString();
        if (asked) {
            ASSERT_TRUE(asked->isReady()) << "the question was answered in time";
            EXPECT_EQ(test::run(std::move(*asked)), (TtsReadiness{false, false}));
        }
        // Until the engine answers, nothing waits for it and nothing piles up behind it.
        tts->speak("Изпуснато");
        auto ready = tts->prepare();
        auto voices = tts->voices("bg");
        // Readiness is checked before running the tasks, because test::run would hide a wait. Both
        // answers must be there at once while the engine is still held.
        ASSERT_TRUE(ready.isReady());
        ASSERT_TRUE(voices.isReady());
        EXPECT_EQ(test::run(std::move(ready)), (TtsReadiness{false, false}));
        EXPECT_TRUE(test::run(std::move(voices)).isEmpty());
        sandbox.clock.advance(QtTts::kAnswerLimit * 3);
        EXPECT_EQ(log.containing("did not answer"), 1) << "said once";

        // The engine answers at last: the next start speaks.
        speech.release();
        // The late answer has to arrive back at the port before the next prepare() can find a
        // working engine.
        answered();
        EXPECT_EQ(test::run(tts->prepare()), std::nullopt);
        tts->speak("Последно");
        answered();
        ASSERT_TRUE(eventually([&] { return speech.said().size() == c.said.size(); }));
        EXPECT_EQ(speech.said(), c.said);
        EXPECT_EQ(test::run(tts->voices("bg")).size(), 1);
        // The engine that answered late is taken back into use, not opened a second time.
        EXPECT_EQ(speech.opens(), 1);
        // The engine is local to this pass, so the port built on its factory has to go first.
        tts.reset();
    }
}

// Phrases handed while the engine opens wait for it, in order, and only a bounded number of them:
// said once it opens within the limit, dropped with a log line once it is declared stuck, cleared
// by a stop. What reports phrases as said hears only of those the engine was given.
TEST_F(QtSpeech, PhrasesHandedWhileTheEngineOpensAreSaidInOrderOnceItOpensInTime)
{
    QStringList many; // more than wait
    // The numbers are padded to two digits so that a search for one phrase finds no other: "Фраза
    // 1" would also match "Фраза 10", while "Фраза 01" does not. With two phrases too many, the
    // oldest two are dropped.
    for (int i = 1; i <= int(QtTts::kHeldPhrases) + 2; ++i)
        many << QStringLiteral("Фраза %1").arg(i, 2, 10, QLatin1Char('0'));
    const QStringList two{"Първо", "Второ"};
    const struct {
        const char *name;
        Millis opensAfter;
        QStringList handed;
        bool stopped;
        QStringList said; // before the phrase handed after the opening
        QStringList dropped;
    } cases[] = {
        {"opens in 1 s", 1000ms, two, false, two, {}},
        {"opens just in time", QtTts::kAnswerLimit - 1ms, two, false, two, {}},
        {"stuck past the limit", QtTts::kAnswerLimit, two, false, {}, two},
        {"stopped meanwhile", 1000ms, two, true, {}, {}},
        {"more than wait", 1000ms, many, false, many.mid(2), many.mid(0, 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tts.reset();
        fakes::FakeSpeech speech;
        tts = std::make_unique<QtTts>([] { return QStringLiteral("bg"); }, sandbox.clock, sandbox.prefs.get(), speech.factory());
        QStringList reported;
        // As the context object it makes the lambda run on the test's thread, so the list needs no
        // lock.
        QObject listening; // goes before the list
        QObject::connect(tts.get(), &QtTts::handed, &listening, [&](const QString &text) { reported << text; });
        Logged log;
        speech.hold(Step::open);
        auto asked = tts->prepare();
        ASSERT_TRUE(eventually([&] { return speech.holding(); }));
        for (const QString &phrase : c.handed)
            tts->speak(phrase);
        // A stop clears the waiting phrases without a "not said" line, which is why this case
        // expects nothing dropped.
        if (c.stopped)
            tts->stop();
        // The clock moves while the engine is still held, so this step alone decides whether the
        // opening counts as in time.
        sandbox.clock.advance(c.opensAfter);
        speech.release();
        answered();
        tts->speak("Последно");
        // The report and the engine's own record come from different sides and may arrive in
        // either order, so both are awaited.
        ASSERT_TRUE(eventually([&] { return reported.contains("Последно") && speech.said().contains("Последно"); }))
            << speech.said().join('\n').toStdString();
        EXPECT_EQ(speech.said(), c.said + QStringList{"Последно"});
        EXPECT_EQ(reported, speech.said()) << "reported as said: what the engine was given, no more";
        const QStringList dropped = log.lines().filter("not said");
        EXPECT_EQ(dropped.size(), c.dropped.size()) << log.lines().join('\n').toStdString();
        for (const QString &phrase : c.dropped)
            EXPECT_EQ(dropped.filter(phrase).size(), 1) << phrase.toStdString();
        ASSERT_TRUE(asked.isReady());
        EXPECT_EQ(test::run(std::move(asked)), c.opensAfter < QtTts::kAnswerLimit
                                                   ? std::nullopt
                                                   : std::optional(TtsReadiness{false, false}));
        EXPECT_EQ(speech.opens(), 1);
        tts.reset();
    }
}

TEST_F(QtSpeech, ALaterStartTriesAgainWhereNoEngineLoaded)
{
    engine.refuse(true);
    EXPECT_EQ(test::run(tts->prepare()), (TtsReadiness{false, false}));
    EXPECT_TRUE(tts->engineName().isEmpty());
    tts->speak("Изпуснато");
    tts->speak("Изпуснато");
    // Waits until the phrases are dealt with; otherwise an attempt to open could still be on its
    // way when opens() is read.
    answered();
    EXPECT_EQ(engine.opens(), 1) << "phrases do not knock at a missing engine";

    engine.refuse(false);
    // Held again so that the next phrase surely falls within the opening. It must be said first,
    // and the two dropped earlier must not return.
    engine.hold(Step::open);
    auto retried = tts->prepare();
    ASSERT_TRUE(eventually([&] { return engine.holding(); }));
    tts->speak("Камера след 300 метра"); // while the engine opens this time
    engine.release();
    EXPECT_EQ(test::run(std::move(retried)), std::nullopt);
    EXPECT_EQ(tts->engineName(), "fake");
    tts->speak("Завийте надясно");
    ASSERT_TRUE(eventually([&] { return engine.said().size() == 2; })) << engine.said().join('\n').toStdString();
    EXPECT_EQ(engine.said(), (QStringList{"Камера след 300 метра", "Завийте надясно"}));
    // One refused attempt and one that succeeded.
    EXPECT_EQ(engine.opens(), 2);
}

TEST_F(QtSpeech, ShutdownLeavesAnEngineThatDoesNotClose)
{
    // Opens the engine first, so that there is something to close.
    EXPECT_EQ(test::run(tts->prepare()), std::nullopt);
    engine.hold(Step::close);
    tts->setShutdownWait(0ms);
    tts.reset();
    // Still alive right after reset(): the port has returned while the engine's closing is yet to
    // finish on the other thread.
    EXPECT_EQ(engine.alive(), 1) << "shut down without waiting for the engine";
    EXPECT_TRUE(eventually([&] { return engine.holding(); }));
    engine.release();
    EXPECT_TRUE(eventually([&] { return engine.alive() == 0; })) << "closed on its own thread once it could";
}

} // namespace
