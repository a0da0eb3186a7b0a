#include "platform/qt_tts.h"

#include "platform/speech_worker.h"

#include <QDeadlineTimer>
#include <QThread>

#include <utility>
#include <vector>

namespace corvane {

namespace {

// A phrase whose moment passed before the engine could take it.
void drop(const QString &text)
{
    qCInfo(lcTts).noquote() << "not said, the speech engine did not take it in time:" << text;
}

} // namespace

QtTts::QtTts(std::function<QString()> language, Clock &clock, Preferences *prefs, SpeechEngineFactory open,
             QObject *parent)
    : QObject(parent)
    , Tts(prefs)
    , m_language(std::move(language))
    , m_overdue(clock.createTimer(this))
    , m_thread(new QThread)
    , m_worker(new SpeechWorker(std::move(open)))
{
    m_overdue->setSingleShot(true);
    connect(m_overdue, &Timer::timeout, this, &QtTts::overdue);
    m_thread->setObjectName(QStringLiteral("speech"));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &SpeechWorker::answered, this, &QtTts::answered);
    connect(m_worker, &SpeechWorker::handed, this, &QtTts::handed);
    m_thread->start();
}

QtTts::~QtTts()
{
    disconnect(m_worker, nullptr, this, nullptr);
    std::vector<Completer<SpeechAnswer>> waiting;
    for (Unanswered &u : m_unanswered)
        if (u.waiter)
            waiting.push_back(*u.waiter);
    for (Completer<SpeechAnswer> &w : waiting)
        w.complete(SpeechAnswer{});
    // The engine closes on its own thread, after what was handed to it; the thread ends then.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker] {
            worker->close();
            worker->deleteLater();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (m_thread->wait(QDeadlineTimer(m_shutdownWait.count()))) {
        delete m_thread;
        return;
    }
    // A speech service that hangs (in its shutdown, say) keeps the thread; the app does not wait
    // for it. Once the engine lets go, the thread ends at once and goes.
    qCWarning(lcTts) << "the speech engine did not close; left behind";
    QThread *thread = m_thread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished())
        delete thread;
}

void QtTts::post(Call call, std::optional<Completer<SpeechAnswer>> waiter)
{
    const quint64 id = ++m_lastId;
    if (m_unanswered.empty())
        m_overdue->start(kAnswerLimit);
    m_unanswered.push_back(Unanswered{id, std::move(waiter)});
    SpeechWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id, call = std::move(call)] { emit worker->answered(id, call(*worker)); }, Qt::QueuedConnection);
}

QCoro::Task<SpeechAnswer> QtTts::ask(Call call)
{
    if (m_stuck)
        co_return SpeechAnswer{};
    Completer<SpeechAnswer> waiter;
    post(std::move(call), waiter);
    co_return co_await waiter;
}

void QtTts::answered(quint64 id, const SpeechAnswer &answer)
{
    std::vector<Completer<SpeechAnswer>> done;
    while (!m_unanswered.empty() && m_unanswered.front().id <= id) {
        if (m_unanswered.front().waiter)
            done.push_back(*m_unanswered.front().waiter);
        m_unanswered.pop_front();
    }
    if (answer.engine)
        m_engine = answer.engine;
    if (m_stuck) {
        m_stuck = false;
        qCInfo(lcTts) << "the speech engine answers again";
    }
    if (m_unanswered.empty())
        m_overdue->stop();
    else
        m_overdue->start(kAnswerLimit); // the next call has only now reached the engine
    handOverHeld();
    for (Completer<SpeechAnswer> &w : done)
        w.complete(answer);
}

void QtTts::overdue()
{
    m_stuck = true;
    qCWarning(lcTts) << "the speech engine did not answer in" << kAnswerLimit.count() / 1000
                     << "s; guidance goes on silent until it does";
    std::vector<Completer<SpeechAnswer>> waiting;
    for (Unanswered &u : m_unanswered) {
        if (u.waiter)
            waiting.push_back(*std::exchange(u.waiter, std::nullopt));
    }
    for (const QString &text : std::exchange(m_held, {}))
        drop(text);
    for (Completer<SpeechAnswer> &w : waiting)
        w.complete(SpeechAnswer{});
}

void QtTts::handOverHeld()
{
    if (m_held.empty() || !m_unanswered.empty())
        return;
    if (m_engine && m_engine->isEmpty()) {
        m_held.clear(); // no engine loaded; the opening already told
        return;
    }
    const QString text = m_held.front();
    m_held.pop_front();
    const QString language = m_language();
    post([text, language, voiceId = chosenNow(language).value_or(QString())](SpeechWorker &w) {
        return w.speak(text, language, voiceId);
    });
}

QCoro::Task<void> QtTts::speak(QString text)
{
    if (text.isEmpty())
        co_return;
    if (m_stuck) {
        drop(text);
        co_return;
    }
    // Behind a call not answered yet (the engine's opening, say) the phrase waits here, not on the
    // speech thread: there a call the engine keeps would have it said late. The first phrase of
    // all opens the engine; where none loaded, phrases do not knock until a prepare() tries again.
    if (m_unanswered.empty() && m_engine && m_engine->isEmpty())
        co_return;
    if (m_held.size() == kHeldPhrases) {
        drop(m_held.front());
        m_held.pop_front();
    }
    m_held.push_back(std::move(text));
    handOverHeld();
}

QCoro::Task<void> QtTts::stop()
{
    // Queued even behind a call the engine keeps: what it still holds is not said once it answers,
    // nor what waits here for it.
    m_held.clear();
    post([](SpeechWorker &w) { return w.stop(); });
    co_return;
}

QCoro::Task<std::optional<TtsReadiness>> QtTts::prepare()
{
    const QString language = m_language();
    const QString voiceId = chosenNow(language).value_or(QString());
    // Named before the await: g++ 12 destroys a lambda made inside a co_await expression twice.
    Call call = [language, voiceId](SpeechWorker &w) { return w.prepare(language, voiceId); };
    const SpeechAnswer answer = co_await ask(std::move(call));
    if (answer.ready)
        co_return std::nullopt;
    co_return TtsReadiness{false, false};
}

QCoro::Task<QList<TtsVoice>> QtTts::voices(QString language)
{
    const std::optional<QString> chosenId = chosenNow(language);
    Call call = [language, voiceId = chosenId.value_or(QString())](SpeechWorker &w) {
        return w.voices(language, voiceId);
    };
    const SpeechAnswer answer = co_await ask(std::move(call));
    QList<TtsVoice> out;
    for (const SpeechVoice &v : answer.voices)
        out << TtsVoice{v.name, true, v.locale.bcp47Name(), v.name, false, 0, chosenId == v.name};
    co_return out;
}

} // namespace corvane
