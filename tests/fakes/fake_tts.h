#pragma once

#include "platform/tts.h"

#include <QStringList>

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
