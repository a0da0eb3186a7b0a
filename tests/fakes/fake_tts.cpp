/*
 * Stands in for text to speech at two levels. FakeTts answers its caller directly and logs each
 * call to one string list, which spoken() later filters. FakeSpeech hands out a factory whose
 * engines share one mutex-guarded State with it, so a test can set holds and refusals and read
 * counters while an engine works on another thread. Opening, saying and closing an engine each go
 * through State::pass(), where a held step blocks.
 */
#include "fake_tts.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <set>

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
    // With no voice chosen the optional is empty and equals no id, so no voice comes out selected.
    const std::optional<QString> chosenId = chosenNow(language);
    QList<TtsVoice> out;
    // Works on copies, so marking the chosen voice leaves scriptedVoices as the test set it.
    // Locales match by prefix: "en" takes "en-GB", and an empty language takes them all.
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

namespace corvane::fakes {

struct FakeSpeech::State {
    mutable std::mutex mutex;
    std::condition_variable released;
    std::set<Step> held;
    int holding = 0;
    bool refused = false;
    int opens = 0;
    int alive = 0;
    QStringList said;
    QList<SpeechVoice> voices{{QStringLiteral("Елена"), QLocale(QLocale::Bulgarian, QLocale::Bulgaria)},
                              {QStringLiteral("Alan"), QLocale(QLocale::English, QLocale::UnitedKingdom)}};

    // Waits while `step` is held (at most kHoldGuard).
    void pass(Step step)
    {
        std::unique_lock lock(mutex);
        if (!held.contains(step))
            return;
        ++holding;
        // The wait gives up the mutex, so the test can still call holding() and release()
        // meanwhile. After a timeout the step stays in `held`, and the next pass through it waits
        // anew.
        released.wait_for(lock, kHoldGuard, [&] { return !held.contains(step); });
        --holding;
    }
};

class FakeSpeech::Engine final : public SpeechEngine {
public:
    explicit Engine(std::shared_ptr<State> state) : m_state(std::move(state))
    {
        const std::lock_guard lock(m_state->mutex);
        ++m_state->alive;
        m_locale = m_state->voices.first().locale;
    }
    ~Engine() override
    {
        // Comes before the lock because pass() takes the same non-recursive mutex. An engine held
        // here still counts as alive.
        m_state->pass(Step::close);
        const std::lock_guard lock(m_state->mutex);
        --m_state->alive;
    }

    QString name() const override { return QStringLiteral("fake"); }
    QList<QLocale> locales() const override
    {
        QList<QLocale> out;
        for (const SpeechVoice &v : voicesAll())
            if (!out.contains(v.locale))
                out << v.locale;
        return out;
    }
    QLocale locale() const override { return m_locale; }
    void setLocale(const QLocale &locale) override { m_locale = locale; }
    QList<SpeechVoice> voices() const override
    {
        QList<SpeechVoice> out;
        // Compares the language alone: with the locale set to en_US, the en_GB voice is still
        // listed.
        for (const SpeechVoice &v : voicesAll())
            if (v.locale.language() == m_locale.language())
                out << v;
        return out;
    }
    QString voice() const override { return m_voice; }
    void setVoice(const QString &name) override { m_voice = name; }
    void say(const QString &text) override
    {
        // A phrase held here is not in said() yet; it is added once the wait ends.
        m_state->pass(Step::say);
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->said << text;
        }
        // Ends later, as a real engine's phrase does.
        QMetaObject::invokeMethod(this, [this] { emit idle(); }, Qt::QueuedConnection);
    }
    void stop() override {}

private:
    QList<SpeechVoice> voicesAll() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->voices;
    }

    std::shared_ptr<State> m_state;
    QLocale m_locale;
    QString m_voice;
};

FakeSpeech::FakeSpeech() : m_state(std::make_shared<State>()) {}

// Frees a thread still waiting in pass(), which would otherwise sit there until the guard time
// runs out.
FakeSpeech::~FakeSpeech() { release(); }

SpeechEngineFactory FakeSpeech::factory() const
{
    // The lambda shares ownership of the state, so it and its engines may outlive the FakeSpeech.
    return [state = m_state]() -> std::unique_ptr<SpeechEngine> {
        {
            const std::lock_guard lock(state->mutex);
            // Counted ahead of the hold and the refusal, so refused attempts count too.
            ++state->opens;
        }
        state->pass(Step::open);
        {
            const std::lock_guard lock(state->mutex);
            // Read after the hold, so a refuse() made while the opening is held still decides its
            // outcome.
            if (state->refused)
                return nullptr;
        }
        return std::make_unique<Engine>(state);
    };
}

void FakeSpeech::hold(Step step)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->held.insert(step);
}

void FakeSpeech::release()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->held.clear();
    }
    // Waiters on different steps share this one condition variable, so all of them are woken.
    m_state->released.notify_all();
}

void FakeSpeech::refuse(bool refused)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->refused = refused;
}

bool FakeSpeech::holding() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->holding > 0;
}

int FakeSpeech::opens() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->opens;
}

int FakeSpeech::alive() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->alive;
}

QStringList FakeSpeech::said() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->said;
}

} // namespace corvane::fakes
