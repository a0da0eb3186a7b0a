#pragma once

#include "core/clock.h"
#include "parking/long_stop.h"
#include "platform/app_lifecycle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {
class PositionService;
class Preferences;
class Session;
} // namespace corvane

namespace corvane::parking {

// Where a question may be shown: the home shell's page, and whether it is the topmost page with
// no page, sheet or dialog open over it.
struct PromptContext {
    QPointer<QObject> screen; // null once the page is gone
    bool topmost = true;
};

// Asks the driver about long stops at a calm moment: feeds the watcher with the position service's
// fixes, saves it to the preference "long_stops", and every 30 s (and 3 s after the app comes back
// to the front) asks through `ask` when the watcher has a stop due, the session is ready with a
// vehicle that is not light, the app is in front and the home shell is the topmost page.
// The home shell makes one, starts it and disposes of it. Event-loop thread only.
class LongStopPrompter : public QObject {
    Q_OBJECT
public:
    using Ask = std::function<QCoro::Task<LongStopAnswer>(PromptContext, LongStop)>;
    using ContextOf = std::function<std::optional<PromptContext>()>;

    static inline const QString kPreference = QStringLiteral("long_stops");
    static constexpr std::chrono::seconds checkPeriod{30};
    static constexpr std::chrono::seconds resumeDelay{3};
    static constexpr std::chrono::seconds saveEvery{300};

    LongStopPrompter(Ask ask, ContextOf contextOf, PositionService &positions, Session &session,
                     Clock &clock = Clock::instance(), Preferences *prefs = nullptr, QObject *parent = nullptr);
    ~LongStopPrompter() override;

    // Set by the home shell: the question (askWhereWereYou bound to its session) and its page.
    Ask ask;
    ContextOf contextOf;

    // Loads the saved state, follows the positions and starts the periodic check.
    QCoro::Task<void> start();
    // Stops the check and the listening and saves.
    void dispose();
    // The root view hands every change of the app lifecycle here.
    void didChangeAppLifecycleState(AppState state);

    // Whether the questions are switched on (true unless the stored state says "off").
    static QCoro::Task<bool> enabled(Preferences *prefs = nullptr);
    // Switches them on or off in the stored state and in the running prompter.
    static QCoro::Task<void> setEnabled(bool on, Preferences *prefs = nullptr);
    // The prompter started last, until it is disposed.
    static LongStopPrompter *running();

    LongStopWatcher &watcher() { return m_watcher; }
    bool asking() const { return m_asking; }
    bool started() const { return m_started; }

private:
    QCoro::Task<void> check();
    void onPosition();
    void save();
    Preferences &prefs() const;

    QPointer<Session> m_session;
    QPointer<PositionService> m_positions;
    Clock &m_clock;
    Preferences *m_prefs;
    LongStopWatcher m_watcher;
    QPointer<Timer> m_timer;
    bool m_asking = false;
    bool m_started = false;
    bool m_disposed = false;
    TimePoint m_lastSave{};
    AppState m_appState = AppState::resumed;
};

} // namespace corvane::parking
