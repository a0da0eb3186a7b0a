/*
 * Wraps Qt TextToSpeech behind the SpeechEngine interface and picks which Qt engine to load. The
 * factory tries its names in order and returns the first engine that loads, or null. From then on
 * the wrapper forwards calls to the QTextToSpeech object and turns its state and error signals
 * into `idle` and `failed`.
 */
#include "platform/speech_engine.h"

#include <QTextToSpeech>
#include <QVoice>

#include <algorithm>

namespace corvane {

Q_LOGGING_CATEGORY(lcTts, "corvane.platform.tts")

namespace {

// Qt TextToSpeech as a speech engine.
class QtSpeechEngine final : public SpeechEngine {
public:
    explicit QtSpeechEngine(QTextToSpeech *tts) : m_tts(tts)
    {
        // The wrapper becomes the QObject parent, so destroying it also deletes the QTextToSpeech.
        m_tts->setParent(this);
        connect(m_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            // Error counts as idle too, so that a listener waiting for the end of a phrase is not
            // left waiting.
            if (state == QTextToSpeech::Ready || state == QTextToSpeech::Error)
                emit idle();
        });
        connect(m_tts, &QTextToSpeech::errorOccurred, this,
                [this](QTextToSpeech::ErrorReason, const QString &text) { emit failed(text); });
    }

    QString name() const override { return m_tts->engine(); }
    QList<QLocale> locales() const override { return m_tts->availableLocales(); }
    QLocale locale() const override { return m_tts->locale(); }
    void setLocale(const QLocale &locale) override { m_tts->setLocale(locale); }
    QList<SpeechVoice> voices() const override
    {
        QList<SpeechVoice> out;
        for (const QVoice &v : m_tts->availableVoices())
            out << SpeechVoice{v.name(), v.locale()};
        return out;
    }
    QString voice() const override { return m_tts->voice().name(); }
    void setVoice(const QString &name) override
    {
        const QList<QVoice> voices = m_tts->availableVoices();
        // Voices are matched by name and the first match wins; an unknown name leaves the current
        // voice in place.
        const auto it = std::find_if(voices.begin(), voices.end(), [&](const QVoice &v) { return v.name() == name; });
        if (it != voices.end())
            m_tts->setVoice(*it);
    }
    void say(const QString &text) override { m_tts->say(text); }
    void stop() override { m_tts->stop(); }

private:
    QTextToSpeech *m_tts;
};

} // namespace

SpeechEngineFactory qtSpeechEngines(QStringList names)
{
    // `names` is captured by value because the factory may run long after qtSpeechEngines() has
    // returned.
    return [names]() -> std::unique_ptr<SpeechEngine> {
        const QStringList available = QTextToSpeech::availableEngines();
        for (const QString &name : names) {
            if (!available.contains(name))
                continue;
            auto *tts = new QTextToSpeech(name);
            // An engine can be listed as available and still fail to load; it is deleted here,
            // before a wrapper owns it, and the next name is tried.
            if (tts->state() == QTextToSpeech::Error) {
                qCWarning(lcTts) << "speech engine" << name << "did not load:" << tts->errorString();
                delete tts;
                continue;
            }
            return std::make_unique<QtSpeechEngine>(tts);
        }
        qCWarning(lcTts) << "no speech engine; guidance stays silent. Available:" << available;
        return nullptr;
    };
}

} // namespace corvane
