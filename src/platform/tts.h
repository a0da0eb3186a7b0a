#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace corvane {

class Preferences;

// One voice of the speech engine.
struct TtsVoice {
    QString id;
    bool installed = false;
    QString locale;
    QString name;
    bool network = false;
    int quality = 0;
    bool selected = false;

    bool operator==(const TtsVoice &) const = default;
};

// How ready the engine is to speak the current language; none counts as ready.
struct TtsReadiness {
    bool installed = false;
    bool voice = false;

    bool operator==(const TtsReadiness &) const = default;
};

// The speech port: speaks guidance phrases in the current language and keeps the voice
// preferences "voice_on" and "voice_id_" + language. One process-wide instance, set once at
// start-up; until then the silent one. Event-loop thread only.
class Tts {
public:
    static inline const QString kOnKey = QStringLiteral("voice_on");
    static inline const QString kVoicePrefix = QStringLiteral("voice_id_");

    // `prefs` null: the process-wide preferences, looked up at each use.
    explicit Tts(Preferences *prefs = nullptr) : m_prefs(prefs) {}
    virtual ~Tts() = default;

    static Tts &instance();
    static void setInstance(Tts *tts); // nullptr goes back to the silent one

    // Speaks one phrase; phrases handed over while one is spoken follow it in order.
    virtual QCoro::Task<void> speak(QString text) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<std::optional<TtsReadiness>> prepare() = 0;
    // The voices for a language ("bg" or "en").
    virtual QCoro::Task<QList<TtsVoice>> voices(QString language) = 0;

    // The stored voice id for a language; none when missing or unreadable.
    QCoro::Task<std::optional<QString>> chosen(QString language);
    // Stores the voice chosen for a language.
    QCoro::Task<void> choose(QString language, QString voiceId);
    // Whether guidance is spoken; true when nothing readable is stored.
    QCoro::Task<bool> loadOn();
    QCoro::Task<void> saveOn(bool on);

protected:
    Preferences &prefs() const;
    std::optional<QString> chosenNow(const QString &language) const;

private:
    Preferences *m_prefs;
};

// No speech at all: speaking and stopping do nothing, the engine counts as ready and there are no
// voices. The Windows desktop and machines without a speech engine.
class SilentTts final : public Tts {
public:
    using Tts::Tts;
    QCoro::Task<void> speak(QString text) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<std::optional<TtsReadiness>> prepare() override;
    QCoro::Task<QList<TtsVoice>> voices(QString language) override;
};

} // namespace corvane
