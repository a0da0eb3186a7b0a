#pragma once

#include "platform/speech_engine.h"
#include "platform/tts.h"

#include <QStringList>

#include <chrono>
#include <memory>

namespace corvane::fakes {

// Records every call in order ("speak:<text>", "stop", "prepare", "voices:<language>") and answers
// with the scripted readiness and voices.
class FakeTts final : public Tts {
public:
    using Tts::Tts;

    QCoro::Task<void> speak(QString text) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<std::optional<TtsReadiness>> prepare() override;
    QCoro::Task<QList<TtsVoice>> voices(QString language) override;

    // The texts spoken, in order.
    QStringList spoken() const;

    QStringList calls;
    std::optional<TtsReadiness> readiness; // none: ready
    QList<TtsVoice> scriptedVoices;        // every voice; voices() gives those of the language
};

} // namespace corvane::fakes

namespace corvane::fakes {

// The speech engine behind QtTts, on the thread QtTts gives it. A step of it can be held, as a
// speech service that does not answer holds it, until the test releases it; openings can be
// refused (no engine). Records what it was asked to say. Safe to use from the test's thread while
// the engine runs on its own.
class FakeSpeech {
public:
    enum class Step { open, say, close };
    // A held step gives up after this long, so that code which waits for it on the test's own
    // thread fails its test instead of hanging it.
    static constexpr std::chrono::seconds kHoldGuard{20};

    // An engine with one Bulgarian and one English voice.
    FakeSpeech();
    ~FakeSpeech();

    SpeechEngineFactory factory() const;

    void hold(Step step);
    // Lets every held step go on and holds nothing more.
    void release();
    void refuse(bool refused);

    // Whether a step is being held right now.
    bool holding() const;
    int opens() const;
    // Engines opened and not closed yet.
    int alive() const;
    QStringList said() const;

private:
    struct State;
    class Engine;
    std::shared_ptr<State> m_state;
};

} // namespace corvane::fakes
