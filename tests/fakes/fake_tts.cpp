#include "fake_tts.h"

namespace corvane::fakes {

namespace {
const QString kSpeak = QStringLiteral("speak:");
} // namespace

QCoro::Task<void> FakeTts::speak(QString text)
{
    calls << kSpeak + text;
    co_return;
}

QCoro::Task<void> FakeTts::stop()
{
    calls << QStringLiteral("stop");
    co_return;
}

QCoro::Task<std::optional<TtsReadiness>> FakeTts::prepare()
{
    calls << QStringLiteral("prepare");
    co_return readiness;
}

QCoro::Task<QList<TtsVoice>> FakeTts::voices(QString language)
{
    calls << QStringLiteral("voices:") + language;
    const std::optional<QString> chosenId = chosenNow(language);
    QList<TtsVoice> out;
    for (TtsVoice v : scriptedVoices) {
        if (!v.locale.startsWith(language))
            continue;
        v.selected = chosenId == v.id;
        out << v;
    }
    co_return out;
}

QStringList FakeTts::spoken() const
{
    QStringList out;
    for (const QString &c : calls)
        if (c.startsWith(kSpeak))
            out << c.mid(kSpeak.size());
    return out;
}

} // namespace corvane::fakes
