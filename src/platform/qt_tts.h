#pragma once

#include "core/clock.h"
#include "core/completer.h"
#include "platform/speech_engine.h"
#include "platform/tts.h"

#include <QObject>
#include <QStringList>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

class QThread;

namespace corvane {

class SpeechWorker;
struct SpeechAnswer;

// Speech through Qt TextToSpeech. Takes the first engine that loads (speech-dispatcher, which
// carries the Bulgarian espeak-ng voice, then flite, English only). Without an engine or a sound
// device it logs and stays silent; nothing here is fatal.
//
// The engine lives on a thread of its own (SpeechWorker): opening it, and any call to it, waits for
// the speech service, which may hang. Calls go over by queued call and are answered in order.
// A phrase goes over only when the speech thread has answered every call before it; until then it
// waits here, in order (at most kHeldPhrases, the oldest giving way), so that the first phrases of
// a navigation are spoken once the engine has opened. When the speech thread keeps a call
// unanswered for kAnswerLimit, guidance goes on silent: the waiting callers get "no engine", the
// waiting phrases and every new one are dropped with a log line, and the first answer that comes
// back ends that. Event-loop thread only.
class QtTts final : public QObject, public Tts {
    Q_OBJECT
public:
    static constexpr Millis kAnswerLimit{5000};
    // Phrases that wait for the speech thread to answer.
    static constexpr std::size_t kHeldPhrases = 8;
    // Shutting down waits this long for the engine to close (real time), then leaves it behind.
    static constexpr Millis kShutdownWait{2000};

    static QStringList defaultEngines() { return {QStringLiteral("speechd"), QStringLiteral("flite")}; }

    // `language` gives the current language code ("bg" or "en") at each use; `open` opens the engine.
    QtTts(std::function<QString()> language, Clock &clock, Preferences *prefs = nullptr,
          SpeechEngineFactory open = qtSpeechEngines(defaultEngines()), QObject *parent = nullptr);
    ~QtTts() override;

    QCoro::Task<void> speak(QString text) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<std::optional<TtsReadiness>> prepare() override;
    QCoro::Task<QList<TtsVoice>> voices(QString language) override;

    // The engine in use, empty when none loaded (after the first answer that told).
    QString engineName() const { return m_engine.value_or(QString()); }
    // Calls handed to the speech thread that it has not answered yet.
    int unanswered() const { return int(m_unanswered.size()); }
    void setShutdownWait(Millis wait) { m_shutdownWait = wait; }

signals:
    // The engine was given the phrase to say now: what reports guidance as said listens here.
    void handed(const QString &text);

private:
    using Call = std::function<SpeechAnswer(SpeechWorker &)>;
    struct Unanswered {
        quint64 id = 0;
        std::optional<Completer<SpeechAnswer>> waiter;
    };

    // Hands `call` to the speech thread; its answer completes `waiter`.
    void post(Call call, std::optional<Completer<SpeechAnswer>> waiter = std::nullopt);
    // The answer to `call`; "no engine" while the speech thread does not answer.
    QCoro::Task<SpeechAnswer> ask(Call call);
    void answered(quint64 id, const SpeechAnswer &answer);
    void overdue();
    // Gives the speech thread the phrase that waited longest, when it has answered every call.
    void handOverHeld();

    std::function<QString()> m_language;
    Timer *m_overdue;
    QThread *m_thread;
    SpeechWorker *m_worker; // lives on m_thread
    std::deque<Unanswered> m_unanswered;
    std::deque<QString> m_held; // phrases waiting for the speech thread to answer
    quint64 m_lastId = 0;
    std::optional<QString> m_engine; // none until the speech thread told
    bool m_stuck = false;
    Millis m_shutdownWait = kShutdownWait;
};

} // namespace corvane
