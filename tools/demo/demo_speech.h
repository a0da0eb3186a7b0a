#pragma once

#include "platform/tts.h"

#include <functional>

namespace corvane::demo {

// The demo's speech port: every phrase is logged as it is handed over ("say: ..."), then spoken
// by the voice, the speech engine where one is installed; the rest of the port is the voice's.
class LoggedTts final : public Tts {
public:
    // `log` takes each line; the console by default.
    explicit LoggedTts(Tts &voice, std::function<void(const QString &)> log = {});

    QCoro::Task<void> speak(QString text) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<std::optional<TtsReadiness>> prepare() override;
    QCoro::Task<QList<TtsVoice>> voices(QString language) override;

private:
    Tts &m_voice;
    std::function<void(const QString &)> m_log;
};

} // namespace corvane::demo
