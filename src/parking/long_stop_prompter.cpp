/*
 * Connects the long-stop watcher to the running app. Fixes go from the position service through
 * onPosition() into the watcher; a timer and the return to the front both lead to check(), which
 * asks the question and hands the answer back to the watcher. start() must come first, as fixes
 * and checks are ignored until then, and dispose() ends the listening with a save. The static
 * switch functions work on the same stored text, even when no prompter is running.
 */
#include "parking/long_stop_prompter.h"

#include "api/session.h"
#include "location/position_service.h"
#include "parking/log.h"
#include "platform/preferences.h"

namespace corvane::parking {

namespace {

QPointer<LongStopPrompter> s_running;

// Runs `task` to its end without anyone awaiting it; nothing escapes.
void detach(QCoro::Task<void> task)
{
    // The task goes in as a parameter, which lives in the coroutine frame; a capture would die
    // with the temporary lambda while the task is still running.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            qCWarning(lcParking) << "long-stop check:" << e.what();
        } catch (...) {
            qCWarning(lcParking) << "long-stop check: unknown error";
        }
    }(std::move(task));
}

// The stored state as an object, or none when missing, not JSON or not an object.
std::optional<Json> storedObject(Preferences &prefs)
{
    const auto text = prefs.getString(LongStopPrompter::kPreference);
    if (!text)
        return std::nullopt;
    auto parsed = json::parse(text->toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

} // namespace

LongStopPrompter::LongStopPrompter(Ask ask, ContextOf contextOf, PositionService &positions, Session &session,
                                   Clock &clock, Preferences *prefs, QObject *parent)
    : QObject(parent)
    , ask(std::move(ask))
    , contextOf(std::move(contextOf))
    , m_session(&session)
    , m_positions(&positions)
    , m_clock(clock)
    , m_prefs(prefs)
    , m_watcher(clock)
{
}

LongStopPrompter::~LongStopPrompter() = default;

Preferences &LongStopPrompter::prefs() const { return m_prefs ? *m_prefs : Preferences::instance(); }

LongStopPrompter *LongStopPrompter::running() { return s_running.data(); }

QCoro::Task<void> LongStopPrompter::start()
{
    s_running = this;
    try {
        if (auto stored = storedObject(prefs()))
            m_watcher.load(*stored);
    } catch (const std::exception &e) {
        qCInfo(lcParking) << "long stops not read:" << e.what();
    }
    // Set after loading and before connecting, so no fix is worked into a state that load() would
    // then replace.
    m_started = true;
    if (m_positions)
        connect(m_positions, &Observable::changed, this, &LongStopPrompter::onPosition);
    m_timer = m_clock.every(checkPeriod, this, [this] { detach(check()); });
    co_return;
}

void LongStopPrompter::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // A prompter started later has taken this place and must keep it.
    if (s_running == this)
        s_running.clear();
    delete m_timer.data();
    if (m_positions)
        disconnect(m_positions, nullptr, this, nullptr);
    m_appState = AppState::detached;
    save();
}

void LongStopPrompter::didChangeAppLifecycleState(AppState state)
{
    if (m_disposed)
        return;
    m_appState = state;
    if (state == AppState::resumed)
        m_clock.singleShot(resumeDelay, this, [this] { detach(check()); });
    else if (state == AppState::paused)
        save();
}

QCoro::Task<void> LongStopPrompter::check()
{
    if (m_asking || !m_started || m_disposed)
        co_return;
    if (!m_session || m_session->lightVehicle() || m_session->state() != SessionState::ready)
        co_return;
    if (m_appState != AppState::resumed || !contextOf || !ask)
        co_return;
    const std::optional<PromptContext> context = contextOf();
    if (!context || !context->screen || !context->topmost)
        co_return;
    // Comes after the other conditions because due() also removes entries from the pending list. A
    // position service that is gone counts as not navigating.
    const std::optional<LongStop> stop = m_watcher.due(m_positions && m_positions->navigating());
    if (!stop)
        co_return;

    // The timer and a resume can both call check() while a question is open; this flag keeps a
    // second one from opening.
    m_asking = true;
    // The prompter may be destroyed while the question is open, so after the await no member may
    // be touched unless self is still set. The stop is a local of the coroutine and outlives the
    // wait.
    QPointer<LongStopPrompter> self(this);
    LongStopAnswer answer;
    try {
        auto question = ask(*context, *stop);
        answer = co_await std::move(question);
    } catch (const std::exception &e) {
        // The question failed: nothing is recorded, and a later check may ask again.
        qCWarning(lcParking) << "the long-stop question failed:" << e.what();
        if (self)
            m_asking = false;
        co_return;
    } catch (...) {
        qCWarning(lcParking) << "the long-stop question failed";
        if (self)
            m_asking = false;
        co_return;
    }
    if (!self)
        co_return;
    // A sent report quiets the place for 30 days, notParking and notHere for ever. With later the
    // stop stays pending and all questions pause.
    switch (answer) {
    case LongStopAnswer::sent: m_watcher.done(*stop); break;
    case LongStopAnswer::notParking:
    case LongStopAnswer::notHere: m_watcher.done(*stop, true); break;
    case LongStopAnswer::later: m_watcher.later(); break;
    case LongStopAnswer::never: m_watcher.setOff(true); break;
    }
    save();
    m_asking = false;
}

void LongStopPrompter::onPosition()
{
    if (!m_started || !m_positions || !m_positions->fix())
        return;
    const Fix &fix = *m_positions->fix();
    const bool moved = m_watcher.onFix(fix.speedKmh, fix.lat, fix.lng);
    // A replaced anchor is saved at once because a finished stay may just have been queued.
    // Otherwise a save about every 5 minutes limits how much of the current stay a sudden exit
    // loses.
    if (moved || m_clock.now() - m_lastSave > saveEvery)
        save();
}

void LongStopPrompter::save()
{
    // Set before writing, so a failed write also waits out the interval instead of being retried
    // at every fix.
    m_lastSave = m_clock.now();
    try {
        prefs().setString(kPreference, json::toQString(m_watcher.toJson()));
    } catch (const std::exception &e) {
        qCInfo(lcParking) << "long stops not saved:" << e.what();
    }
}

QCoro::Task<bool> LongStopPrompter::enabled(Preferences *prefs)
{
    Preferences &p = prefs ? *prefs : Preferences::instance();
    try {
        if (auto stored = storedObject(p))
            co_return !json::boolOr(*stored, "off", false);
    } catch (const std::exception &e) {
        qCInfo(lcParking) << "long-stop switch not read:" << e.what();
    }
    co_return true;
}

QCoro::Task<void> LongStopPrompter::setEnabled(bool on, Preferences *prefs)
{
    Preferences &p = prefs ? *prefs : Preferences::instance();
    try {
        Json stored = storedObject(p).value_or(Json::object());
        // Only this member changes; the anchor and the lists in the stored object stay. With
        // nothing usable stored, the new object holds just "off", which load() reads as an
        // otherwise empty state.
        stored["off"] = !on;
        p.setString(kPreference, json::toQString(stored));
    } catch (const std::exception &e) {
        qCInfo(lcParking) << "long-stop switch not saved:" << e.what();
    }
    // The running watcher needs the switch too, or its next save would write the old value back.
    if (LongStopPrompter *prompter = running())
        prompter->m_watcher.setOff(!on);
    co_return;
}

} // namespace corvane::parking
