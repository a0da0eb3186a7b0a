#pragma once

#include "api/records.h"
#include "core/hook.h"
#include "core/json.h"
#include "parking/long_stop.h"
#include "tacho/tacho_files.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvane {
class AppLifecycle;
class Clock;
class Notifier;
class Observable;
class PositionService;
class Session;
namespace parking {
class LongStopPrompter;
}
namespace tacho {
class CardActivities;
class DayDistances;
class TachoHistory;
class TachoService;
class Travel;
} // namespace tacho
} // namespace corvane

namespace corvane::ui {

class Navigator;

// What the shell reads of the tachograph link.
struct TachoLinkState {
    bool connected = false;
    std::optional<QString> deviceName;
};

// The frame of the signed-in app: it hands the long-lived services the functions through which they
// reach the server, takes the session's realtime callbacks, the navigation hooks and the
// notification taps, asks about long stops, marks arrivals and boards by tachograph on its own, and
// keeps the tabs, the running navigation and the pop-ups. Made and ended with the QML HomeShell
// page; on its end it takes back only what it installed. Event-loop thread only.
class HomeShellController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The shell's page: snacks and questions show only while it is there.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QStringList tabs READ tabs NOTIFY updated)
    Q_PROPERTY(QString current READ current NOTIFY updated)
    // The bar's entries: [{id, icon, chosenIcon, label, badge}] for the visible tabs.
    Q_PROPERTY(QVariantList destinations READ destinations NOTIFY updated)
    // The menu's rows: [{id, icon, label, badge}].
    Q_PROPERTY(QVariantList menuRows READ menuRows NOTIFY updated)
    Q_PROPERTY(bool barVisible READ barVisible NOTIFY updated)
    Q_PROPERTY(bool navigating READ navigating NOTIFY updated)
    // "nav" and the count of starts: every start builds a fresh navigation page.
    Q_PROPERTY(QString navKey READ navKey NOTIFY updated)
    // Where the running navigation leads, for its page.
    Q_PROPERTY(QString navTarget READ navTarget NOTIFY updated)
    // The stop the running navigation leads to (the task's first without one), for its screen.
    Q_PROPERTY(QVariant navStop READ navStop NOTIFY updated)
    // The tasks tab: "loading", "tasks" (a vehicle is boarded) or "vehicles" (the picker).
    Q_PROPERTY(QString tasksPage READ tasksPage NOTIFY updated)
    Q_PROPERTY(int unread READ unread NOTIFY updated)
    Q_PROPERTY(bool mounted READ mounted NOTIFY updated)
    // The tachograph service the tachograph tab shows; null without one.
    Q_PROPERTY(QObject *tachoService READ tachoService NOTIFY updated)
public:
    using LongStopAsk = std::function<QCoro::Task<parking::LongStopAnswer>(QQuickItem *context, Session &session,
                                                                           parking::LongStop stop)>;

    // The services the shell wires; all owned by the process and borrowed here.
    struct Services {
        Session *session = nullptr;
        PositionService *positions = nullptr;
        // The tachograph link it boards by; none without a tachograph service.
        Observable *tacho = nullptr;
        std::function<TachoLinkState()> tachoState;
        tacho::TachoFiles *files = nullptr;
        // None: the history start-up made, if any.
        tacho::TachoHistory *history = nullptr;
        tacho::DayDistances *distances = nullptr;
        tacho::Travel *travel = nullptr;
        tacho::CardActivities *activities = nullptr;
        Notifier *notifier = nullptr;
        Navigator *navigator = nullptr;
        Clock *clock = nullptr;
        AppLifecycle *lifecycle = nullptr; // none: the long-stop questions do not follow it
        // The long-stop question; none: no long-stop questions.
        LongStopAsk askWhereWereYou;
        // Called with the name of every start step as it runs (tests follow the order with it).
        std::function<void(const QString &step)> trace;
    };

    // The services of this process, set by start-up; a shell made in QML takes them.
    static void setAppServices(Services services);
    static Services appServices();
    // Ends every shell still running: the services they borrow are about to end (the app closes).
    static void endAll();
    // The services of a tachograph service, for start-up.
    static void useTachoService(Services &services, tacho::TachoService *service);
    // The next shell that starts opens this tab (the settings page before the app is rebuilt in
    // another language).
    static void openNextOn(const QString &tab);

    explicit HomeShellController(QObject *parent = nullptr);
    explicit HomeShellController(Services services, QObject *parent = nullptr);
    ~HomeShellController() override;

    void classBegin() override {}
    void componentComplete() override { start(); }

    // The wiring, in its fixed order; a second call does nothing.
    void start();
    // Takes back what start() installed; a second call does nothing.
    void end();
    bool mounted() const { return m_mounted; }
    QObject *tachoService() const { return m_alive.tacho.data(); }

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);

    // --- tabs ---
    QStringList tabs() const;
    QString current() const;
    QVariantList destinations() const;
    QVariantList menuRows() const;
    bool barVisible() const { return !(m_nav && current() == QStringLiteral("map")); }
    bool navigating() const { return m_nav.has_value(); }
    QString navKey() const { return QStringLiteral("nav") + QString::number(m_navGen); }
    QString navTarget() const;
    QVariant navStop() const;
    QString tasksPage() const;
    int unread() const;
    const std::optional<QString> &chosenTab() const { return m_tab; }

    Q_INVOKABLE void goTab(const QString &id);
    // The menu: the page shows its sheet on menuRequested.
    Q_INVOKABLE void openMenu();
    Q_INVOKABLE void openBans();
    Q_INVOKABLE void openTravel();
    Q_INVOKABLE void endNav();
    // The running navigation's task.
    Q_INVOKABLE void openNavTask();

    // --- navigation and realtime ---
    void startNav(const TaskModel &task, const std::optional<StopModel> &stop);
    void openTask(const TaskModel &task);
    const std::optional<std::pair<TaskModel, std::optional<StopModel>>> &nav() const { return m_nav; }
    int navGen() const { return m_navGen; }
    void newTask(const TaskModel &task);
    void newMessage(const MessageModel &message);

    // --- the functions installed into the services ---
    QCoro::Task<std::optional<Json>> uploadCard(tacho::TachoFile file, tacho::FormFields fields);
    void cardSent();
    QCoro::Task<std::optional<Json>> cardAnalysis();
    QCoro::Task<std::optional<Json>> dayKm(QString from, QString to);
    QCoro::Task<std::optional<Json>> travel(QString query);
    QCoro::Task<std::optional<Json>> borders();
    QCoro::Task<std::optional<Json>> activity(QString path);

    const QSet<std::int64_t> &autoArrived() const { return m_autoArrived; }
    const std::optional<QString> &lastTacho() const { return m_lastTacho; }
    parking::LongStopPrompter *longStop() const { return m_longStop.get(); }

    // Pages, besides the first, that the shell pushed (a task page): their source and properties.
    static inline const QString kTaskPage = QStringLiteral("qrc:/qt/qml/Corvane/Tasks/TaskScreen.qml");

signals:
    void updated();
    void viewChanged();
    void menuRequested();

private:
    void step(const QString &name) const;
    Session *liveSession() const;
    QVariantList tabRows(bool menu) const;
    void onPosition();
    void onTacho();
    void snack(const QString &text);
    // Nothing is open over the shell's page.
    bool inFront() const;

    Services m_services;
    // The services may end before a shell that QML deletes late: its end checks these first.
    struct Alive {
        QPointer<QObject> session, positions, tacho, files, history, distances, travel, activities;
    } m_alive;
    QPointer<QQuickItem> m_view;
    bool m_started = false;
    bool m_mounted = false;

    std::optional<QString> m_tab;
    QSet<std::int64_t> m_autoArrived;
    std::optional<QString> m_lastTacho;
    std::optional<std::pair<TaskModel, std::optional<StopModel>>> m_nav;
    int m_navGen = 0;
    std::unique_ptr<parking::LongStopPrompter> m_longStop;

    // What start() installed, to take back only that.
    struct Installed {
        core::HookToken positionUploader = 0;
        core::HookToken historyUploader = 0;
        core::HookToken dayKmFetcher = 0;
        core::HookToken filesUploader = 0;
        core::HookToken analysisFetcher = 0;
        core::HookToken onSent = 0;
        core::HookToken travelFetcher = 0;
        core::HookToken bordersFetcher = 0;
        core::HookToken activityFetcher = 0;
        core::HookToken onNewTask = 0;
        core::HookToken onNewMessage = 0;
        core::HookToken onLiveUntil = 0;
        core::HookToken menuHook = 0;
        core::HookToken startHook = 0;
    } m_installed;
};

} // namespace corvane::ui
