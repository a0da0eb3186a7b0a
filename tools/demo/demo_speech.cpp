#include "demo_speech.h"

#include <cstdio>

namespace corvane::demo {

LoggedTts::LoggedTts(Tts &voice, std::function<void(const QString &)> log) : m_voice(voice), m_log(std::move(log))
{
    if (!m_log)
        m_log = [](const QString &line) {
            std::printf("%s\n", line.toUtf8().constData());
            std::fflush(stdout);
        };
}

QCoro::Task<void> LoggedTts::speak(QString text)
{
    m_log(QStringLiteral("say: ") + text);
    co_await m_voice.speak(std::move(text));
}

QCoro::Task<void> LoggedTts::stop() { co_await m_voice.stop(); }

QCoro::Task<std::optional<TtsReadiness>> LoggedTts::prepare() { co_return co_await m_voice.prepare(); }

QCoro::Task<QList<TtsVoice>> LoggedTts::voices(QString language) { co_return co_await m_voice.voices(std::move(language)); }

} // namespace corvane::demo
