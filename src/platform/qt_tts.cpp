#include "platform/qt_tts.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QTextToSpeech>
#include <QVoice>

namespace corvane {

Q_LOGGING_CATEGORY(lcTts, "corvane.platform.tts")

QtTts::QtTts(std::function<QString()> language, Preferences *prefs, QStringList engines, QObject *parent)
    : QObject(parent), Tts(prefs), m_language(std::move(language)), m_engines(std::move(engines))
{
}

QtTts::~QtTts() = default;

QString QtTts::engineName() const { return m_engine ? m_engine->engine() : QString(); }

QTextToSpeech *QtTts::engine()
{
    if (m_tried)
        return m_engine;
    m_tried = true;
    const QStringList available = QTextToSpeech::availableEngines();
    for (const QString &name : m_engines) {
        if (!available.contains(name))
            continue;
        auto *tts = new QTextToSpeech(name, this);
        if (tts->state() == QTextToSpeech::Error) {
            qCWarning(lcTts) << "speech engine" << name << "did not load:" << tts->errorString();
            delete tts;
            continue;
        }
        connect(tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            if (state == QTextToSpeech::Ready || state == QTextToSpeech::Error) {
                m_speaking = false;
                sayNext();
            }
        });
        connect(tts, &QTextToSpeech::errorOccurred, this, [this](QTextToSpeech::ErrorReason, const QString &text) {
            qCWarning(lcTts) << "speech failed:" << text;
            m_queue.clear();
            m_speaking = false;
        });
        m_engine = tts;
        qCInfo(lcTts) << "speech engine" << name;
        return m_engine;
    }
    qCWarning(lcTts) << "no speech engine; guidance stays silent. Available:" << available;
    return nullptr;
}

bool QtTts::useLanguage(const QString &language)
{
    QTextToSpeech *tts = engine();
    if (!tts)
        return false;
    const QLocale::Language wanted = QLocale(language).language();
    if (tts->locale().language() != wanted) {
        const QList<QLocale> locales = tts->availableLocales();
        const auto it = std::find_if(locales.begin(), locales.end(),
                                     [&](const QLocale &l) { return l.language() == wanted; });
        if (it == locales.end())
            return false;
        tts->setLocale(*it);
    }
    if (tts->locale().language() != wanted)
        return false;
    if (const auto id = chosenNow(language)) {
        const QList<QVoice> voices = tts->availableVoices();
        const auto it = std::find_if(voices.begin(), voices.end(), [&](const QVoice &v) { return v.name() == *id; });
        if (it != voices.end() && tts->voice().name() != *id)
            tts->setVoice(*it);
    }
    return true;
}

void QtTts::sayNext()
{
    // The engine's state changes after say() returns: the own flag keeps a second phrase from
    // cutting off the first.
    // After an error (no sound device, say) each new phrase tries again.
    if (!m_engine || m_speaking || m_queue.isEmpty())
        return;
    m_speaking = true;
    m_engine->say(m_queue.takeFirst());
}

QCoro::Task<void> QtTts::speak(QString text)
{
    if (text.isEmpty() || !useLanguage(m_language()))
        co_return;
    m_queue.append(text);
    sayNext();
}

QCoro::Task<void> QtTts::stop()
{
    m_queue.clear();
    m_speaking = false;
    if (m_engine)
        m_engine->stop();
    co_return;
}

QCoro::Task<std::optional<TtsReadiness>> QtTts::prepare()
{
    if (useLanguage(m_language()) && !m_engine->availableVoices().isEmpty())
        co_return std::nullopt;
    co_return TtsReadiness{false, false};
}

QCoro::Task<QList<TtsVoice>> QtTts::voices(QString language)
{
    QList<TtsVoice> out;
    if (!useLanguage(language))
        co_return out;
    const std::optional<QString> chosenId = chosenNow(language);
    for (const QVoice &v : m_engine->availableVoices())
        out << TtsVoice{v.name(), true, v.locale().bcp47Name(), v.name(), false, 0, chosenId == v.name()};
    co_return out;
}

} // namespace corvane
