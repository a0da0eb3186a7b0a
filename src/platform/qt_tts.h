#pragma once

#include "platform/tts.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QTextToSpeech;

namespace corvane {

// Speech through Qt TextToSpeech. Takes the first engine of `engines` that loads (speech-dispatcher,
// which carries the Bulgarian espeak-ng voice, then flite, English only). Phrases handed over while
// one is spoken are queued and follow in order. Without an engine or a sound device it logs and
// stays silent; nothing here is fatal. Event-loop thread only.
class QtTts final : public QObject, public Tts {
    Q_OBJECT
public:
    static QStringList defaultEngines() { return {QStringLiteral("speechd"), QStringLiteral("flite")}; }

    // `language` gives the current language code ("bg" or "en") at each use.
    explicit QtTts(std::function<QString()> language, Preferences *prefs = nullptr,
                   QStringList engines = defaultEngines(), QObject *parent = nullptr);
    ~QtTts() override;

    QCoro::Task<void> speak(QString text) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<std::optional<TtsReadiness>> prepare() override;
    QCoro::Task<QList<TtsVoice>> voices(QString language) override;

    // The engine in use, empty when none loaded (after the first call that needed one).
    QString engineName() const;

private:
    QTextToSpeech *engine();
    // Switches the engine to the language; false when it has no locale for it.
    bool useLanguage(const QString &language);
    void sayNext();

    std::function<QString()> m_language;
    QStringList m_engines;
    QPointer<QTextToSpeech> m_engine;
    bool m_tried = false;
    QStringList m_queue;
    bool m_speaking = false;
};

} // namespace corvane
