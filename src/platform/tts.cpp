/*
 * Stores the voice preferences shared by the speech ports and supplies the silent port used when
 * none is set. The preference coroutines finish without suspending: QCoro starts a task at once,
 * so a value has been handed to the preferences by the time choose() or saveOn() returns.
 */
#include "platform/tts.h"

#include "platform/preferences.h"

namespace corvane {

namespace {
Tts *g_tts = nullptr;
} // namespace

Tts &Tts::instance()
{
    if (!g_tts) {
        static SilentTts silent;
        return silent;
    }
    return *g_tts;
}

void Tts::setInstance(Tts *tts) { g_tts = tts; }

Preferences &Tts::prefs() const { return m_prefs ? *m_prefs : Preferences::instance(); }

std::optional<QString> Tts::chosenNow(const QString &language) const
{
    // One key per language: "bg" is looked up as "voice_id_bg".
    return prefs().getString(kVoicePrefix + language);
}

QCoro::Task<std::optional<QString>> Tts::chosen(QString language) { co_return chosenNow(language); }

QCoro::Task<void> Tts::choose(QString language, QString voiceId)
{
    prefs().setString(kVoicePrefix + language, voiceId);
    co_return;
}

// Only a missing value defaults to true; a stored false is kept.
QCoro::Task<bool> Tts::loadOn() { co_return prefs().getBool(kOnKey).value_or(true); }

QCoro::Task<void> Tts::saveOn(bool on)
{
    prefs().setBool(kOnKey, on);
    co_return;
}

QCoro::Task<void> SilentTts::speak(QString) { co_return; }
QCoro::Task<void> SilentTts::stop() { co_return; }
QCoro::Task<std::optional<TtsReadiness>> SilentTts::prepare() { co_return std::nullopt; }
QCoro::Task<QList<TtsVoice>> SilentTts::voices(QString) { co_return {}; }

} // namespace corvane
