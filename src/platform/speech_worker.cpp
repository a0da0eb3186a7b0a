/*
 * Opens a speech engine on demand and feeds it phrases one at a time. speak() selects the
 * language, queues the phrase and calls sayNext(), which hands over a phrase only while none is
 * being spoken; the engine's `idle` signal then pulls the next one. `m_speaking` and `m_queue`
 * carry that state between calls, and stop(), close() and a failure reset both.
 */
#include "platform/speech_worker.h"

#include <algorithm>

namespace corvane {

SpeechWorker::SpeechWorker(SpeechEngineFactory open, QObject *parent) : QObject(parent), m_open(std::move(open)) {}

SpeechWorker::~SpeechWorker() = default;

SpeechEngine *SpeechWorker::engine(bool retry)
{
    if (m_engine || (m_tried && !retry))
        return m_engine.get();
    // Set before opening, so a failed attempt also counts as tried and speak() does not repeat it
    // for each phrase.
    m_tried = true;
    m_engine = m_open();
    if (!m_engine)
        return nullptr;
    qCInfo(lcTts) << "speech engine" << m_engine->name();
    connect(m_engine.get(), &SpeechEngine::idle, this, [this] {
        m_speaking = false;
        sayNext();
    });
    connect(m_engine.get(), &SpeechEngine::failed, this, [this](const QString &why) {
        qCWarning(lcTts) << "speech failed:" << why;
        // A failure drops the waiting phrases as well; the engine is kept for later ones.
        m_queue.clear();
        m_speaking = false;
    });
    return m_engine.get();
}

bool SpeechWorker::useLanguage(const QString &language, const QString &voiceId)
{
    SpeechEngine *tts = m_engine.get();
    if (!tts)
        return false;
    const QLocale::Language wanted = QLocale(language).language();
    // Only the language is compared: an engine already on en_GB stays there when "en" is asked.
    if (tts->locale().language() != wanted) {
        const QList<QLocale> locales = tts->locales();
        const auto it = std::find_if(locales.begin(), locales.end(),
                                     [&](const QLocale &l) { return l.language() == wanted; });
        if (it == locales.end())
            return false;
        tts->setLocale(*it);
    }
    // Read back from the engine, since setLocale() reports nothing about whether the locale was
    // taken.
    if (tts->locale().language() != wanted)
        return false;
    if (!voiceId.isEmpty() && tts->voice() != voiceId) {
        const QList<SpeechVoice> voices = tts->voices();
        // A voice the engine lacks for this locale is ignored, and the language still counts as
        // usable.
        if (std::any_of(voices.begin(), voices.end(), [&](const SpeechVoice &v) { return v.name == voiceId; }))
            tts->setVoice(voiceId);
    }
    return true;
}

void SpeechWorker::sayNext()
{
    // The engine tells that a phrase ended only after say() returned: the own flag keeps a second
    // phrase from cutting off the first. After an error (no sound device, say) each new phrase
    // tries again.
    if (!m_engine || m_speaking || m_queue.isEmpty())
        return;
    m_speaking = true;
    const QString text = m_queue.takeFirst();
    // Told before the engine may keep the call; told after, an engine that ends a phrase within
    // say() would have the next one told first.
    emit handed(text);
    m_engine->say(text);
}

SpeechAnswer SpeechWorker::answer() const
{
    SpeechAnswer out;
    // Before the first attempt `engine` stays nullopt; after a failed one it holds an empty
    // string.
    if (m_tried)
        out.engine = m_engine ? m_engine->name() : QString();
    return out;
}

SpeechAnswer SpeechWorker::prepare(const QString &language, const QString &voiceId)
{
    engine(true);
    SpeechAnswer out = answer();
    // useLanguage() is false without an engine, so the short circuit keeps `m_engine` from being
    // dereferenced when null.
    out.ready = useLanguage(language, voiceId) && !m_engine->voices().isEmpty();
    return out;
}

SpeechAnswer SpeechWorker::voices(const QString &language, const QString &voiceId)
{
    engine(true);
    SpeechAnswer out = answer();
    if (useLanguage(language, voiceId)) {
        out.ready = true;
        out.voices = m_engine->voices();
    }
    return out;
}

SpeechAnswer SpeechWorker::speak(const QString &text, const QString &language, const QString &voiceId)
{
    engine(false);
    if (useLanguage(language, voiceId)) {
        m_queue.append(text);
        sayNext();
    }
    return answer();
}

SpeechAnswer SpeechWorker::stop()
{
    // Cleared before the engine stops, so an `idle` raised by stopping finds no phrase to start.
    m_queue.clear();
    m_speaking = false;
    if (m_engine)
        m_engine->stop();
    return answer();
}

void SpeechWorker::close()
{
    // `m_tried` is left as it is: once an engine was opened and closed, speak() does not open
    // another.
    m_queue.clear();
    m_speaking = false;
    m_engine.reset();
}

} // namespace corvane
