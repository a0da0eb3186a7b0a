#pragma once

#include "platform/speech_engine.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvane {

// What the speech engine's owner answers: the engine in use (empty: none loaded), whether it
// speaks the language asked, and its voices of that language.
struct SpeechAnswer {
    std::optional<QString> engine; // none: not tried yet
    bool ready = false;
    QList<SpeechVoice> voices;
};

// Owns the speech engine and the phrases waiting for it. The engine is opened by the first call
// that needs it; after it failed to load, the next prepare() or voices() tries again. Phrases
// handed over while one is spoken follow in order. Used on one thread only, the one that owns
// the engine; any call may take as long as the speech service does.
class SpeechWorker final : public QObject {
    Q_OBJECT
public:
    explicit SpeechWorker(SpeechEngineFactory open, QObject *parent = nullptr);
    ~SpeechWorker() override;

    // `voiceId` empty: the engine's own choice.
    SpeechAnswer prepare(const QString &language, const QString &voiceId);
    SpeechAnswer voices(const QString &language, const QString &voiceId);
    // Queues the phrase when the engine speaks the language; skips it otherwise.
    SpeechAnswer speak(const QString &text, const QString &language, const QString &voiceId);
    SpeechAnswer stop();
    // Closes the engine; nothing is said after.
    void close();

signals:
    // The answer to its owner's call `id`.
    void answered(quint64 id, const corvane::SpeechAnswer &answer);
    // The engine is given the phrase to say now.
    void handed(const QString &text);

private:
    // The engine, opened now when there is none and `retry` or nothing was tried yet.
    SpeechEngine *engine(bool retry);
    // Switches the engine to the language (and the chosen voice); false when it has no locale for it.
    bool useLanguage(const QString &language, const QString &voiceId);
    void sayNext();
    SpeechAnswer answer() const;

    SpeechEngineFactory m_open;
    std::unique_ptr<SpeechEngine> m_engine;
    bool m_tried = false;
    QStringList m_queue;
    bool m_speaking = false;
};

} // namespace corvane
